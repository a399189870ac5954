#pragma once

#include "connector/ConnectorLog.h"
#include "connector/DeviceSource.h"
#include "connector/LocalCache.h"
#include "connector/ReplySink.h"
#include "connector/RequestPriority.h"
#include "connector/ThumbnailCache.h"
#include "platform/JobQueue.h"
#include "platform/MessageDispatcher.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace lumidrop {

class DeviceWork;

// The connector: owns the window "lumidropconnecter", follows the device, and serves requests.
// Messages are taken on the thread that runs the event loop and return at once; device work and
// every reply run in order on one worker thread.
class Connector : public QObject {
    Q_OBJECT
public:
    Connector(std::unique_ptr<DeviceSource> source, QString dataFolder,
              std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies,
              ThumbnailSettings thumbnails = ThumbnailSettings::standard({}));
    ~Connector() override;

    // Removes what an earlier connector left half-written, creates the window and starts watching
    // the device. Throws TransportError. With a preference, the application that started us
    // reads states and names the phone it prefers (may be empty) once it has found our window.
    void start(std::optional<QString> preferredPhone = std::nullopt);
    // Stops watching the device and the worker, and removes this connector's half-written files.
    // True when the worker ended within wait: a clean shutdown. Otherwise the worker is left
    // inside its job, which keeps everything it uses; nothing is freed under it.
    bool shutdown(std::chrono::milliseconds wait);
    // Before start(): whether the application shows tiles (the command line does not).
    void setTilesWanted(bool wanted);

Q_SIGNALS:
    // The window received WM_DESTROY (wParam 1, lParam 1) and is gone.
    void finished();

private:
    std::int64_t handleMessage(const Message& message);

    std::shared_ptr<ConnectorLog> log_;
    std::shared_ptr<DeviceWork> work_;
    // The application's requests not served yet: tile making gives way to them.
    std::shared_ptr<RequestPriority> requests_ = std::make_shared<RequestPriority>();
    LocalCache cache_;
    MessageDispatcher dispatcher_;
    WindowHandle window_;
    bool closing_ = false;
    std::optional<bool> shutDownCleanly_;
    JobQueue worker_;
};

}  // namespace lumidrop
