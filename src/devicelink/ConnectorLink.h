#pragma once

#include "devicelink/ConnectorProtocol.h"
#include "platform/MessageDispatcher.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

class QProcess;

namespace lumidrop {

class ProcessWatch;

// The application's way to the connector process: finding its window, launching it, stopping it,
// and noticing when it has ended. Every send is bounded, so a connector that does not answer can
// hold the caller up for a few seconds at most; such a connector is ended.
class ConnectorLink : public QObject {
    Q_OBJECT
public:
    // How long one message to a connector may go unanswered on the window's thread.
    static constexpr std::chrono::milliseconds kSendBound{2000};

    // programFolder: where orvellpx lies (beside the application); workingFolder: FlpDirectory.
    ConnectorLink(MessageDispatcher& dispatcher, QString programFolder, QString workingFolder,
                  QObject* parent = nullptr);
    ~ConnectorLink() override;

    // The cached window while its connector runs, else a running connector's window, else a
    // freshly launched connector (whose window does not exist yet, so the result is then usually
    // null: a later call finds it).
    WindowHandle GetConnectorWindow();

    // Sends WM_DESTROY (1, 1) to every connector window until none is left, forgets the cached
    // one, and waits until those connectors' processes have ended (so none still writes into the
    // data folder). A connector this link launched whose window is not there yet is waited for
    // and stopped the same way. Messages to the application's own windows are served while it
    // waits. A connector that does not answer, or is still running after `patience`, is ended by
    // signal, so closing never hangs.
    void StopConnector(std::chrono::milliseconds patience = std::chrono::seconds(10));

    // Ends a connector that no longer answers (its replies stopped mid-request) and forgets it;
    // the next GetConnectorWindow starts a fresh one.
    void endUnresponsiveConnector();

    // A variable set in the environment of the connectors launched from now on.
    void setLaunchEnvironment(const QString& name, const QString& value);

    // The cached handle (iPhoneinterfaceHandle); null until found.
    const WindowHandle& cachedWindow() const { return iPhoneinterfaceHandle_; }
    QString programPath() const;
    // The process behind the connector being watched; 0 when none is.
    qint64 watchedPid() const;
    // Whether the connector last found or launched still runs (one whose window lives in this very
    // process counts while its window is cached).
    bool connectorRuns() const;

Q_SIGNALS:
    // The connector being served ended without being asked to (it crashed or was killed).
    void connectorEnded();

private:
    void watch(qint64 pid);
    void unwatch();
    void launch();
    // Ends a connector that does not answer: one launched here whatever its program, another only
    // when it is the connector program.
    void endOurConnector(qint64 pid);

    MessageDispatcher& dispatcher_;
    QString programFolder_;
    QString FlpDirectory_;
    WindowHandle iPhoneinterfaceHandle_;
    QList<QProcess*> launched_;  // connectors started here and not yet seen ended
    QList<std::pair<QString, QString>> launchEnvironment_;
    QPointer<ProcessWatch> watch_;
};

// Ends a connector process that does not answer: SIGTERM (and SIGCONT, should it be stopped),
// then SIGKILL if it is still there after `grace`. Only processes of the connector program other
// than this one are touched. True when the process has ended.
bool endConnectorProcess(qint64 pid, std::chrono::milliseconds grace);

}  // namespace lumidrop
