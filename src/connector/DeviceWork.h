#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ConnectorRequest.h"
#include "connector/DeviceSession.h"
#include "connector/DeviceSource.h"
#include "connector/Fetcher.h"
#include "connector/ReplySink.h"
#include "connector/RequestPriority.h"
#include "connector/ThumbnailCache.h"

#include <QString>

#include <atomic>
#include <chrono>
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
    // How often a phone whose answer can change (locked, asked for Trust, still starting) and a
    // service that is not running are asked again.
    static constexpr std::chrono::milliseconds kPollInterval{1000};
    // How long phones plugged in at the start wait for the application's preference, at most.
    static constexpr std::chrono::milliseconds kSettle{3000};

    // Work to run later on the worker thread, after what is queued meanwhile (the application's
    // requests are served between batches of tiles).
    using Later = std::function<void(DeviceWork& work, const std::atomic_bool& stopping)>;
    using LaterPoster = std::function<void(Later)>;
    // The same once a while has passed (polls, the end of the settling of the first phones).
    using Scheduler = std::function<void(std::chrono::milliseconds delay, Later later)>;

    DeviceWork(std::unique_ptr<DeviceSource> source, QString dataFolder,
               std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies,
               ThumbnailSettings thumbnails);
    // Ends the tiles' threads, which read through the source.
    ~DeviceWork();

    DeviceSource& source() { return *source_; }
    // Without a poster, the tiles of a connection are all made before the next job.
    void setLaterPoster(LaterPoster poster) { later_ = std::move(poster); }
    // Without a scheduler nothing is asked again later, and a choice is made at once.
    void setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }
    // The application that started the connector will ask for states (see DeviceSession).
    void expectWatch(const QString& preferred) { session_.expectWatch(preferred); }
    // An application that shows no tiles (the command line) wants none made.
    void setTilesWanted(bool wanted) { tilesWanted_ = wanted; }
    // The requests waiting for the worker, which tile making gives way to.
    void setRequestPriority(std::shared_ptr<const RequestPriority> requests) {
        requests_ = std::move(requests);
    }

    // The connector has started watching: is the service there?
    void begin(const std::atomic_bool& stopping);
    void onDeviceEvent(const DeviceEvent& event, const std::atomic_bool& stopping);
    void serve(const ConnectorRequest& request, const std::atomic_bool& stopping);
    void control(const ControlRequest& request, const std::atomic_bool& stopping);

private:
    void run(DeviceSession::Step step, const std::atomic_bool& stopping);
    // Whether the request's phone is the one served; a request for another is answered with a
    // refusal and "2".
    bool servesPhoneOf(const ConnectorRequest& request);
    void schedule(std::chrono::milliseconds delay, Later work);
    void schedulePoll();
    void send(const QList<SessionReply>& replies);
    // After the served phone's connection broke while it stays plugged in: connected once more.
    // Nothing when it was not broken, or the phone has left (its event follows).
    std::optional<DeviceOpening> reconnect();
    void arrive(const QString& id, const std::atomic_bool& stopping);
    std::shared_ptr<ThumbnailRun> publishCameraRoll(const QString& id, CameraAssets assets,
                                                    QList<PhoneAlbum> albums, QStringList notes,
                                                    QStringList* codes);
    void makeThumbnails(const std::shared_ptr<ThumbnailRun>& run, int arrival,
                        const std::atomic_bool& stopping);
    void stopTiles();

    std::shared_ptr<ConnectorLog> log_;
    std::unique_ptr<ReplySink> replies_;
    std::unique_ptr<DeviceSource> source_;
    QString dataFolder_;
    DeviceSession session_;
    ThumbnailSettings thumbnails_;
    LaterPoster later_;
    Scheduler scheduler_;
    bool pollScheduled_ = false;
    // Counts arrivals and departures: tiles still being made for an earlier one stop.
    int arrival_ = 0;
    Fetcher::AfterPlacing afterPlacing_;
    bool tilesWanted_ = true;
    std::shared_ptr<const RequestPriority> requests_;
    // The tiles being made for the device served now, while their run lives.
    std::weak_ptr<ThumbnailRun> tiles_;
};

}  // namespace lumidrop
