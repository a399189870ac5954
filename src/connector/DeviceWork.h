#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSession.h"
#include "connector/DeviceSource.h"
#include "connector/Fetcher.h"
#include "connector/ReplySink.h"
#include "connector/ThumbnailCache.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace lumidrop {

// What the connector's worker thread does: follows the device's comings and goings, copies an
// arrived device's files and serves the application's requests. It owns everything that work
// touches, so a worker that outlives the connector (a device call that never returns) still
// works on live objects; it is used on the worker thread only.
class ThumbnailRun;

class DeviceWork {
public:
    // Work to run later on the worker thread, after what is queued meanwhile (the application's
    // requests are served between batches of tiles).
    using Later = std::function<void(DeviceWork& work, const std::atomic_bool& stopping)>;
    using LaterPoster = std::function<void(Later)>;

    DeviceWork(std::unique_ptr<DeviceSource> source, QString dataFolder,
               std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies,
               ThumbnailSettings thumbnails);

    DeviceSource& source() { return *source_; }
    // Without a poster, the tiles of a connection are all made before the next job.
    void setLaterPoster(LaterPoster poster) { later_ = std::move(poster); }

    void onDeviceEvent(const DeviceEvent& event, const std::atomic_bool& stopping);
    void serve(const ConnectorRequest& request, const std::atomic_bool& stopping);

private:
    void arrive(const QString& id, const std::atomic_bool& stopping);
    std::shared_ptr<ThumbnailRun> publishCameraRoll(const QString& id, CameraAssets assets,
                                                    QList<PhoneAlbum> albums, QStringList* codes);
    void makeThumbnails(const std::shared_ptr<ThumbnailRun>& run, int arrival,
                        const std::atomic_bool& stopping);
    void reply(DeviceReply reply);

    std::shared_ptr<ConnectorLog> log_;
    std::unique_ptr<ReplySink> replies_;
    std::unique_ptr<DeviceSource> source_;
    QString dataFolder_;
    DeviceSession session_;
    ThumbnailSettings thumbnails_;
    LaterPoster later_;
    // Counts arrivals and departures: tiles still being made for an earlier one stop.
    int arrival_ = 0;
    Fetcher::AfterPlacing afterPlacing_;
};

}  // namespace lumidrop
