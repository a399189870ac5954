#pragma once

// The application in a private world: its own home, settings, data and runtime folders, a demo
// device made by `lumidrop make-demo-device`, a local HTTP server as the maker's web site, and a
// recording UserInteraction that answers the dialogs. TFormMain runs in this process on the
// offscreen platform and launches the real orvellpx from the programs' folder.

#include "common/SimulatedIphone.h"
#include "common/TestFiles.h"
#include "update/HttpTestServer.h"

#include "app/FormMain.h"
#include "app/UserInteraction.h"
#include "browser/SunScrollBox.h"
#include "export/FrmReport.h"
#include "platform/MessageDispatcher.h"
#include "platform/RegistryStore.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace lumidrop::test {

// The folder of the programs (orvellpx, orvelllumidrop, lumidrop).
inline QString binDir() {
    const QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
    return bin.isEmpty() ? QStringLiteral(LUMIDROP_TEST_BIN_DIR) : bin;
}

// Answers every dialog of the window and records what was asked and opened.
class RecordingInteraction : public UserInteraction {
public:
    struct Modal {
        QString name;       // the dialog's object name
        QString directory;  // the report's Directory
        QString summary;    // the report's line under its caption
        QString caption;    // the report's caption
    };

    QStringList messages;
    QStringList questions;
    QStringList folderRequests;  // the folder pre-selected in each picker
    QStringList addresses;       // web addresses handed to the browser
    QStringList locals;          // local documents and folders handed to the desktop
    QList<Modal> modals;

    bool answerYes = true;
    std::optional<QString> folderAnswer;  // nothing: the picker is cancelled
    // Run inside the dialog, as a user's action during it would be.
    std::function<void(const QString& text)> onMessage;
    std::function<void(QDialog& dialog)> onModal;
    std::function<void()> onChooseFolder;
    int serviceStarts = 0;
    // What the start of the iPhone service answers; nothing: it started.
    std::optional<ServiceNotStarted> serviceFailure;
    std::function<void()> onStartService;

    void message(QWidget*, const QString& text) override {
        messages << text;
        if (onMessage)
            onMessage(text);
    }
    bool question(QWidget*, const QString& text) override {
        questions << text;
        return answerYes;
    }
    std::optional<QString> chooseFolder(QWidget*, const QString&, const QString& initial) override {
        folderRequests << initial;
        if (onChooseFolder)
            onChooseFolder();
        return folderAnswer;
    }
    void openAddress(const QString& address) override { addresses << address; }
    bool openLocal(const QString& path) override {
        locals << path;
        return true;
    }
    void startDeviceService(QObject* context,
                            std::function<void(const ServiceNotStarted&)> notStarted) override {
        ++serviceStarts;
        if (onStartService)
            onStartService();
        // Said later, as the desktop's process would.
        if (serviceFailure)
            QMetaObject::invokeMethod(
                context, [notStarted, why = *serviceFailure] { notStarted(why); },
                Qt::QueuedConnection);
    }
    void runModal(QDialog& dialog) override {
        Modal modal;
        modal.name = dialog.objectName();
        if (const auto* report = qobject_cast<TFormReport*>(&dialog))
            modal.directory = report->Directory;
        if (const auto* summary = dialog.findChild<QLabel*>(QStringLiteral("LabelSummary")))
            // The whole text: one too long for its lines is cut there and whole in its hint.
            modal.summary = summary->toolTip().isEmpty() ? summary->text() : summary->toolTip();
        if (const auto* caption = dialog.findChild<QLabel*>(QStringLiteral("Label1")))
            modal.caption = caption->text();
        modals << modal;
        if (onModal)
            onModal(dialog);
    }
};

// Sets environment variables for the lifetime of the object and puts the old values back.
class ScopedEnvironment {
public:
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) {
            if (old)
                qputenv(name.c_str(), *old);
            else
                qunsetenv(name.c_str());
        }
    }
    void set(const char* name, const QString& value) {
        remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name) {
        if (saved_.count(name))
            return;
        saved_[name] =
            qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> saved_;
};

// Runs the event loop until done() holds; false after the time-out.
inline bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    return QTest::qWaitFor(done, ms);
}

// The pid in a transport socket's name (CLASS.TITLE.PID.sock).
inline qint64 socketPid(const QString& socketName) {
    const QString base = QFileInfo(socketName).fileName().chopped(5);
    return base.mid(base.lastIndexOf('.') + 1).toLongLong();
}

// Whether a process runs: it exists and is not a zombie (a connector is not our child, and a
// container's first process may not reap it).
inline bool processAlive(qint64 pid) {
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype end = stat.lastIndexOf(") ");
    return pid > 0 && end > 0 && stat.mid(end + 2, 1) != "Z";
}

// A left click on a tile of the grid, with the pointer there as a user's would be.
inline void clickTile(TSunScrollBox& box, int index) {
    const QPoint at = box.visibleRect(box.tile(index)).center();
    QCursor::setPos(box.viewport()->mapToGlobal(at));
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, at);
}

class AppWorld {
public:
    AppWorld() {
        const QString r = root.path();
        home = r + "/home";
        config = r + "/config";
        share = r + "/share";
        data = r + "/data/";
        runtime = r + "/run";
        device = r + "/device";
        for (const QString& dir : {home, config, share, data}) QDir().mkpath(dir);
        QDir().mkdir(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.set("HOME", home);
        env.set("XDG_CONFIG_HOME", config);
        env.set("XDG_DATA_HOME", share);
        env.set("LUMIDROP_DATA_DIR", data);
        env.set("LUMIDROP_RUNTIME_DIR", runtime);
        env.set("LUMIDROP_DEVICE", device);
        env.unset("LUMIDROP_SUPPORT_ROOT");
        env.unset("XDG_RUNTIME_DIR");
        // An English desktop, whatever the machine's: the window's texts are the defaults unless
        // a test chooses a language.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.unset(name);
        env.set("LANG", "C.UTF-8");
        // The maker's site is this server; it knows no page until a test gives it one.
        web.status = 404;
        env.set("LUMIDROP_WEB_BASE", web.base());
    }

    // A system without the USB stack (usbmuxd, libimobiledevice) for the support-software check.
    void withoutUsbStack() {
        const QString bareSystem = root.path() + "/bare";
        QDir().mkpath(bareSystem);
        env.set("LUMIDROP_SUPPORT_ROOT", bareSystem);
    }

    // The demo device at `device` served as a phone on a USB cable by the simulated iPhone
    // (options as simulated-iphone takes them); the connectors the window starts reach it through
    // the USB stack, never the machine's own usbmuxd.
    SimulatedIphone& usePhone(const QStringList& options = {}) {
        const QString socket = root.path() + "/usbmuxd.sock";
        phone = std::make_unique<SimulatedIphone>(device, socket, options);
        env.set("LUMIDROP_DEVICE", "usb");
        env.set("USBMUXD_SOCKET_ADDRESS", "UNIX:" + socket);
        return *phone;
    }

    // Values in the settings store, as a user's earlier run left them.
    void setting(const QString& name, const QVariant& value) {
        RegistryStore key(places().settings.storeFile);
        ASSERT_TRUE(key.open(true));
        if (value.typeId() == QMetaType::Int)
            key.writeInteger(name, value.toInt());
        else
            key.writeString(name, value.toString());
    }
    QString storedSetting(const QString& name) const {
        RegistryStore key(places().settings.storeFile);
        if (!key.open(false) || !key.valueExists(name))
            return {};
        return key.readString(name);
    }

    ~AppWorld() {
        form.reset();
        // Connectors started by hand end with the test, whatever it left behind.
        for (auto& p : connectors) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
        // So do connectors a failing test left running (they would hold the test's output open).
        for (qint64 pid : connectorPids())
            if (pid != QCoreApplication::applicationPid() && processAlive(pid))
                ::kill(pid_t(pid), SIGKILL);
        phone.reset();
    }

    // The demo device at `device` (or elsewhere), made by the command-line tool.
    void makeDevice(const QStringList& options = {}, const QString& folder = {}) {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        make.start(binDir() + "/lumidrop",
                   QStringList{"make-demo-device", folder.isEmpty() ? device : folder} + options);
        ASSERT_TRUE(make.waitForFinished(60000));
        ASSERT_EQ(make.exitCode(), 0);
    }

    MainWindowPlaces places() const {
        MainWindowPlaces p = MainWindowPlaces::fromPlatform();
        p.programFolder = programFolder;
        p.connectorIni = programFolder + "orvellpx.ini";
        p.interaction = ui;
        p.replySilenceLimit = replySilenceLimit;
        p.connectionTiming = connectionTiming;
        return p;
    }

    // Creates and shows the main window; its status texts are recorded from then on.
    TFormMain& open() {
        form = std::make_unique<TFormMain>(places());
        statuses.clear();
        QObject::connect(form.get(), &TFormMain::statusTextChanged, form.get(),
                         [this](const QString& text) {
                             statuses << text;
                             if (onStatus)
                                 onStatus(text);
                         });
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The connector starts right after the first paint.
        EXPECT_TRUE(waitFor([&] { return form->startedUp(); }));
        return *form;
    }

    // Opens the window and waits until the Camera Roll of the demo device shows.
    TFormMain& openConnected() {
        TFormMain& f = open();
        EXPECT_TRUE(waitFor([&] { return f.isDeviceConnected(); })) << "no file list";
        EXPECT_TRUE(waitFor([&] { return statuses.contains(cameraDone); })) << "no Camera Roll";
        return f;
    }

    // The transport sockets of a window class in the runtime folder.
    QStringList sockets(const QString& cls, const QString& title) const {
        return QDir(runtime).entryList({cls + "." + title + ".*.sock"}, QDir::System | QDir::Files);
    }
    QStringList connectorSockets() const {
        return sockets("lumidropconnecter", "lumidropconnecter");
    }
    QStringList mainWindowSockets() const { return sockets("TFormMain", "orvelllumidrop"); }
    QList<qint64> connectorPids() const {
        QList<qint64> pids;
        for (const QString& s : connectorSockets()) pids << socketPid(s);
        return pids;
    }

    // One more orvellpx, started by hand in the same world.
    QProcess& startConnector() {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(binDir() + "/orvellpx", {"ShellExecute"});
        EXPECT_TRUE(p->waitForStarted(30000));
        connectors.push_back(std::move(p));
        return *connectors.back();
    }

    QString cameraFolder() const { return data + "camera/"; }
    QString logText() const { return QString::fromUtf8(readFile(data + "Bpcesp.cnt")); }
    QString lastStatus() const { return form ? form->statusText() : QString(); }

    template <typename T>
    T* child(const char* name) const {
        return form->findChild<T*>(QString::fromLatin1(name));
    }

    static inline const QString connectedText = "iPhone connected, reading data...";
    static inline const QString cameraDone = "Photos in iPhone Camera.";

    QTemporaryDir root;
    QString home, config, share, data, runtime, device;
    QString programFolder = QDir(binDir()).absolutePath() + "/";
    ScopedEnvironment env;
    HttpTestServer web;
    std::shared_ptr<RecordingInteraction> ui = std::make_shared<RecordingInteraction>();
    std::unique_ptr<TFormMain> form;
    QStringList statuses;
    std::function<void(const QString&)> onStatus;
    std::vector<std::unique_ptr<QProcess>> connectors;
    std::chrono::milliseconds replySilenceLimit{15000};
    std::optional<ConnectionStatus::Timing> connectionTiming;
    std::unique_ptr<SimulatedIphone> phone;
};

// Text replies sent to the main window from a thread of their own, as a connector process sends
// them: each send waits until the window has taken it. The destructor waits for the last.
class ReplySender {
public:
    explicit ReplySender(const QStringList& texts)
        : thread_([texts] {
              const WindowHandle main = FindWindow("TFormMain", "orvelllumidrop");
              for (const QString& text : texts) SendMessage(main, reply(text));
          }) {}
    ~ReplySender() { thread_.join(); }

    static Message reply(const QString& text, std::uint64_t dwData = 0) {
        Message m;
        m.msg = WM_COPYDATA;
        m.dwData = dwData;
        m.data = text.toLocal8Bit() + '\0';
        return m;
    }

private:
    std::thread thread_;
};

// A connector window of this process on a thread of its own, speaking over the real transport:
// it sends the replies a test gives it and, when stopped with WM_DESTROY, first sends the
// replies of `onDestroy` back to the main window, then closes its window.
class FakeConnector {
public:
    FakeConnector() {
        context_.moveToThread(&thread_);
        thread_.start();
        call([this] {
            dispatcher_ = std::make_unique<MessageDispatcher>();
            window_ = dispatcher_->createWindow("lumidropconnecter", "lumidropconnecter",
                                                [this](const Message& m) { return handle(m); });
        });
    }
    ~FakeConnector() {
        call([this] { dispatcher_.reset(); });
        thread_.quit();
        thread_.wait();
    }

    // Sends text replies to "TFormMain"/"orvelllumidrop" one after the other, from the
    // connector's thread, each blocking it until the window has taken it.
    void send(const QStringList& texts) {
        QMetaObject::invokeMethod(&context_, [this, texts] { sendAll(texts); });
    }

    // What it sends back when the window stops it, before its window closes.
    QStringList onDestroy;
    std::atomic_int destroys{0};
    std::atomic_bool closed{false};

private:
    void call(const std::function<void()>& f) {
        QMetaObject::invokeMethod(&context_, f, Qt::BlockingQueuedConnection);
    }

    void sendAll(const QStringList& texts) {
        const WindowHandle main = FindWindow("TFormMain", "orvelllumidrop");
        for (const QString& text : texts) dispatcher_->sendMessage(main, ReplySender::reply(text));
    }

    std::int64_t handle(const Message& m) {
        if (m.msg != WM_DESTROY)
            return 0;
        if (destroys++ == 0) {
            sendAll(onDestroy);
            // Closed from the event loop, once this message has been answered.
            QMetaObject::invokeMethod(&context_, [this] {
                dispatcher_->destroyWindow(window_);
                closed = true;
            });
        }
        return 0;
    }

    QThread thread_;
    QObject context_;
    std::unique_ptr<MessageDispatcher> dispatcher_;
    WindowHandle window_;
};

}  // namespace lumidrop::test
