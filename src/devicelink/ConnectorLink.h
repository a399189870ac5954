#pragma once

#include "platform/MessageTransport.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>

namespace lumidrop {

// The application's way to the connector process: finding its window, launching it, stopping it.
class ConnectorLink {
public:
    // The connector's window class and title.
    static constexpr const char* kWindowName = "lumidropconnecter";

    // programFolder: where orvellpx lies (beside the application); workingFolder: FlpDirectory.
    ConnectorLink(MessageDispatcher& dispatcher, QString programFolder, QString workingFolder);

    // The cached window, else a running connector's window, else a freshly launched connector
    // (whose window does not exist yet, so the result is then usually null: a later call finds
    // it).
    WindowHandle GetConnectorWindow();

    // Sends WM_DESTROY (1, 1) to every connector window until none is left, forgets the cached
    // one, and waits until those connectors' processes have ended (so none still writes into the
    // data folder). A connector this link launched whose window is not there yet is waited for
    // and stopped the same way. Messages to the application's own windows are served while it
    // waits. After `patience` it gives up, so closing never hangs; a connector it launched that
    // still runs then gets SIGTERM.
    void StopConnector(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // The cached handle (iPhoneinterfaceHandle); null until found.
    const WindowHandle& cachedWindow() const { return iPhoneinterfaceHandle_; }
    QString programPath() const;

private:
    MessageDispatcher& dispatcher_;
    QString programFolder_;
    QString FlpDirectory_;
    WindowHandle iPhoneinterfaceHandle_;
    QList<qint64> launched_;  // connectors started here and not yet seen stopped
};

// The request of a copy job: one WM_COPYDATA with dwData 5 or 6 and the text InputPath + "|" +
// OutputPath in UTF-16LE followed by one NUL. Nothing for other command codes.
std::optional<Message> connectorRequest(int command, const QString& inputPath,
                                        const QString& outputPath);

// Delivers one request to the connector on a thread of its own and ends; `finished` (from
// QThread) tells the window, on its own thread, that the worker is done.
class TMessageThread : public QThread {
    Q_OBJECT
public:
    explicit TMessageThread(QObject* parent = nullptr) : QThread(parent) {}

    int AMessage = 0;
    WindowHandle iPhoneinterfaceHandle;
    QString InputPath;
    QString OutputPath;
    // Whether the connector took the request (false: no window, or it did not answer).
    bool delivered() const { return delivered_; }

protected:
    void run() override;

private:
    std::atomic_bool delivered_{false};
};

}  // namespace lumidrop
