#pragma once

#include "common/EventLoop.h"
#include "common/SimulatedIphone.h"
#include "devicelink/ConnectorProtocol.h"
#include "platform/MessageDispatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace lumidrop::test {

// One reply of the connector as the application's window received it.
struct Reply {
    std::uint64_t kind = 0;  // 0 text, 1 progress total, 2 progress position
    QString text;
    bool wellFormed = false;    // the text is followed by exactly one NUL
    std::uint64_t request = 0;  // the number of the request it belongs to (wParam)
};

// The application's side for tests: a private runtime and data folder, the window
// "TFormMain"/"orvelllumidrop" on the real transport, and real orvellpx processes. The connector
// reads deviceFolder through the folder source, or through the usb source from the simulated
// phone once usePhone() has started it.
class ConnectorHarness {
public:
    ConnectorHarness() {
        ensureApplication();
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("LUMIDROP_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        dataFolder = work.path() + "/data/";
        deviceFolder = work.path() + "/device";
        deviceSetting = deviceFolder;
        QDir().mkpath(dataFolder);
        dispatcher = std::make_unique<MessageDispatcher>();
        window = dispatcher->createWindow("TFormMain", "orvelllumidrop", [this](const Message& m) {
            if (m.msg == WM_COPYDATA &&
                m.dwData == std::uint64_t(protocol::ReplyKind::CopyChecked)) {
                // Kept apart, so the replies older connectors send read as they always did.
                const qsizetype nul = m.data.indexOf('\0');
                checks.push_back({m.dwData, QString::fromUtf8(m.data.left(nul)),
                                  nul >= 0 && nul == m.data.size() - 1});
            } else if (m.msg == WM_COPYDATA) {
                const qsizetype nul = m.data.indexOf('\0');
                replies.push_back({m.dwData, QString::fromLocal8Bit(m.data.left(nul)),
                                   nul >= 0 && nul == m.data.size() - 1, m.wParam});
                if (onReply)
                    onReply(replies.back());
            }
            return std::int64_t(0);
        });
    }
    ~ConnectorHarness() {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        phone.reset();
        dispatcher.reset();
        qunsetenv("LUMIDROP_RUNTIME_DIR");
    }

    // Serves deviceFolder as a phone on the usb source to the connectors started from now on;
    // options are simulated-iphone's (--untrusted, --locked, --unplugged).
    SimulatedIphone& usePhone(const QStringList& options = {}) {
        QDir().mkpath(deviceFolder);
        const QString socket = work.path() + "/usbmuxd.sock";
        phone = std::make_unique<SimulatedIphone>(deviceFolder, socket, options);
        deviceSetting = "usb";
        // Never the machine's own usbmuxd, pair records or settings.
        environment.insert("USBMUXD_SOCKET_ADDRESS", "UNIX:" + socket);
        environment.insert("XDG_CONFIG_HOME", work.path() + "/config");
        return *phone;
    }

    QProcess& start() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LUMIDROP_DEVICE", deviceSetting);
        for (const QString& name : environment.keys()) env.insert(name, environment.value(name));
        env.insert("LUMIDROP_DATA_DIR", dataFolder);
        env.insert("LUMIDROP_RUNTIME_DIR", runtime.path());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(SimulatedIphone::binDir() + "/orvellpx", {"ShellExecute"});
        process->waitForStarted(30000);
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // True once the process has ended by itself with exit code 0. This side's window is served
    // meanwhile, as the application's is.
    bool endsCleanly(QProcess& process) {
        waitUntil([&] { return process.state() == QProcess::NotRunning; }, 30000);
        return process.state() == QProcess::NotRunning &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Serves this side's window until done() holds; false after the time-out.
    bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
        return pumpUntil(done, ms);
    }

    // The number of text replies equal to text received so far.
    int count(const QString& text) const {
        int n = 0;
        for (const Reply& r : replies) n += r.kind == 0 && r.text == text;
        return n;
    }
    bool waitForText(const QString& text, int times = 1, int ms = 60000) {
        return waitUntil([&] { return count(text) >= times; }, ms);
    }
    QString lastFileList() const {
        for (auto it = replies.rbegin(); it != replies.rend(); ++it)
            if (it->kind == 0 && it->text.startsWith("filelist"))
                return it->text;
        return {};
    }

    WindowHandle connectorWindow() {
        WindowHandle found;
        waitUntil([&] {
            found = FindWindow("lumidropconnecter", "lumidropconnecter");
            return bool(found);
        });
        return found;
    }

    // capturedMs goes in lParam, as the application sends a photo's capture time.
    void request(std::uint64_t command, const QString& input, const QString& output,
                 std::uint64_t capturedMs = 0) {
        const QString text = input + "|" + output;
        Message m;
        m.msg = WM_COPYDATA;
        m.dwData = command;
        m.lParam = capturedMs;
        m.data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        m.data.append(2, '\0');
        dispatcher->sendMessage(connectorWindow(), m);
    }

    // A request about the connection (20 to 23) naming a phone.
    void control(protocol::Command command, const QString& serial = {}) {
        dispatcher->sendMessage(connectorWindow(), *protocol::controlMessage(command, serial));
    }

    // The connection states received so far, in order.
    QList<protocol::StateReport> states() const {
        QList<protocol::StateReport> found;
        for (const Reply& r : replies)
            if (r.kind == std::uint64_t(protocol::ReplyKind::ConnectionState))
                if (const auto report = protocol::parseStateReport(r.text))
                    found << *report;
        return found;
    }
    // The last state received for that phone ("" for the USB stack's own states).
    std::optional<protocol::StateReport> lastState(const QString& serial) const {
        const auto all = states();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->serial == serial)
                return *it;
        return std::nullopt;
    }
    bool waitForState(protocol::ConnectionState state, const QString& serial, int ms = 60000) {
        return waitUntil(
            [&] {
                const auto last = lastState(serial);
                return last && last->state == state;
            },
            ms);
    }

    std::optional<std::int64_t> destroy(const WindowHandle& target) {
        Message m;
        m.msg = WM_DESTROY;
        m.wParam = 1;
        m.lParam = 1;
        return dispatcher->sendMessage(target, m);
    }

    QTemporaryDir runtime;
    QTemporaryDir work;
    QString dataFolder;
    QString deviceFolder;
    QString deviceSetting;            // LUMIDROP_DEVICE of the connectors started
    QProcessEnvironment environment;  // more variables for them
    std::unique_ptr<SimulatedIphone> phone;
    std::unique_ptr<MessageDispatcher> dispatcher;
    WindowHandle window;
    std::vector<Reply> replies;
    std::vector<Reply> checks;  // the CopyChecked replies, their text in UTF-8
    // Called inside this side's handler for every reply, while the connector waits for it.
    std::function<void(const Reply&)> onReply;
    std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace lumidrop::test
