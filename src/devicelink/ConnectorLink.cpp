#include "devicelink/ConnectorLink.h"

#include "platform/Shell.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLoggingCategory>

namespace lumidrop {

namespace {
Q_LOGGING_CATEGORY(lcLink, "lumidrop.connector")

QString windowName() {
    return QString::fromLatin1(ConnectorLink::kWindowName);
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
    if (!launchHidden(programPath(), QStringLiteral("ShellExecute"), FlpDirectory_))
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
    for (WindowHandle window = FindWindow(windowName(), windowName()); window;
         window = FindWindow(windowName(), windowName())) {
        if (deadline.hasExpired()) {
            qCWarning(lcLink) << "a connector window stays open; giving up on it";
            break;
        }
        if (!dispatcher_.sendMessage(window, destroy))
            QThread::msleep(10);  // it is going away or busy; look again shortly
    }
    iPhoneinterfaceHandle_ = {};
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
