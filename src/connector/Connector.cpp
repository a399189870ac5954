#include "connector/Connector.h"

#include "connector/ArrivalCopier.h"
#include "connector/ConnectorRequest.h"
#include "connector/Fetcher.h"

namespace lumidrop {

Connector::Connector(std::unique_ptr<DeviceSource> source, QString dataFolder, ConnectorLog& log,
                     std::unique_ptr<ReplySink> replies)
    : source_(std::move(source)),
      dataFolder_(std::move(dataFolder)),
      log_(log),
      replies_(std::move(replies)) {}

Connector::~Connector() {
    shutdown(10000);
    // The source's watcher posts to the worker; it goes before the worker does.
    source_.reset();
}

void Connector::start() {
    const QString name = QStringLiteral("lumidropconnecter");
    window_ =
        dispatcher_.createWindow(name, name, [this](const Message& m) { return handleMessage(m); });
    worker_.start();
    source_->startWatching([this](const DeviceEvent& event) {
        worker_.post([this, event] { handleDeviceEvent(event); });
    });
}

bool Connector::shutdown(int waitMs) {
    worker_.stop();
    return worker_.wait(QDeadlineTimer(waitMs));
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
    auto request = ConnectorRequest::fromCopyData(message.dwData, message.data);
    if (!request) {
        log_.write(
            QStringLiteral("ignored a request with the unknown command %1").arg(message.dwData));
        return 0;
    }
    worker_.post([this, request = std::move(*request)] {
        Fetcher(*source_, *replies_, log_, worker_.stopping()).serve(request);
    });
    return 0;
}

void Connector::reply(DeviceReply reply) {
    if (reply != DeviceReply::None)
        replies_->text(deviceReplyText(reply));
}

void Connector::handleDeviceEvent(const DeviceEvent& event) {
    auto step = session_.onEvent(event);
    if (step.closeSource)
        source_->close();
    reply(step.reply);
    while (step.open && !worker_.stopping()) {
        const QString id = *step.open;
        const DeviceAccess access = source_->open(id);
        if (access == DeviceAccess::Unavailable)
            log_.write(QStringLiteral("cannot reach the device %1").arg(id));
        const DeviceReply answer = session_.onOpened(id, access);
        reply(answer);
        step.open.reset();
        if (answer == DeviceReply::Reached)
            arrive();
    }
}

void Connector::arrive() {
    ArrivalCopier copier(*source_, dataFolder_, log_, worker_.stopping());
    const QString fileList = copier.run();
    // A device that left while its files were copied is reported gone by the event that follows.
    if (worker_.stopping() || !source_->isPresent())
        return;
    replies_->text(fileList);
}

}  // namespace lumidrop
