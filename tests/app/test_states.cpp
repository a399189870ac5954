// The phone's connection states as the window shows them, over the real connector and the
// simulated phone on the USB stack: each state's text and its one action, the way out of it, a
// phone slow to get ready, and several phones.
#include "AppWorld.h"

#include "app/NoticePanel.h"
#include "app/PhoneChooser.h"
#include "browser/PhotoBrowser.h"
#include "controls/Button2.h"
#include "session/ConnectionStatus.h"

#include <QListWidget>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

const QString kAnna = "00008030-000A11CE0000A001";
const QString kBen = "00008030-000B0B000000B002";
const QString kAnnasName = QString::fromUtf8("Anna\u2019s iPhone");
const QString kBensName = "Ben's iPhone";

QString caption(QWidget* widget) {
    return widget ? widget->property("Caption").toString() : QString("(missing)");
}

struct Panel {
    explicit Panel(AppWorld& world)
        : panel(world.child<TNoticePanel>("PanelInfo")),
          title(world.child<QLabel>("PanelInfoTitle")),
          ok(world.child<TButton2>("ButtonInfoOK")),
          cancel(world.child<TButton2>("ButtonInfoCancel")) {}
    bool shows(NoticeKind kind) const { return panel->isVisible() && panel->kind() == kind; }

    TNoticePanel* panel;
    QLabel* title;
    TButton2* ok;
    TButton2* cancel;
};

// Waits for the demo device's Camera Roll in the grid after the phone was reached.
bool connectedAndShown(AppWorld& world) {
    return waitFor([&] { return world.form->isDeviceConnected(); }, 60000) &&
           waitFor([&] { return world.statuses.contains(AppWorld::cameraDone); }, 60000);
}

// Each state: its text in the status line, its notice with the one action it has (or none where
// the fix is on the phone); then what the user does on the phone, and the click where the state
// needs one, ends in the phone's photos, its name in the status line and the notice gone.
TEST(ConnectionStatesWindow, EachStateItsTextItsActionAndItsWayOut) {
    struct Case {
        const char* name;
        QStringList options;
        QStringList before;  // commands to the phone before the window starts
        QString status;
        std::optional<NoticeKind> kind;  // nothing: the status line alone
        QString text;                    // the notice's text
        QString button;                  // its action's caption; empty: Close alone
        QStringList fix;                 // commands to the phone, before the click
        QStringList afterClick;          // commands to the phone after it
    };
    const QString name = kAnnasName;
    const Case cases[] = {
        {"locked",
         {"--untrusted", "--locked"},
         {},
         "Unlock your iPhone",
         NoticeKind::PhoneHint,
         name + " is locked. Unlock it with its passcode; its photos appear by themselves.",
         {},
         {"unlock", "trust"},
         {}},
        {"waiting for Trust",
         {"--untrusted"},
         {},
         "Tap Trust on your iPhone",
         NoticeKind::PhoneHint,
         name + " asks whether to trust this computer. Tap Trust on the iPhone and enter its "
                "passcode.",
         {},
         {"trust"},
         {}},
        {"trust denied",
         {"--untrusted"},
         {"deny"},
         "iPhone did not trust this computer",
         NoticeKind::TryAgain,
         name + " did not trust this computer. Click Try Again, then tap Trust on the iPhone.",
         "Try Again",
         {},
         {"trust"}},
        {"pairing forgotten by the phone",
         {},
         {"untrust"},
         "iPhone no longer knows this computer",
         NoticeKind::PairAgain,
         name + " no longer knows this computer (its pairing was reset). Click Pair Again, then "
                "tap Trust on the iPhone.",
         "Pair Again",
         {},
         {"trust"}},
        {"media service refused",
         {},
         {"refuse-media on"},
         "iPhone refused access to its photos",
         NoticeKind::TryAgain,
         name + " does not let this computer read its photos. Restart the iPhone, plug it in "
                "again and click Try Again.",
         "Try Again",
         {"refuse-media off"},
         {}},
        {"usbmuxd not running",
         {"--no-usbmuxd"},
         {},
         "iPhone service (usbmuxd) is not running",
         NoticeKind::StartService,
         "The iPhone service (usbmuxd) is not running, so no iPhone can be reached. Start it "
         "here, or in a terminal: sudo systemctl start usbmuxd",
         "Start the iPhone service",
         {},
         {"usbmuxd start"}},
        {"no phone",
         {"--unplugged"},
         {},
         "Connect your iPhone with a data cable",
         {},
         {},
         {},
         {"plug"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppWorld world;
        world.makeDevice();
        SimulatedIphone& phone =
            world.usePhone(QStringList{"--udid", kAnna, "--name", kAnnasName} + c.options);
        ASSERT_TRUE(phone.isReady());
        for (const QString& command : c.before) ASSERT_TRUE(phone.command(command));
        // The click's answer comes from the phone once the window has acted.
        world.ui->onStartService = [&] { EXPECT_TRUE(phone.command("usbmuxd start")); };
        TFormMain& form = world.open();
        Panel panel(world);

        ASSERT_TRUE(waitFor([&] { return form.statusText() == c.status; }, 60000))
            << world.lastStatus().toStdString();
        if (c.kind) {
            ASSERT_TRUE(waitFor([&] { return panel.shows(*c.kind); }));
            EXPECT_EQ(panel.title->text(), c.text);
            EXPECT_EQ(panel.ok->isVisible(), !c.button.isEmpty());
            if (!c.button.isEmpty()) {
                EXPECT_EQ(caption(panel.ok), c.button);
                // The caption fits its button, the pair on the panel.
                EXPECT_GE(panel.ok->width(),
                          QFontMetrics(panel.ok->font()).horizontalAdvance(c.button));
                EXPECT_GE(panel.ok->x(), 0);
                EXPECT_LE(panel.cancel->geometry().right(), panel.panel->width());
            }
            EXPECT_EQ(caption(panel.cancel), "Close");
        } else {
            EXPECT_FALSE(panel.panel->isVisible());
        }
        EXPECT_FALSE(form.isDeviceConnected());

        for (const QString& command : c.fix) ASSERT_TRUE(phone.command(command));
        if (!c.button.isEmpty()) {
            QTest::mouseClick(panel.ok, Qt::LeftButton);
            // The service's notice stays until the service runs (or says it did not start).
            EXPECT_EQ(panel.panel->isVisible(), c.kind == NoticeKind::StartService);
        }
        if (c.kind == NoticeKind::TryAgain || c.kind == NoticeKind::PairAgain) {
            // The question asked again, then answered.
            if (!c.afterClick.isEmpty()) {
                ASSERT_TRUE(waitFor([&] { return form.statusText() == "Tap Trust on your iPhone"; },
                                    60000));
            }
        }
        if (c.kind != NoticeKind::StartService) {
            for (const QString& command : c.afterClick) ASSERT_TRUE(phone.command(command));
        } else {
            EXPECT_EQ(world.ui->serviceStarts, 1);
        }
        ASSERT_TRUE(connectedAndShown(world));
        EXPECT_TRUE(world.statuses.contains(name + " connected, reading data..."));
        EXPECT_FALSE(panel.panel->isVisible());
        EXPECT_TRUE(world.ui->messages.isEmpty());
    }
}

// "Start the iPhone service" that cannot start it: the notice says why and the command to type,
// its button stays for another try, and the log has it.
TEST(ConnectionStatesWindow, AServiceThatDidNotStartIsSaidWithItsCommandAndTheButtonStays) {
    AppWorld world;
    world.makeDevice();
    SimulatedIphone& phone = world.usePhone({"--udid", kAnna, "--no-usbmuxd"});
    ASSERT_TRUE(phone.isReady());
    world.ui->serviceFailure =
        UserInteraction::ServiceNotStarted{"this system does not run systemd", "sudo usbmuxd"};
    world.open();
    Panel panel(world);
    ASSERT_TRUE(waitFor([&] { return panel.shows(NoticeKind::StartService); }, 60000));
    QTest::mouseClick(panel.ok, Qt::LeftButton);
    const QString said =
        "The iPhone service could not be started (this system does not run systemd). Start it in "
        "a terminal: sudo usbmuxd";
    ASSERT_TRUE(waitFor([&] { return panel.title->text() == said; }))
        << panel.title->text().toStdString();
    EXPECT_TRUE(panel.shows(NoticeKind::StartService));
    EXPECT_TRUE(panel.ok->isVisible());
    EXPECT_EQ(caption(panel.ok), "Start the iPhone service");
    EXPECT_TRUE(world.logText().contains("this system does not run systemd"));
    // Started by hand: the notice goes and the phone is read.
    world.ui->serviceFailure.reset();
    ASSERT_TRUE(phone.command("usbmuxd start"));
    ASSERT_TRUE(connectedAndShown(world));
    EXPECT_FALSE(panel.panel->isVisible());
    EXPECT_EQ(world.ui->serviceStarts, 1);
}

// A phone that usbmuxd reports but whose lockdown is not there yet: the window says it waits,
// names the state once the wait limit has passed (with what the phone answered) and still goes on
// by itself once the phone is ready.
TEST(ConnectionStatesWindow, APhoneSlowToGetReadyIsWaitedForAndNamedOnceStuck) {
    AppWorld world;
    world.makeDevice();
    world.setting("PhoneWaitLimit", 2);
    // Not ready until the test says so: the order of what the window shows is the point here.
    SimulatedIphone& phone = world.usePhone({"--slow-lockdown", "3600"});
    ASSERT_TRUE(phone.isReady());
    TFormMain& form = world.open();
    Panel panel(world);

    ASSERT_TRUE(waitFor(
        [&] { return world.statuses.contains("iPhone found, waiting for it to be ready..."); }));
    ASSERT_TRUE(waitFor([&] { return panel.shows(NoticeKind::TryAgain); }));
    EXPECT_EQ(form.statusText(), "iPhone does not answer");
    EXPECT_EQ(panel.title->text(),
              "Your iPhone has not answered for 2 seconds (its lockdown service takes no "
              "connection). Unplug it, restart it, plug it in again and click Try Again.");

    ASSERT_TRUE(phone.command("slow-lockdown 0 refuse"));
    ASSERT_TRUE(connectedAndShown(world));
    EXPECT_FALSE(panel.panel->isVisible());
}

// The same with the default limit of 90 s and a phone ready only after 40 s, past the 30 s that
// libimobiledevice waits for one answer (after which it takes each late answer for the next
// request's): connected with no click, never called stuck, never asked to pair again. Every time
// in it is scaled down alike, 1:20: the window's waits and its default limit, the connector's
// bound on a ready phone's answer (5 s), the phone's start, and libimobiledevice's wait, which the
// simulated phone stands in for by answering each request that late and wrongly.
TEST(ConnectionStatesWindow, APhoneReadyAfterFortySecondsConnectsWithTheDefaultLimit) {
    constexpr int kScale = 20;
    AppWorld world;
    world.makeDevice();
    ConnectionStatus::Timing timing;  // the default waits, and the default limit of the settings
    timing.limit = ConnectionSettings{}.waitLimit;
    ASSERT_EQ(timing.limit, std::chrono::seconds(90));
    timing.noPhone /= kScale;
    timing.waiting /= kScale;
    timing.limit /= kScale;
    world.connectionTiming = timing;
    world.env.set("LUMIDROP_TEST_LOCKDOWN_ANSWER_MS", QString::number(5000 / kScale));
    // Ready after 40 s; until then each answer comes after libimobiledevice's 30 s, out of step.
    SimulatedIphone& phone =
        world.usePhone({"--slow-lockdown",
                        QStringLiteral("%1:muddled:%2").arg(40.0 / kScale).arg(30000 / kScale)});
    ASSERT_TRUE(phone.isReady());
    TFormMain& form = world.open();
    Panel panel(world);
    // What the connector said of the phone meanwhile.
    QList<protocol::StateReport> reports;
    QObject::connect(&form.session(), &ConnectorSession::connectionStateChanged, &form,
                     [&](const protocol::StateReport& report) { reports << report; });
    ASSERT_TRUE(waitFor(
        [&] { return world.statuses.contains("iPhone found, waiting for it to be ready..."); }));
    EXPECT_TRUE(waitFor([&] { return form.isDeviceConnected(); }));
    EXPECT_TRUE(waitFor([&] { return world.statuses.contains(AppWorld::cameraDone); }));
    EXPECT_FALSE(world.statuses.contains("iPhone does not answer"));
    EXPECT_FALSE(panel.panel->isVisible());
    // A handshake failed on the wrong answers, and was read as a phone not ready yet.
    QStringList said;
    for (const protocol::StateReport& r : reports)
        said << QString::number(int(r.state)) + " " + r.detail;
    EXPECT_TRUE(said.contains("5 its lockdown service does not answer"))
        << said.join(", ").toStdString();
    EXPECT_TRUE(std::none_of(reports.begin(), reports.end(), [](const protocol::StateReport& r) {
        return protocol::isRefusalState(r.state);
    })) << said.join(", ").toStdString();
}

// Two phones: the chooser lists them by name; the choice is served and kept by serial number;
// unplugging the other changes nothing; the next start serves the chosen one without asking.
TEST(ConnectionStatesWindow, TwoPhonesTheChooserAndTheChoiceKept) {
    AppWorld world;
    world.makeDevice();
    const QString bensDevice = world.root.path() + "/ben";
    world.makeDevice({}, bensDevice);
    SimulatedIphone& phone = world.usePhone(
        {"--udid", kAnna, "--name", kAnnasName, "--also", kBen, kBensName, bensDevice});
    ASSERT_TRUE(phone.isReady());
    {
        TFormMain& form = world.open();
        TPhoneChooser* chooser = nullptr;
        ASSERT_TRUE(waitFor(
            [&] {
                chooser = form.findChild<TPhoneChooser*>("PhoneChooser");
                return chooser && chooser->isVisible() &&
                       chooser->labels() == QStringList({kAnnasName, kBensName});
            },
            60000))
            << (chooser ? chooser->labels().join("|").toStdString() : "no chooser");
        EXPECT_TRUE(world.statuses.contains("Several iPhones: choose one"));

        auto* list = chooser->findChild<QListWidget*>("PhoneList");
        list->setCurrentRow(1);
        chooser->accept();
        EXPECT_EQ(world.storedSetting("ChosenPhone"), kBen);
        ASSERT_TRUE(waitFor(
            [&] { return world.statuses.contains(kBensName + " connected, reading data..."); },
            60000));
        ASSERT_TRUE(waitFor([&] { return form.isDeviceConnected(); }));
        ASSERT_TRUE(waitFor([&] { return world.lastStatus() == AppWorld::cameraDone; }, 60000));

        // The other phone unplugged: the window hears it go, and nothing else changes.
        const qsizetype before = world.statuses.size();
        ASSERT_TRUE(phone.command("on " + kAnna + " unplug"));
        ASSERT_TRUE(waitFor([&] { return form.session().phones().size() == 1; }));
        EXPECT_TRUE(form.isDeviceConnected());
        EXPECT_EQ(world.statuses.mid(before), QStringList());
        EXPECT_GT(form.browser().box().tileCount(), 0);
        EXPECT_FALSE(chooser->isVisible());
        // Back again: the choice stands, no chooser.
        ASSERT_TRUE(phone.command("on " + kAnna + " plug"));
        ASSERT_TRUE(waitFor([&] { return form.session().phones().size() == 2; }));
        EXPECT_FALSE(chooser->isVisible());
        EXPECT_EQ(world.statuses.mid(before), QStringList());
        world.form.reset();
    }

    // The next start: both plugged in, the kept choice served first, no chooser.
    world.statuses.clear();
    TFormMain& form = world.open();
    ASSERT_TRUE(waitFor(
        [&] {
            return form.session().phones().size() == 2 &&
                   world.statuses.contains(kBensName + " connected, reading data...");
        },
        60000));
    EXPECT_EQ(world.statuses.filter("connected, reading data").size(), 1);
    EXPECT_FALSE(world.statuses.contains("Several iPhones: choose one"));
    const auto* chooser = form.findChild<TPhoneChooser*>("PhoneChooser");
    EXPECT_TRUE(!chooser || !chooser->isVisible());
}

// "Pair Again" in the window removes the record of that phone only: the other phone's pairing
// record is the same afterwards.
TEST(ConnectionStatesWindow, PairAgainLeavesTheOtherPhonesRecord) {
    AppWorld world;
    world.makeDevice();
    const QString bensDevice = world.root.path() + "/ben";
    world.makeDevice({}, bensDevice);
    world.setting("ChosenPhone", kAnna);
    SimulatedIphone& phone = world.usePhone(
        {"--udid", kAnna, "--name", kAnnasName, "--also", kBen, kBensName, bensDevice});
    ASSERT_TRUE(phone.isReady());
    ASSERT_TRUE(phone.command("on " + kAnna + " untrust"));
    const QString bensRecord = phone.query("on " + kBen + " record");
    const QString annasRecord = phone.query("on " + kAnna + " record");
    TFormMain& form = world.open();
    Panel panel(world);
    ASSERT_TRUE(waitFor([&] { return panel.shows(NoticeKind::PairAgain); }, 60000));
    EXPECT_TRUE(panel.title->text().startsWith(kAnnasName));

    QTest::mouseClick(panel.ok, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return form.statusText() == "Tap Trust on your iPhone"; }, 60000));
    EXPECT_NE(phone.query("on " + kAnna + " record"), annasRecord);
    EXPECT_EQ(phone.query("on " + kBen + " record"), bensRecord);
    ASSERT_TRUE(phone.command("on " + kAnna + " trust"));
    ASSERT_TRUE(connectedAndShown(world));
    EXPECT_EQ(phone.query("on " + kBen + " record"), bensRecord);
}

}  // namespace
