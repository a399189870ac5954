#pragma once

#include "connector/ConnectorLog.h"
#include "connector/DeviceSession.h"
#include "connector/DeviceSource.h"
#include "connector/JobQueue.h"
#include "connector/TransportReplySink.h"
#include "platform/MessageTransport.h"

#include <QObject>

#include <memory>

namespace lumidrop {

// The connector: owns the window "lumidropconnecter", follows the device, and serves requests.
// Messages are taken on the thread that runs the event loop and return at once; device work and
// every reply run in order on one worker thread.
class Connector : public QObject {
    Q_OBJECT
public:
    Connector(std::unique_ptr<DeviceSource> source, QString dataFolder, ConnectorLog& log,
              std::unique_ptr<ReplySink> replies = std::make_unique<TransportReplySink>());
    ~Connector() override;

    // Creates the window and starts watching the device. Throws TransportError.
    void start();
    // Stops the worker; false when it did not end within the time given.
    bool shutdown(int waitMs);

Q_SIGNALS:
    // The window received WM_DESTROY (wParam 1, lParam 1) and is gone.
    void finished();

private:
    std::int64_t handleMessage(const Message& message);
    void handleDeviceEvent(const DeviceEvent& event);
    void arrive();
    void reply(DeviceReply reply);

    std::unique_ptr<DeviceSource> source_;
    QString dataFolder_;
    ConnectorLog& log_;
    std::unique_ptr<ReplySink> replies_;
    DeviceSession session_;  // used on the worker only
    MessageDispatcher dispatcher_;
    WindowHandle window_;
    bool closing_ = false;
    // Last: stopped first on destruction, before what its jobs use.
    JobQueue worker_;
};

}  // namespace lumidrop
