#include "devicelink/ConnectorLink.h"

#include "platform/Shell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <csignal>

namespace lumidrop {

namespace {
Q_LOGGING_CATEGORY(lcLink, "lumidrop.connector")

QString windowName() {
    return QString::fromLatin1(ConnectorLink::kWindowName);
}

// Whether the process still runs; an ended one not yet reaped (a zombie) counts as ended.
bool processRuns(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(") ");
    return end < 0 || text.mid(end + 2, 1) != "Z";
}
}  // namespace

ConnectorLink::ConnectorLink(MessageDispatcher& dispatcher, QString programFolder,
                             QString workingFolder)
    : dispatcher_(dispatcher),
      programFolder_(std::move(programFolder)),
      FlpDirectory_(std::move(workingFolder)) {}

QString ConnectorLink::programPath() const {
    return QDir(programFolder_).filePath(QStringLiteral("orvellpx"));
}

WindowHandle ConnectorLink::GetConnectorWindow() {
    if (!iPhoneinterfaceHandle_)
        iPhoneinterfaceHandle_ = FindWindow(windowName(), windowName());
    if (iPhoneinterfaceHandle_)
        return iPhoneinterfaceHandle_;
    qint64 pid = 0;
    if (launchHidden(programPath(), QStringLiteral("ShellExecute"), FlpDirectory_, &pid))
        launched_.append(pid);
    else
        qCWarning(lcLink) << "cannot start" << programPath();
    iPhoneinterfaceHandle_ = FindWindow(windowName(), windowName());
    return iPhoneinterfaceHandle_;
}

void ConnectorLink::StopConnector(std::chrono::milliseconds patience) {
    const QDeadlineTimer deadline(patience);
    Message destroy;
    destroy.msg = WM_DESTROY;
    destroy.wParam = 1;
    destroy.lParam = 1;
    QList<qint64> stopped;
    const auto starting = [&] {
        for (qint64 pid : std::as_const(launched_))
            if (!stopped.contains(pid) && processRuns(pid))
                return true;
        return false;
    };
    for (;;) {
        const WindowHandle window = FindWindow(windowName(), windowName());
        // No window left: done, unless a connector launched here is still opening its own.
        if (!window && !starting())
            break;
        if (deadline.hasExpired()) {
            qCWarning(lcLink) << "a connector does not close; giving up on it";
            break;
        }
        if (!window) {
            dispatcher_.servePending();
            QThread::msleep(5);
            continue;
        }
        // (A connector window of this very process, as tests make, has no process to wait for.)
        if (const qint64 pid = windowOwnerPid(window);
            pid > 0 && pid != QCoreApplication::applicationPid() && !stopped.contains(pid))
            stopped.append(pid);
        if (!dispatcher_.sendMessage(window, destroy))
            QThread::msleep(10);  // it is going away or busy; look again shortly
    }
    iPhoneinterfaceHandle_ = {};
    // A connector closes its window at once but may still be finishing a file; the caller may
    // clear the data folder next, so wait for the processes themselves (taking what they send).
    for (qint64 pid : std::as_const(stopped)) {
        while (processRuns(pid) && !deadline.hasExpired()) {
            dispatcher_.servePending();
            QThread::msleep(5);
        }
    }
    for (qint64 pid : std::as_const(launched_))
        if (processRuns(pid))
            ::kill(pid_t(pid), SIGTERM);
    launched_.clear();
}

std::optional<Message> connectorRequest(int command, const QString& inputPath,
                                        const QString& outputPath) {
    if (command != 5 && command != 6)
        return std::nullopt;
    const QString text = inputPath + QLatin1Char('|') + outputPath;
    Message m;
    m.msg = WM_COPYDATA;
    m.dwData = std::uint64_t(command);
    m.data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    m.data.append(2, '\0');  // cbData = 2 x N + 2
    return m;
}

void TMessageThread::run() {
    const auto request = connectorRequest(AMessage, InputPath, OutputPath);
    if (!request)
        return;
    delivered_ = SendMessage(iPhoneinterfaceHandle, *request).has_value();
}

}  // namespace lumidrop
