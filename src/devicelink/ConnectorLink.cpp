#include "devicelink/ConnectorLink.h"

#include "platform/ProcessWatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace lumidrop {

namespace {
Q_LOGGING_CATEGORY(lcLink, "lumidrop.connector")

QString windowName() {
    return protocol::kConnectorWindow;
}

// The connector program's process name as the kernel keeps it.
bool isConnectorProcess(qint64 pid) {
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "orvellpx";
}

// What is left of a deadline, but never more than bound.
std::chrono::milliseconds boundedWait(const QDeadlineTimer& deadline,
                                      std::chrono::milliseconds bound) {
    const auto left = std::chrono::milliseconds(std::max<qint64>(deadline.remainingTime(), 0));
    return std::min(left, bound);
}

bool endProcess(qint64 pid, std::chrono::milliseconds grace);

}  // namespace

bool endConnectorProcess(qint64 pid, std::chrono::milliseconds grace) {
    if (!isConnectorProcess(pid))
        return !ProcessWatch::isRunning(pid);
    return endProcess(pid, grace);
}

namespace {

bool endProcess(qint64 pid, std::chrono::milliseconds grace) {
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return false;
    ::kill(pid_t(pid), SIGTERM);
    ::kill(pid_t(pid), SIGCONT);  // a stopped process takes its SIGTERM only once continued
    const QDeadlineTimer deadline(grace);
    while (ProcessWatch::isRunning(pid) && !deadline.hasExpired()) QThread::msleep(5);
    if (ProcessWatch::isRunning(pid)) {
        qCWarning(lcLink) << "connector" << pid << "does not end; killing it";
        ::kill(pid_t(pid), SIGKILL);
        const QDeadlineTimer killed(std::chrono::seconds(2));
        while (ProcessWatch::isRunning(pid) && !killed.hasExpired()) QThread::msleep(5);
    }
    return !ProcessWatch::isRunning(pid);
}

}  // namespace

ConnectorLink::ConnectorLink(MessageDispatcher& dispatcher, QString programFolder,
                             QString workingFolder, QObject* parent)
    : QObject(parent),
      dispatcher_(dispatcher),
      programFolder_(std::move(programFolder)),
      FlpDirectory_(std::move(workingFolder)) {}

ConnectorLink::~ConnectorLink() {
    unwatch();
    // A launched connector still running (StopConnector was not called) is left to end on its
    // own: it ends with this process.
    for (QProcess* process : std::as_const(launched_)) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->setParent(nullptr);
            QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        }
    }
}

QString ConnectorLink::programPath() const {
    return QDir(programFolder_).filePath(QStringLiteral("orvellpx"));
}

qint64 ConnectorLink::watchedPid() const {
    return watch_ ? watch_->pid() : 0;
}

bool ConnectorLink::connectorRuns() const {
    if (watch_)
        return !watch_->hasEnded();
    return !iPhoneinterfaceHandle_.isNull() || !launched_.isEmpty();
}

void ConnectorLink::watch(qint64 pid) {
    if (watch_ && watch_->pid() == pid)
        return;
    unwatch();
    // A window of this very process (as tests make) has no process of its own to watch.
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return;
    watch_ = new ProcessWatch(pid, this);
    connect(watch_, &ProcessWatch::ended, this, [this] {
        qCWarning(lcLink) << "the connector" << watchedPid() << "has ended";
        unwatch();
        iPhoneinterfaceHandle_ = {};
        Q_EMIT connectorEnded();
    });
}

void ConnectorLink::unwatch() {
    if (watch_) {
        watch_->disconnect(this);
        watch_->deleteLater();
    }
    watch_ = nullptr;
}

void ConnectorLink::launch() {
    auto* process = new QProcess(this);
    process->setProgram(programPath());
    process->setArguments({QString(protocol::kLaunchArgument)});
    if (!FlpDirectory_.isEmpty())
        process->setWorkingDirectory(FlpDirectory_);
    // Nobody types to the child; its diagnostics still reach our stderr.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(protocol::kOwnerEnvironment),
                       QString::number(QCoreApplication::applicationPid()));
    for (const auto& [name, value] : std::as_const(launchEnvironment_))
        environment.insert(name, value);
    process->setProcessEnvironment(environment);
    connect(process, &QProcess::finished, this, [this, process] {
        launched_.removeAll(process);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        qCWarning(lcLink) << "cannot start" << programPath();
        launched_.removeAll(process);
        process->deleteLater();
    });
    process->start();
    if (!process->waitForStarted(5000))
        return;
    launched_.append(process);
    watch(process->processId());
}

void ConnectorLink::setLaunchEnvironment(const QString& name, const QString& value) {
    launchEnvironment_.removeIf([&](const auto& entry) { return entry.first == name; });
    launchEnvironment_.append({name, value});
}

WindowHandle ConnectorLink::GetConnectorWindow() {
    // The cached window stands only while its connector runs.
    if (iPhoneinterfaceHandle_ && watch_ && watch_->hasEnded())
        iPhoneinterfaceHandle_ = {};
    if (!iPhoneinterfaceHandle_)
        iPhoneinterfaceHandle_ = FindWindow(windowName(), windowName());
    if (iPhoneinterfaceHandle_) {
        watch(windowOwnerPid(iPhoneinterfaceHandle_));
        return iPhoneinterfaceHandle_;
    }
    // One launched here that is still opening its window is not launched again.
    const bool opening = std::any_of(launched_.cbegin(), launched_.cend(), [](QProcess* p) {
        return ProcessWatch::isRunning(p->processId());
    });
    if (!opening)
        launch();
    iPhoneinterfaceHandle_ = FindWindow(windowName(), windowName());
    return iPhoneinterfaceHandle_;
}

void ConnectorLink::endUnresponsiveConnector() {
    const qint64 pid = watchedPid()
                           ? watchedPid()
                           : (iPhoneinterfaceHandle_ ? windowOwnerPid(iPhoneinterfaceHandle_) : 0);
    unwatch();
    iPhoneinterfaceHandle_ = {};
    if (pid > 0)
        endOurConnector(pid);
}

void ConnectorLink::endOurConnector(qint64 pid) {
    for (QProcess* process : std::as_const(launched_))
        if (process->processId() == pid) {
            endProcess(pid, std::chrono::seconds(1));
            return;
        }
    endConnectorProcess(pid, std::chrono::seconds(1));
}

void ConnectorLink::StopConnector(std::chrono::milliseconds patience) {
    unwatch();  // stopping it is no crash
    const QDeadlineTimer deadline(patience);
    Message destroy;
    destroy.msg = WM_DESTROY;
    destroy.wParam = 1;
    destroy.lParam = 1;
    QList<qint64> stopped;
    const auto starting = [&] {
        for (QProcess* process : std::as_const(launched_))
            if (!stopped.contains(process->processId()) &&
                ProcessWatch::isRunning(process->processId()))
                return true;
        return false;
    };
    for (;;) {
        const WindowHandle window = FindWindow(windowName(), windowName());
        // No window left: done, unless a connector launched here is still opening its own.
        if (!window && !starting())
            break;
        if (deadline.hasExpired()) {
            qCWarning(lcLink) << "a connector does not close; ending it";
            break;
        }
        if (!window) {
            dispatcher_.servePending();
            QThread::msleep(5);
            continue;
        }
        const qint64 pid = windowOwnerPid(window);
        if (pid > 0 && pid != QCoreApplication::applicationPid() && !stopped.contains(pid))
            stopped.append(pid);
        if (!dispatcher_.sendMessage(window, destroy, boundedWait(deadline, kSendBound))) {
            // It took the message but did not answer in time: it hangs. It is ended instead.
            if (pid > 0 && pid != QCoreApplication::applicationPid())
                endOurConnector(pid);
            else
                QThread::msleep(10);  // a window of this process: look again
        }
    }
    iPhoneinterfaceHandle_ = {};
    // A connector closes its window at once but may still be finishing a file; the caller may
    // clear the data folder next, so wait for the processes themselves (taking what they send).
    for (qint64 pid : std::as_const(stopped)) {
        while (ProcessWatch::isRunning(pid) && !deadline.hasExpired()) {
            dispatcher_.servePending();
            QThread::msleep(5);
        }
    }
    for (qint64 pid : std::as_const(stopped))
        if (ProcessWatch::isRunning(pid))
            endOurConnector(pid);
    const QList<QProcess*> launched = launched_;
    for (QProcess* process : launched) {
        if (ProcessWatch::isRunning(process->processId()))
            endProcess(process->processId(), std::chrono::seconds(1));
        // Reaped here, so no zombie stays behind.
        process->waitForFinished(1000);
    }
}

}  // namespace lumidrop
