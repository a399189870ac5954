#pragma once

#include "platform/MessageTransport.h"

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
    bool wellFormed = false;  // the text is followed by exactly one NUL
};

// The application's side for tests: a private runtime and data folder, the window
// "TFormMain"/"orvelllumidrop" on the real transport, and real orvellpx processes.
class ConnectorHarness {
public:
    ConnectorHarness() {
        static int argc = 1;
        static char name[] = "test_connector";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("LUMIDROP_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        dataFolder = work.path() + "/data/";
        deviceFolder = work.path() + "/device";
        QDir().mkpath(dataFolder);
        dispatcher = std::make_unique<MessageDispatcher>();
        window = dispatcher->createWindow("TFormMain", "orvelllumidrop", [this](const Message& m) {
            if (m.msg == WM_COPYDATA) {
                const qsizetype nul = m.data.indexOf('\0');
                replies.push_back({m.dwData, QString::fromLocal8Bit(m.data.left(nul)),
                                   nul >= 0 && nul == m.data.size() - 1});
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
        dispatcher.reset();
        qunsetenv("LUMIDROP_RUNTIME_DIR");
    }

    QProcess& start() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LUMIDROP_DEVICE", deviceFolder);
        env.insert("LUMIDROP_DATA_DIR", dataFolder);
        env.insert("LUMIDROP_RUNTIME_DIR", runtime.path());
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
        if (bin.isEmpty())
            bin = QCoreApplication::applicationDirPath();
        process->start(bin + "/orvellpx", {"ShellExecute"});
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
        QDeadlineTimer deadline(ms);
        QTimer tick;  // wakes the wait for conditions that post no event
        tick.start(10);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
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

    void request(std::uint64_t command, const QString& input, const QString& output) {
        const QString text = input + "|" + output;
        Message m;
        m.msg = WM_COPYDATA;
        m.dwData = command;
        m.data = QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        m.data.append(2, '\0');
        dispatcher->sendMessage(connectorWindow(), m);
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
    std::unique_ptr<MessageDispatcher> dispatcher;
    WindowHandle window;
    std::vector<Reply> replies;
    // Called inside this side's handler for every reply, while the connector waits for it.
    std::function<void(const Reply&)> onReply;
    std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace lumidrop::test
