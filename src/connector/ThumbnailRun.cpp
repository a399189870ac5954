#include "connector/ThumbnailRun.h"

#include "platform/BackgroundThread.h"

#include <QMutex>

#include <algorithm>
#include <thread>

namespace lumidrop {

ThumbnailRun::ThumbnailRun(CameraRollList list, ThumbnailCache cache, PhoneThumbnails phone,
                           int tileSide)
    : list_(std::move(list)),
      cache_(std::move(cache)),
      phone_(std::move(phone)),
      maker_(tileSide) {}

QList<int> ThumbnailRun::takeCached() {
    QList<int> cached;
    pending_.clear();
    next_ = 0;
    for (int i = 0; i < list_.assets.size(); ++i) {
        if (cache_.take(list_.thumbnailNames.value(i)))
            cached.append(i);
        else
            pending_.push_back(i);
    }
    return cached;
}

QList<int> ThumbnailRun::makeNext(MediaStore& store, const std::atomic_bool& stopping) {
    // The first batch ends with the first screen, so it shows as soon as it can.
    std::size_t end = std::min(pending_.size(), next_ + std::size_t(kBatch));
    if (next_ == 0) {
        const auto firstScreenEnd =
            std::find_if(pending_.begin(), pending_.end(), [](int i) { return i >= kFirstScreen; });
        const std::size_t firstScreen = std::size_t(firstScreenEnd - pending_.begin());
        if (firstScreen > 0)
            end = std::min(end, firstScreen);
    }
    std::atomic<std::size_t> cursor{next_};
    QMutex madeMutex;
    QList<int> made;
    const auto work = [&] {
        // Threads of their own, made for this batch: the application's window and the requests
        // served meanwhile go first.
        makeThreadBackground();
        for (std::size_t k = cursor++; k < end && !stopping.load(); k = cursor++) {
            const int index = pending_[k];
            const CameraAsset& asset = list_.assets[index];
            const auto tile =
                maker_.make(store, asset.devicePath, phone_.find(store, asset.devicePath));
            if (tile && cache_.store(list_.thumbnailNames[index], tile->jpeg)) {
                QMutexLocker lock(&madeMutex);
                made.append(index);
            }
        }
    };
    std::vector<std::thread> threads;
    const std::size_t count = std::min<std::size_t>(kThreads, end - next_);
    for (std::size_t t = 0; t < count; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    next_ = end;
    std::sort(made.begin(), made.end());
    return made;
}

}  // namespace lumidrop
