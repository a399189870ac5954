#include "connector/Connector.h"

#include "connector/ConnectorRequest.h"
#include "connector/DeviceWork.h"

namespace lumidrop {

Connector::Connector(std::unique_ptr<DeviceSource> source, QString dataFolder,
                     std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies,
                     ThumbnailSettings thumbnails)
    : log_(log),
      work_(std::make_shared<DeviceWork>(std::move(source), dataFolder, log, std::move(replies),
                                         std::move(thumbnails))),
      cache_(dataFolder),
      worker_([log](const QString& what) { log->write(what); }) {}

Connector::~Connector() {
    shutdown(std::chrono::seconds(10));
}

void Connector::start(std::optional<QString> preferredPhone) {
    cache_.removeTemporaries();
    if (preferredPhone)
        work_->expectWatch(*preferredPhone);
    const QString name = protocol::kConnectorWindow;
    window_ =
        dispatcher_.createWindow(name, name, [this](const Message& m) { return handleMessage(m); });
    work_->setRequestPriority(requests_);
    worker_.start();
    // Tiles are made in batches queued behind the application's requests; like the device's
    // events, they hold the work weakly.
    work_->setLaterPoster([post = worker_.poster(),
                           weak = std::weak_ptr<DeviceWork>(work_)](DeviceWork::Later later) {
        post([weak, later = std::move(later)](const std::atomic_bool& stopping) {
            if (auto work = weak.lock())
                later(*work, stopping);
        });
    });
    // Polls and choices later run on the worker too; the work is held weakly by what waits.
    work_->setScheduler([post = worker_.delayedPoster(), weak = std::weak_ptr<DeviceWork>(work_)](
                            std::chrono::milliseconds delay, DeviceWork::Later later) {
        post(delay, [weak, later = std::move(later)](const std::atomic_bool& stopping) {
            if (auto work = weak.lock())
                later(*work, stopping);
        });
    });
    // The source may call this from its own thread, even while the connector is being destroyed:
    // it holds the work weakly and posts through a queue that drops what comes after stop().
    work_->source().startWatching([post = worker_.poster(), weak = std::weak_ptr<DeviceWork>(
                                                                work_)](const DeviceEvent& event) {
        if (auto work = weak.lock())
            post([work, event](const std::atomic_bool& stopping) {
                work->onDeviceEvent(event, stopping);
            });
    });
    worker_.post([work = work_](const std::atomic_bool& stopping) { work->begin(stopping); });
}

void Connector::setTilesWanted(bool wanted) {
    work_->setTilesWanted(wanted);
}

bool Connector::shutdown(std::chrono::milliseconds wait) {
    if (shutDownCleanly_)
        return *shutDownCleanly_;
    work_->source().stopWatching();
    worker_.stop();
    const bool clean = worker_.waitForEnd(wait);
    cache_.removeTemporaries();
    shutDownCleanly_ = clean;
    return clean;
}

std::int64_t Connector::handleMessage(const Message& message) {
    if (message.msg == WM_DESTROY) {
        if (message.wParam != 1 || message.lParam != 1 || closing_)
            return 0;
        closing_ = true;
        // Gone at once, so the application's next FindWindow looks past this connector.
        dispatcher_.destroyWindow(window_);
        window_ = {};
        QMetaObject::invokeMethod(this, &Connector::finished, Qt::QueuedConnection);
        return 0;
    }
    if (message.msg != WM_COPYDATA || closing_)
        return 0;
    if (auto control = ControlRequest::fromMessage(message)) {
        worker_.post([work = work_, control = std::move(*control)](
                         const std::atomic_bool& stopping) { work->control(control, stopping); });
        return 0;
    }
    auto request = ConnectorRequest::fromMessage(message);
    if (!request) {
        log_->write(
            QStringLiteral("ignored a request with the unknown command %1").arg(message.dwData));
        return 0;
    }
    // Counted from now until served (or dropped), so tiles give way while it waits.
    worker_.post([work = work_, request = std::move(*request),
                  ticket = RequestPriority::arrived(requests_)](const std::atomic_bool& stopping) {
        work->serve(request, stopping);
    });
    return 0;
}

}  // namespace lumidrop
