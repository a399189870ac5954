#include "browser/TileFill.h"

#include "browser/TilePictures.h"
#include "platform/BackgroundThread.h"

#include <QMetaObject>

namespace lumidrop {

TileFill::TileFill(QObject* parent) : QObject(parent) {
    pool_.setObjectName(QStringLiteral("TileFill"));
    pool_.setMaxThreadCount(kInFlight);
}

TileFill::~TileFill() {
    end();
    pool_.waitForDone();
}

void TileFill::begin(std::shared_ptr<const CameraRollList> list, QSize tileSize) {
    end();
    list_ = std::move(list);
    tileSize_ = tileSize;
}

void TileFill::end() {
    ++generation_;
    list_.reset();
    queue_.clear();
    // Jobs under way finish on their own; what they bring back is dropped.
    inFlight_ = 0;
}

void TileFill::add(const QList<int>& indices) {
    if (!list_)
        return;
    for (const int i : indices)
        if (i >= 0 && i < list_->assets.size())
            queue_.add(i);
    dispatch();
}

void TileFill::setView(int first, int last) {
    viewFirst_ = first;
    viewLast_ = last;
}

void TileFill::dispatch() {
    while (list_ && inFlight_ < kInFlight && !queue_.isEmpty()) {
        struct Job {
            int index;
            QString path;
        };
        QList<Job> jobs;
        for (const int i : queue_.take(kChunk, viewFirst_, viewLast_))
            jobs.append({i, CameraRollTiles::tilePath(*list_, i)});
        ++inFlight_;
        pool_.start([this, jobs = std::move(jobs), size = tileSize_, generation = generation_] {
            makeThreadBackground();  // the pool's own threads: the window goes first
            QList<TilePicture> pictures;
            pictures.reserve(jobs.size());
            for (const Job& job : jobs) {
                std::optional<QImage> picture;
                if (!job.path.isEmpty())
                    picture = TilePictures::compactFromFile(job.path, size, nullptr);
                pictures.append({job.index, picture.value_or(QImage())});
            }
            // Runs on the owner's thread; dropped if the owner has gone meanwhile (it waits for
            // this job first, so the call is queued before it goes).
            QMetaObject::invokeMethod(
                this, [this, generation, pictures] { landed(generation, pictures); },
                Qt::QueuedConnection);
        });
    }
}

void TileFill::landed(quint64 generation, const QList<TilePicture>& pictures) {
    if (generation != generation_)
        return;
    --inFlight_;
    Q_EMIT picturesDecoded(pictures);
    dispatch();
}

}  // namespace lumidrop
