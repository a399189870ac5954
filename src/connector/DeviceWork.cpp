#include "connector/DeviceWork.h"

#include "connector/ArrivalCopier.h"
#include "connector/DeviceMediaStore.h"
#include "connector/Fetcher.h"
#include "connector/LocalCache.h"
#include "connector/RenderedCopy.h"
#include "connector/ThumbnailRun.h"
#include "devicelink/LocalNames.h"
#include "media/CameraRoll.h"
#include "platform/AtomicFileWriter.h"

namespace lumidrop {

DeviceWork::DeviceWork(std::unique_ptr<DeviceSource> source, QString dataFolder,
                       std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies,
                       ThumbnailSettings thumbnails)
    : log_(std::move(log)),
      replies_(std::move(replies)),
      source_(std::move(source)),
      dataFolder_(std::move(dataFolder)),
      thumbnails_(std::move(thumbnails)),

      afterPlacing_(Fetcher::afterPlacingFromEnvironment()) {
    if (afterPlacing_)
        log_->write(
            QStringLiteral("test mode: every placed file is changed before it is read back"));
}

void DeviceWork::reply(DeviceReply reply) {
    if (reply != DeviceReply::None)
        replies_->text(deviceReplyText(reply));
}

void DeviceWork::onDeviceEvent(const DeviceEvent& event, const std::atomic_bool& stopping) {
    auto step = session_.onEvent(event);
    if (step.closeSource) {
        ++arrival_;
        source_->close();
    }
    reply(step.reply);
    while (step.open && !stopping) {
        const QString id = *step.open;
        const DeviceAccess access = source_->open(id);
        if (access == DeviceAccess::Unavailable)
            log_->write(QStringLiteral("cannot reach the device %1").arg(id));
        const DeviceReply answer = session_.onOpened(id, access);
        reply(answer);
        step.open.reset();
        if (answer == DeviceReply::Reached)
            arrive(id, stopping);
    }
}

void DeviceWork::arrive(const QString& id, const std::atomic_bool& stopping) {
    const int arrival = ++arrival_;
    ArrivalCopier::Arrival copied = ArrivalCopier(*source_, dataFolder_, *log_, stopping).arrive();
    // A device that left while its files were copied is reported gone by the event that follows.
    if (copied.stopped || stopping || !source_->isPresent())
        return;
    std::shared_ptr<ThumbnailRun> run;
    if (copied.cameraRoll)
        run = publishCameraRoll(id, std::move(*copied.cameraRoll), std::move(copied.albums),
                                &copied.codes);
    replies_->text(protocol::fileListText(copied.codes));
    if (!run)
        return;
    const QList<int> cached = run->takeCached();
    if (!cached.isEmpty())
        replies_->thumbnailsReady(rangesOf(cached));
    makeThumbnails(run, arrival, stopping);
}

std::shared_ptr<ThumbnailRun> DeviceWork::publishCameraRoll(const QString& id, CameraAssets assets,
                                                            QList<PhoneAlbum> albums,
                                                            QStringList* codes) {
    ThumbnailCache cache(thumbnails_, id);
    if (!cache.prepare())
        log_->write(QStringLiteral("cannot make the thumbnail folder %1").arg(cache.folder()));
    CameraRollList list;
    list.thumbnailFolder = cache.folder();
    list.assets = std::move(assets);
    list.albums = std::move(albums);
    for (const CameraAsset& asset : list.assets)
        list.thumbnailNames << ThumbnailCache::nameFor(asset);
    const QString path = LocalCache(dataFolder_).filePath(localnames::kCameraRollList);
    if (!AtomicFileWriter::write(path, list.toJson(), Placement::Replace, LocalCache::kFileMode)) {
        log_->write(QStringLiteral("cannot write the Camera Roll list %1").arg(path));
        return nullptr;
    }
    *codes << QLatin1String(localnames::kCodeCameraRollList);
    DeviceMediaStore store(*source_);
    PhoneThumbnails phone = PhoneThumbnails::index(store, CameraRoll::folders(list.assets));
    return std::make_shared<ThumbnailRun>(std::move(list), cache, std::move(phone),
                                          thumbnails_.tileSide);
}

void DeviceWork::makeThumbnails(const std::shared_ptr<ThumbnailRun>& run, int arrival,
                                const std::atomic_bool& stopping) {
    DeviceMediaStore store(*source_);
    while (!run->done()) {
        // The device left, or another arrived: these tiles are no one's any more.
        if (stopping || arrival != arrival_ || !source_->isPresent())
            return;
        const QList<int> made = run->makeNext(store, stopping);
        if (!made.isEmpty())
            replies_->thumbnailsReady(rangesOf(made));
        if (later_ && !run->done()) {
            later_([run, arrival](DeviceWork& work, const std::atomic_bool& stop) {
                work.makeThumbnails(run, arrival, stop);
            });
            return;
        }
    }
    if (run->cache().trim() > 0)
        log_->write(QStringLiteral("thumbnail cache over its size: the oldest tiles removed"));
}

void DeviceWork::serve(const ConnectorRequest& request, const std::atomic_bool& stopping) {
    if (request.command == ConnectorRequest::Command::RenderFile)
        RenderedCopy(*source_, *replies_, *log_, stopping).serve(request);
    else
        Fetcher(*source_, *replies_, *log_, stopping, afterPlacing_).serve(request);
}

}  // namespace lumidrop
