#pragma once

#include "devicelink/ConnectorProtocol.h"
#include "platform/MessageDispatcher.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class QProcess;

namespace lumidrop {

class ProcessWatch;

// The application's way to the connector process: finding its window, launching it, stopping it,
// and noticing when it has ended. Nothing here waits for a process: what follows the end of one
// (a fresh launch after a stop) runs when its end is reported, from the event loop. Every message
// sent is bounded, so a connector that does not answer holds the caller up for a moment at most;
// such a connector is ended.
class ConnectorLink : public QObject {
    Q_OBJECT
public:
    // How long one message to a connector may go unanswered.
    static constexpr std::chrono::milliseconds kSendBound{2000};
    // How long a connector asked to end (SIGTERM) has before it is killed.
    static constexpr std::chrono::milliseconds kEndGrace{1000};

    // programFolder: where orvellpx lies (beside the application); workingFolder: FlpDirectory.
    ConnectorLink(MessageDispatcher& dispatcher, QString programFolder, QString workingFolder,
                  QObject* parent = nullptr);
    ~ConnectorLink() override;

    // The cached window while its connector runs, else a running connector's window, else a
    // freshly launched connector (whose window does not exist yet, so the result is then usually
    // null: a later call finds it). While connectors are being stopped, none is launched.
    WindowHandle GetConnectorWindow();
    // The same without the launch: the window of the connector that runs, or null. For what only
    // speaks to a connector, so that a start is never made outside the caller's count of them.
    WindowHandle runningWindow();

    // Sends WM_DESTROY (1, 1) to every connector window until none is left and forgets the cached
    // one; a connector launched here whose window is not there yet is asked to end by signal. A
    // connector that does not answer, or still runs after `patience`, is killed. `stopped` runs
    // once every one of them has ended (from the event loop, never inside this call), so nothing
    // that follows meets a connector still writing into the data folder.
    void StopConnector(std::function<void()> stopped = {},
                       std::chrono::milliseconds patience = std::chrono::seconds(10));

    // Ends a connector that no longer answers (its replies stopped mid-request) and forgets it;
    // `ended` runs once it has ended. The next GetConnectorWindow starts a fresh one.
    void endUnresponsiveConnector(std::function<void()> ended = {});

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
    // Whether connectors asked to end have not all ended yet.
    bool isStopping() const { return !ending_.isEmpty(); }

Q_SIGNALS:
    // The connector being served ended without being asked to (it crashed or was killed).
    void connectorEnded();
    // The connector program could not be started at all.
    void launchFailed();

private:
    void watch(qint64 pid);
    void unwatch();
    void launch();
    // Ends a process that is ours to end (one launched here, or one of the connector program):
    // SIGTERM, and SIGKILL if it still runs after grace (at once with no grace); reported ended
    // through endedAll().
    void endProcess(qint64 pid, std::chrono::milliseconds grace);
    // Follows the end of a process asked to end.
    void followEnd(qint64 pid);
    void whenAllEnded(std::function<void()> then);

    MessageDispatcher& dispatcher_;
    QString programFolder_;
    QString FlpDirectory_;
    WindowHandle iPhoneinterfaceHandle_;
    QList<QProcess*> launched_;  // connectors started here and not yet seen ended
    QList<std::pair<QString, QString>> launchEnvironment_;
    QPointer<ProcessWatch> watch_;
    QList<ProcessWatch*> ending_;               // processes asked to end, until they have
    QList<std::function<void()>> afterEnding_;  // what waits for them
};

// Ends a connector process that does not answer, without waiting: SIGTERM (and SIGCONT, should
// it be stopped), SIGKILL when grace is zero. Only processes of the connector program other than
// this one are touched. True when the signal went to such a process.
bool signalConnectorProcess(qint64 pid, int signal);

}  // namespace lumidrop
