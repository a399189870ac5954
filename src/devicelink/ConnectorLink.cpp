#include "devicelink/ConnectorLink.h"

#include "platform/ProcessWatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace lumidrop {

namespace {
Q_LOGGING_CATEGORY(lcLink, "lumidrop.connector")

// How many connector windows one stop goes through at most (each gives its window up at once).
constexpr int kMaxWindows = 32;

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

bool ofThisProcess(qint64 pid) {
    return pid <= 0 || pid == QCoreApplication::applicationPid();
}

}  // namespace

bool signalConnectorProcess(qint64 pid, int signal) {
    if (!isConnectorProcess(pid))
        return false;
    ::kill(pid_t(pid), signal);
    ::kill(pid_t(pid), SIGCONT);  // a stopped process takes its SIGTERM only once continued
    return true;
}

ConnectorLink::ConnectorLink(MessageDispatcher& dispatcher, QString programFolder,
                             QString workingFolder, QObject* parent)
    : QObject(parent),
      dispatcher_(dispatcher),
      programFolder_(std::move(programFolder)),
      FlpDirectory_(std::move(workingFolder)) {}

ConnectorLink::~ConnectorLink() {
    unwatch();
    // A launched connector still running is left to end on its own: it ends with this process.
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
    if (ofThisProcess(pid))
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
        Q_EMIT launchFailed();
    });
    // The fork happens here; whether the program could be run is told by errorOccurred.
    process->start();
    if (process->state() == QProcess::NotRunning)
        return;
    launched_.append(process);
    watch(process->processId());
}

void ConnectorLink::setLaunchEnvironment(const QString& name, const QString& value) {
    launchEnvironment_.removeIf([&](const auto& entry) { return entry.first == name; });
    launchEnvironment_.append({name, value});
}

WindowHandle ConnectorLink::runningWindow() {
    // The cached window stands only while its connector runs.
    if (iPhoneinterfaceHandle_ && watch_ && watch_->hasEnded())
        iPhoneinterfaceHandle_ = {};
    if (!iPhoneinterfaceHandle_ && !isStopping())
        iPhoneinterfaceHandle_ = FindWindow(windowName(), windowName());
    if (iPhoneinterfaceHandle_)
        watch(windowOwnerPid(iPhoneinterfaceHandle_));
    return iPhoneinterfaceHandle_;
}

WindowHandle ConnectorLink::GetConnectorWindow() {
    if (const WindowHandle window = runningWindow())
        return window;
    // None is started while the ones before are ending, nor one more while one launched here is
    // still opening its window.
    const bool opening = std::any_of(launched_.cbegin(), launched_.cend(), [](QProcess* p) {
        return ProcessWatch::isRunning(p->processId());
    });
    if (!opening && !isStopping())
        launch();
    return {};
}

void ConnectorLink::endProcess(qint64 pid, std::chrono::milliseconds grace) {
    const bool launchedHere = std::any_of(launched_.cbegin(), launched_.cend(),
                                          [pid](QProcess* p) { return p->processId() == pid; });
    if (ofThisProcess(pid) || (!launchedHere && !isConnectorProcess(pid)))
        return;
    ::kill(pid_t(pid), grace.count() > 0 ? SIGTERM : SIGKILL);
    ::kill(pid_t(pid), SIGCONT);  // a stopped process takes its SIGTERM only once continued
    followEnd(pid);
    if (grace.count() > 0)
        QTimer::singleShot(grace, this, [pid] {
            if (ProcessWatch::isRunning(pid)) {
                qCWarning(lcLink) << "connector" << pid << "does not end; killing it";
                ::kill(pid_t(pid), SIGKILL);
            }
        });
}

void ConnectorLink::followEnd(qint64 pid) {
    if (ofThisProcess(pid) ||
        std::any_of(ending_.cbegin(), ending_.cend(), [pid](auto* w) { return w->pid() == pid; }))
        return;
    auto* watch = new ProcessWatch(pid, this);
    ending_.append(watch);
    connect(watch, &ProcessWatch::ended, this, [this, watch] {
        ending_.removeAll(watch);
        watch->deleteLater();
        if (!ending_.isEmpty())
            return;
        const QList<std::function<void()>> after = std::exchange(afterEnding_, {});
        for (const auto& then : after) then();
    });
}

void ConnectorLink::whenAllEnded(std::function<void()> then) {
    if (!then)
        return;
    if (ending_.isEmpty()) {
        // Never inside the call that asked.
        QTimer::singleShot(0, this, std::move(then));
        return;
    }
    afterEnding_.append(std::move(then));
}

void ConnectorLink::endUnresponsiveConnector(std::function<void()> ended) {
    const qint64 pid = watchedPid()
                           ? watchedPid()
                           : (iPhoneinterfaceHandle_ ? windowOwnerPid(iPhoneinterfaceHandle_) : 0);
    unwatch();
    iPhoneinterfaceHandle_ = {};
    // It answers nothing: it is killed, and what it half-wrote goes with it.
    if (pid > 0)
        endProcess(pid, std::chrono::milliseconds(0));
    whenAllEnded(std::move(ended));
}

void ConnectorLink::StopConnector(std::function<void()> stopped,
                                  std::chrono::milliseconds patience) {
    unwatch();  // stopping it is no crash
    iPhoneinterfaceHandle_ = {};
    Message destroy;
    destroy.msg = WM_DESTROY;
    destroy.wParam = 1;
    destroy.lParam = 1;
    QSet<qint64> told;
    // Each connector gives its window up as soon as it takes the message; one that keeps it (or
    // does not answer) hangs and is killed.
    for (int i = 0; i < kMaxWindows; ++i) {
        const WindowHandle window = FindWindow(windowName(), windowName());
        if (!window)
            break;
        const qint64 pid = windowOwnerPid(window);
        if (!ofThisProcess(pid) && told.contains(pid)) {
            endProcess(pid, std::chrono::milliseconds(0));
            break;
        }
        told.insert(pid);
        if (!dispatcher_.sendMessage(window, destroy, kSendBound)) {
            endProcess(pid, std::chrono::milliseconds(0));
            continue;
        }
        followEnd(pid);
    }
    // One launched here that has not opened its window yet is asked to end by signal.
    for (QProcess* process : std::as_const(launched_)) {
        const qint64 pid = process->processId();
        if (!told.contains(pid) && ProcessWatch::isRunning(pid))
            endProcess(pid, kEndGrace);
    }
    // Those still running after patience are killed.
    QList<qint64> pids;
    for (const ProcessWatch* watch : std::as_const(ending_)) pids.append(watch->pid());
    QTimer::singleShot(patience, this, [pids] {
        for (const qint64 pid : pids)
            if (ProcessWatch::isRunning(pid))
                signalConnectorProcess(pid, SIGKILL);
    });
    whenAllEnded(std::move(stopped));
}

}  // namespace lumidrop
