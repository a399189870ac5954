// The connection states of the usb source, as an application that asks for them hears them: the
// real connector against the simulated phone (usbmuxd, lockdown with TLS, AFC), each state with its
// own code and the phone's name, and the way out of it.
#include "ConnectorProcess.h"
#include "DeviceFixture.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumidrop;
using namespace lumidrop::test;
using protocol::Command;
using protocol::ConnectionState;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

const QString kAnna = "00008030-000A11CE0000A001";
const QString kBen = "00008030-000B0B000000B002";
const QString kAnnasName = QString::fromUtf8("Anna\u2019s iPhone");
const QString kBensName = "Ben's iPhone";

QString stateName(ConnectionState state) {
    static const char* const names[] = {
        "Connected", "Present",      "Gone",        "ServiceNotRunning", "NoPhone",     "Waiting",
        "Locked",    "TrustPending", "TrustDenied", "PairingInvalid",    "MediaRefused"};
    return names[int(state)];
}

// The states heard for one phone, each once in a row ("Waiting", "Locked", ...); "Present"
// (plugged in, not served yet) only tells when the application asked.
QStringList statesOf(const ConnectorHarness& app, const QString& serial) {
    QStringList seen;
    for (const protocol::StateReport& r : app.states())
        if (r.serial == serial && r.state != ConnectionState::Present &&
            (seen.isEmpty() || seen.last() != stateName(r.state)))
            seen << stateName(r.state);
    return seen;
}

// A connector for an application that reads states, preferring a phone, as the application
// starts it.
QProcess& startWatched(ConnectorHarness& app, const QString& preferred = {}) {
    app.environment.insert(protocol::kWatchStatesEnvironment, preferred);
    QProcess& connector = app.start();
    app.control(Command::WatchStates, preferred);
    return connector;
}

// Anna's phone and Ben's, both plugged in, each with a small device of its own (Ben's in "ben").
SimulatedIphone& useTwoPhones(ConnectorHarness& app) {
    writeSmallDevice(app.deviceFolder);
    const QString bensFolder = app.work.path() + "/ben";
    writeSmallDevice(bensFolder);
    return app.usePhone(
        {"--udid", kAnna, "--name", kAnnasName, "--also", kBen, kBensName, bensFolder});
}

// Each state of a phone that does not let this computer in, or is not ready: its code with the
// phone's name, no "9" for an application that reads states, nothing copied; then what the user
// does on the phone (and the one click where the state needs one) ends in "connected" and the
// file list.
TEST(ConnectionStates, EachStateItsCodeAndItsWayOut) {
    struct Case {
        const char* name;
        QStringList options;
        QStringList before;            // commands to the phone before the connector starts
        ConnectionState state;         // what the connector reports
        bool named;                    // the phone could tell its name in that state
        QStringList fix;               // what the user does on the phone (commands to it)
        std::optional<Command> click;  // the window's action, when the state needs one
        QStringList after;             // the states that follow, up to "Connected"
    };
    const Case cases[] = {
        {"locked",
         {"--untrusted", "--locked"},
         {},
         ConnectionState::Locked,
         true,
         {"unlock"},
         {},
         {"Waiting", "Locked", "TrustPending"}},
        {"waiting for Trust",
         {"--untrusted"},
         {},
         ConnectionState::TrustPending,
         true,
         {"trust"},
         {},
         {"Waiting", "TrustPending"}},
        {"trust denied",
         {"--untrusted"},
         {"deny"},
         ConnectionState::TrustDenied,
         true,
         {},
         Command::TryAgain,
         {"Waiting", "TrustDenied", "TrustPending"}},
        {"pairing forgotten by the phone",
         {},
         {"untrust"},
         ConnectionState::PairingInvalid,
         true,
         {},
         Command::PairAgain,
         {"Waiting", "PairingInvalid", "TrustPending"}},
        {"media service refused",
         {},
         {"refuse-media on"},
         ConnectionState::MediaRefused,
         true,
         {"refuse-media off"},
         Command::TryAgain,
         {"Waiting", "MediaRefused"}},
        {"slow to start, refusing",
         {"--slow-lockdown", "3"},
         {},
         ConnectionState::Waiting,
         false,
         {},
         {},
         {"Waiting"}},
        {"slow to start, silent",
         {"--slow-lockdown", "3:silent"},
         {},
         ConnectionState::Waiting,
         false,
         {},
         {},
         {"Waiting"}},
        {"no phone",
         {"--unplugged"},
         {},
         ConnectionState::NoPhone,
         false,
         {"plug"},
         {},
         {"Waiting"}},
        {"usbmuxd not running",
         {"--no-usbmuxd"},
         {},
         ConnectionState::ServiceNotRunning,
         false,
         {"usbmuxd start"},
         {},
         {"Waiting"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectorHarness app;
        writeSmallDevice(app.deviceFolder);
        SimulatedIphone& phone =
            app.usePhone(QStringList{"--udid", kAnna, "--name", kAnnasName} + c.options);
        ASSERT_TRUE(phone.isReady());
        for (const QString& command : c.before) ASSERT_TRUE(phone.command(command));
        QProcess& connector = startWatched(app);

        const bool global =
            c.state == ConnectionState::NoPhone || c.state == ConnectionState::ServiceNotRunning;
        const QString serial = global ? QString() : kAnna;
        ASSERT_TRUE(app.waitForState(c.state, serial));
        if (c.named) {
            EXPECT_EQ(app.lastState(serial)->name, kAnnasName);
        }
        // What the phone answered, for the window to name (said after a try that failed).
        if (c.state == ConnectionState::MediaRefused || c.options.contains("3")) {
            EXPECT_TRUE(app.waitUntil([&] { return !app.lastState(serial)->detail.isEmpty(); }));
        }
        if (c.state != ConnectionState::Waiting) {
            // A state that waits for the user stays as it is: no file list, nothing copied.
            app.waitUntil([] { return false; }, 300);
            EXPECT_TRUE(app.lastFileList().isEmpty());
            EXPECT_FALSE(QFileInfo::exists(app.dataFolder + "Pdbp.ant"));
        }

        for (const QString& command : c.fix) ASSERT_TRUE(phone.command(command));
        if (c.click) {
            // The click's answer on the phone: the question asked again, then answered.
            app.control(*c.click, kAnna);
            if (*c.click != Command::TryAgain || c.state == ConnectionState::TrustDenied) {
                ASSERT_TRUE(app.waitForState(ConnectionState::TrustPending, kAnna));
                ASSERT_TRUE(phone.command("trust"));
            }
        }
        if (c.state == ConnectionState::Locked) {
            // Unlocked, the phone asks whether to trust this computer; the user taps Trust.
            ASSERT_TRUE(app.waitForState(ConnectionState::TrustPending, kAnna));
            ASSERT_TRUE(phone.command("trust"));
        }
        ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
        EXPECT_EQ(app.lastFileList(), "filelist1#8#3#4#");
        EXPECT_EQ(app.lastState(kAnna)->state, ConnectionState::Connected);
        EXPECT_EQ(app.lastState(kAnna)->name, kAnnasName);
        EXPECT_EQ(statesOf(app, kAnna), QStringList(c.after) << "Connected");
        EXPECT_EQ(app.count("9"), 0);
        EXPECT_EQ(app.count("4"), 1);
        EXPECT_EQ(readFile(app.dataFolder + "Pdbp.ant"),
                  readFile(app.deviceFolder + "/Photos/Photo Database"));

        app.destroy(app.connectorWindow());
        EXPECT_TRUE(app.endsCleanly(connector));
    }
}

// usbmuxd ends while a phone is served: the phone is gone, then the service is reported not
// running; started again, the phone is served again without anything asked.
TEST(ConnectionStates, UsbmuxdEndingAndComingBack) {
    ConnectorHarness app;
    writeSmallDevice(app.deviceFolder);
    SimulatedIphone& phone = app.usePhone({"--udid", kAnna});
    ASSERT_TRUE(phone.isReady());
    QProcess& connector = startWatched(app);
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));

    app.replies.clear();
    ASSERT_TRUE(phone.command("usbmuxd stop"));
    ASSERT_TRUE(app.waitForState(ConnectionState::ServiceNotRunning, ""));
    EXPECT_EQ(app.count("3"), 1);
    EXPECT_EQ(app.lastState(kAnna)->state, ConnectionState::Gone);

    ASSERT_TRUE(phone.command("usbmuxd start"));
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.lastState(kAnna)->state, ConnectionState::Connected);

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

// Two phones: both reported with their names; the preferred one served, the other only present
// (and its unplugging changes nothing); the application's choice switches, losing the first.
TEST(ConnectionStates, TwoPhonesTheChosenOneServed) {
    ConnectorHarness app;
    SimulatedIphone& phone = useTwoPhones(app);
    writeFile(app.work.path() + "/ben/Photos/Photo Database", patternBytes(1700, 42));
    ASSERT_TRUE(phone.isReady());
    QProcess& connector = startWatched(app, kBen);

    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(readFile(app.dataFolder + "Pdbp.ant"), patternBytes(1700, 42));
    EXPECT_EQ(app.lastState(kBen)->state, ConnectionState::Connected);
    EXPECT_EQ(app.lastState(kBen)->name, kBensName);
    ASSERT_TRUE(app.waitUntil([&] { return app.lastState(kAnna)->name == kAnnasName; }));
    EXPECT_EQ(app.lastState(kAnna)->state, ConnectionState::Present);
    EXPECT_EQ(app.count("4"), 1);

    // The other phone unplugged and plugged in again: reported, nothing else.
    app.replies.clear();
    ASSERT_TRUE(phone.command("on " + kAnna + " unplug"));
    ASSERT_TRUE(app.waitForState(ConnectionState::Gone, kAnna));
    ASSERT_TRUE(phone.command("on " + kAnna + " plug"));
    ASSERT_TRUE(app.waitForState(ConnectionState::Present, kAnna));
    app.waitUntil([] { return false; }, 300);
    EXPECT_EQ(app.count("3"), 0);
    EXPECT_EQ(app.count("4"), 0);
    EXPECT_TRUE(app.lastFileList().isEmpty());
    EXPECT_FALSE(app.lastState(kBen));

    // The user chooses Anna's: Ben's is lost, Anna's served.
    app.control(Command::ServeDevice, kAnna);
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.count("3"), 1);
    EXPECT_EQ(app.lastState(kBen)->state, ConnectionState::Present);
    EXPECT_EQ(app.lastState(kAnna)->state, ConnectionState::Connected);
    EXPECT_EQ(readFile(app.dataFolder + "Pdbp.ant"), patternBytes(1500, 3));

    // The served one leaves: the other is served.
    app.replies.clear();
    ASSERT_TRUE(phone.command("on " + kAnna + " unplug"));
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.replies.front().text, QString("3"));
    EXPECT_EQ(app.lastState(kBen)->state, ConnectionState::Connected);

    // A request still meant for Anna's phone is refused: Ben's file of the same name is never
    // written under it. The same request for Ben's is served.
    const QString out = app.work.path() + "/out/";
    QDir().mkpath(out);
    for (const QString& serial : {kAnna, kBen}) {
        SCOPED_TRACE(serial.toStdString());
        protocol::Request bound{protocol::Command::CopyFile, "Photos/Photo Database", out + serial,
                                serial == kAnna ? 91u : 92u};
        bound.phone = serial;
        const int done = app.count("2");
        app.dispatcher->sendMessage(app.connectorWindow(), protocol::requestMessage(bound));
        ASSERT_TRUE(app.waitForText("2", done + 1));
        const auto refusal = std::find_if(app.replies.begin(), app.replies.end(), [&](auto& r) {
            return r.kind == std::uint64_t(protocol::ReplyKind::Refused) &&
                   r.request == bound.number;
        });
        EXPECT_EQ(refusal != app.replies.end(), serial == kAnna);
        EXPECT_EQ(QFileInfo::exists(out + serial), serial == kBen);
        if (refusal != app.replies.end()) {
            EXPECT_EQ(refusal->text, protocol::refusalText(kAnna, kBen));
        }
    }

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

// The served phone unplugged, and at once a copy still meant for it: refused with the reason that
// no phone (or the other one) is served, never that the phone that has just gone still is.
TEST(ConnectionStates, ACopyForThePhoneJustUnpluggedIsRefusedWithATrueReason) {
    ConnectorHarness app;
    SimulatedIphone& phone = useTwoPhones(app);
    ASSERT_TRUE(phone.isReady());
    QProcess& connector = startWatched(app, kAnna);
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    const QString out = app.work.path() + "/out/";
    QDir().mkpath(out);

    ASSERT_TRUE(phone.command("on " + kAnna + " unplug"));
    protocol::Request bound{protocol::Command::CopyFile, "Photos/Photo Database", out + "copy",
                            93u};
    bound.phone = kAnna;
    const int done = app.count("2");
    app.dispatcher->sendMessage(app.connectorWindow(), protocol::requestMessage(bound));
    ASSERT_TRUE(app.waitForText("2", done + 1));
    EXPECT_FALSE(QFileInfo::exists(out + "copy"));
    for (const auto& r : app.replies) {
        if (r.kind == std::uint64_t(protocol::ReplyKind::Refused) && r.request == bound.number) {
            EXPECT_NE(r.text, protocol::refusalText(kAnna, kAnna));
        }
    }

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

// "Pair Again" removes this computer's record of that phone only: the other phone's record is
// the same afterwards, the phone's own is made anew once the user taps Trust.
TEST(ConnectionStates, PairAgainForgetsOnlyThatPhonesRecord) {
    ConnectorHarness app;
    SimulatedIphone& phone = useTwoPhones(app);
    ASSERT_TRUE(phone.isReady());
    ASSERT_TRUE(phone.command("on " + kAnna + " untrust"));
    const QString annasRecord = phone.query("on " + kAnna + " record");
    const QString bensRecord = phone.query("on " + kBen + " record");
    ASSERT_NE(annasRecord, "none");
    ASSERT_NE(bensRecord, "none");
    QProcess& connector = startWatched(app, kAnna);
    ASSERT_TRUE(app.waitForState(ConnectionState::PairingInvalid, kAnna));

    // Pair Again for Ben's phone, which is not the one refused, does nothing.
    app.control(Command::PairAgain, kBen);
    app.control(Command::PairAgain, kAnna);
    ASSERT_TRUE(app.waitForState(ConnectionState::TrustPending, kAnna));
    EXPECT_EQ(phone.query("on " + kBen + " record"), bensRecord);
    EXPECT_NE(phone.query("on " + kAnna + " record"), annasRecord);

    ASSERT_TRUE(phone.command("on " + kAnna + " trust"));
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.lastState(kAnna)->state, ConnectionState::Connected);
    EXPECT_EQ(phone.query("on " + kBen + " record"), bensRecord);

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

// The media service's connection cut while the phone stays plugged in: the connector connects
// once more by itself and the request in flight arrives whole; when the phone then refuses the
// media service, the request fails, the phone counts as lost and its state is reported; Try
// Again once it serves media again brings its files back.
TEST(ConnectionStates, ABrokenMediaConnectionIsMadeAgainOnce) {
    constexpr qsizetype kSize = (2 << 20) + 12345;
    ConnectorHarness app;
    writeSmallDevice(app.deviceFolder);
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0003.MOV", patternBytes(kSize, 3));
    SimulatedIphone& phone = app.usePhone({"--udid", kAnna, "--name", kAnnasName});
    ASSERT_TRUE(phone.isReady());
    QProcess& connector = startWatched(app);
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    const QString out = app.work.path() + "/out/";
    QDir().mkpath(out);

    // Cut now, and cut in the middle of the file.
    for (const QString& cut : {QString("break-media"), QString("break-media-after 1500000")}) {
        SCOPED_TRACE(cut.toStdString());
        QFile::remove(out + "IMG_0003.MOV");
        ASSERT_TRUE(phone.command(cut));
        app.replies.clear();
        app.request(6, "DCIM/100APPLE/IMG_0003.MOV", out + "IMG_0003.MOV");
        ASSERT_TRUE(app.waitForText("2"));
        EXPECT_TRUE(readFile(out + "IMG_0003.MOV") == patternBytes(kSize, 3));
        EXPECT_EQ(app.count("3"), 0);
        EXPECT_TRUE(app.states().isEmpty());
    }

    // Cut while the phone refuses to start its media service again.
    QFile::remove(out + "IMG_0003.MOV");
    ASSERT_TRUE(phone.command("refuse-media on"));
    ASSERT_TRUE(phone.command("break-media"));
    app.replies.clear();
    app.request(6, "DCIM/100APPLE/IMG_0003.MOV", out + "IMG_0003.MOV");
    ASSERT_TRUE(app.waitForState(ConnectionState::MediaRefused, kAnna));
    ASSERT_FALSE(app.replies.empty());
    EXPECT_EQ(app.replies.front().text, QString("2"));
    EXPECT_EQ(app.count("3"), 1);
    EXPECT_FALSE(QFileInfo::exists(out + "IMG_0003.MOV"));

    ASSERT_TRUE(phone.command("refuse-media off"));
    app.control(Command::TryAgain, kAnna);
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.lastState(kAnna)->state, ConnectionState::Connected);

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

// An application that does not read states hears what it always heard: "9" once for a phone
// that refuses this computer, and no state replies at all.
TEST(ConnectionStates, AnOlderApplicationHearsNoStates) {
    ConnectorHarness app;
    writeSmallDevice(app.deviceFolder);
    SimulatedIphone& phone = app.usePhone({"--untrusted", "--locked"});
    ASSERT_TRUE(phone.isReady());
    QProcess& connector = app.start();
    ASSERT_TRUE(app.waitForText("9"));
    ASSERT_TRUE(phone.command("unlock"));  // now asking for Trust: asked every second
    app.waitUntil([] { return false; }, 2500);
    ASSERT_TRUE(phone.command("trust"));
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.count("9"), 1);
    EXPECT_TRUE(app.states().isEmpty());

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

}  // namespace
