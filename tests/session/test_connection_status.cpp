// What the window shows for the phone's connection, decided without a window: the status line,
// the notice with its one action, the waits, and the chooser of several phones.
#include "common/EventLoop.h"
#include "session/ConnectionStatus.h"
#include "shell/LanguageText.h"

#include <gtest/gtest.h>

#include <optional>

using namespace lumidrop;
using namespace lumidrop::test;
using protocol::ConnectionState;
using protocol::StateReport;
using Action = ConnectionNotice::Action;

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("|")).toStdString() << ']';
}

namespace {

// Records what the status tells the window.
struct Recorder {
    explicit Recorder(ConnectionStatus& status) {
        QObject::connect(&status, &ConnectionStatus::statusText,
                         [this](const QString& text) { statuses << text; });
        QObject::connect(&status, &ConnectionStatus::noticeShown,
                         [this](const ConnectionNotice& n) { notice = n; });
        QObject::connect(&status, &ConnectionStatus::noticeHidden, [this] { notice.reset(); });
        QObject::connect(&status, &ConnectionStatus::chooserWanted,
                         [this](const QList<StateReport>& phones, const QString& served) {
                             chooser = phones.size();
                             chooserServed = served;
                         });
        QObject::connect(&status, &ConnectionStatus::chooserOver, [this] { chooser = 0; });
        QObject::connect(&status, &ConnectionStatus::serveWanted,
                         [this](const QString& serial) { served << serial; });
    }
    QStringList statuses;
    std::optional<ConnectionNotice> notice;
    int chooser = 0;
    QString chooserServed;
    QStringList served;
};

ConnectionStatus::Timing quick() {
    ConnectionStatus::Timing timing;
    timing.noPhone = std::chrono::milliseconds(40);
    timing.waiting = std::chrono::milliseconds(20);
    timing.limit = std::chrono::seconds(1);
    return timing;
}

// Each state of the served phone: its status line, and its notice with the one action it has.
TEST(ConnectionStatus, EachStateItsTextAndItsAction) {
    ensureApplication();
    const LanguageTable texts;  // the built-in English texts
    struct Case {
        ConnectionState state;
        QString status;
        std::optional<Action> action;  // nothing: no notice
        QString text;
        QString button;
    };
    const QString anna = "Anna's iPhone";
    const Case cases[] = {
        {ConnectionState::ServiceNotRunning, "iPhone service (usbmuxd) is not running",
         Action::StartService,
         "The iPhone service (usbmuxd) is not running, so no iPhone can be reached. Start it "
         "here, or in a terminal: sudo systemctl start usbmuxd",
         "Start the iPhone service"},
        {ConnectionState::Locked, "Unlock your iPhone", Action::None,
         anna + " is locked. Unlock it with its passcode; its photos appear by themselves.", ""},
        {ConnectionState::TrustPending, "Tap Trust on your iPhone", Action::None,
         anna + " asks whether to trust this computer. Tap Trust on the iPhone and enter its "
                "passcode.",
         ""},
        {ConnectionState::TrustDenied, "iPhone did not trust this computer", Action::TryAgain,
         anna + " did not trust this computer. Click Try Again, then tap Trust on the iPhone.",
         "Try Again"},
        {ConnectionState::PairingInvalid, "iPhone no longer knows this computer", Action::PairAgain,
         anna + " no longer knows this computer (its pairing was reset). Click Pair Again, then "
                "tap Trust on the iPhone.",
         "Pair Again"},
        {ConnectionState::MediaRefused, "iPhone refused access to its photos", Action::TryAgain,
         anna + " does not let this computer read its photos. Restart the iPhone, plug it in "
                "again and click Try Again.",
         "Try Again"},
        {ConnectionState::Connected, "", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.state));
        ConnectionStatus status(texts, quick());
        Recorder seen(status);
        const bool global = c.state == ConnectionState::ServiceNotRunning;
        status.onState({c.state, global ? "" : "A", "", global ? "" : anna});
        EXPECT_EQ(seen.statuses, c.status.isEmpty() ? QStringList() : QStringList{c.status});
        ASSERT_EQ(seen.notice.has_value(), c.action.has_value());
        if (!c.action)
            continue;
        EXPECT_EQ(seen.notice->action, *c.action);
        EXPECT_EQ(seen.notice->text, c.text);
        EXPECT_EQ(seen.notice->button, c.button);
        EXPECT_EQ(seen.notice->serial, global ? "" : "A");
        // The phone reached: the notice goes.
        status.onState({ConnectionState::Connected, "A", "", anna});
        EXPECT_FALSE(seen.notice);
    }
}

// What only flashes by is not shown: no phone for a moment, a phone ready within a second. What
// lasts is: the cable asked for, the wait said, and past the limit the state named with what the
// phone answered; a Try Again begins the wait anew.
TEST(ConnectionStatus, WaitsAndTheLimit) {
    ensureApplication();
    const LanguageTable texts;
    ConnectionStatus status(texts, quick());
    Recorder seen(status);

    status.onState({ConnectionState::NoPhone, "", "", ""});
    status.onState({ConnectionState::Waiting, "A", "", ""});
    status.onState({ConnectionState::Connected, "A", "", ""});
    pumpFor(150);
    EXPECT_EQ(seen.statuses, QStringList());

    status.onState({ConnectionState::Gone, "A", "", ""});
    status.onState({ConnectionState::NoPhone, "", "", ""});
    ASSERT_TRUE(pumpUntil([&] { return !seen.statuses.isEmpty(); }));
    EXPECT_EQ(seen.statuses, QStringList{"Connect your iPhone with a data cable"});

    seen.statuses.clear();
    status.onState({ConnectionState::Waiting, "A", "", ""});
    ASSERT_TRUE(pumpUntil([&] { return !seen.statuses.isEmpty(); }));
    EXPECT_EQ(seen.statuses, QStringList{"iPhone found, waiting for it to be ready..."});
    // A later answer of the same wait does not restart it.
    status.onState({ConnectionState::Waiting, "A", "its lockdown service takes no connection", ""});
    ASSERT_TRUE(pumpUntil([&] { return seen.notice.has_value(); }));
    EXPECT_EQ(seen.statuses.last(), "iPhone does not answer");
    EXPECT_EQ(seen.notice->action, Action::TryAgain);
    EXPECT_EQ(seen.notice->serial, "A");
    EXPECT_EQ(seen.notice->text,
              "Your iPhone has not answered for 1 seconds (its lockdown service takes no "
              "connection). Unplug it, restart it, plug it in again and click Try Again.");

    // Try Again: the wait begins anew, and the notice comes again only past the limit.
    seen.notice.reset();
    seen.statuses.clear();
    status.restartWait();
    ASSERT_TRUE(pumpUntil([&] { return seen.notice.has_value(); }));
    EXPECT_EQ(seen.statuses.last(), "iPhone does not answer");
    status.onState({ConnectionState::Connected, "A", "", "Anna's iPhone"});
    EXPECT_FALSE(seen.notice);
}

// Several phones: the chooser once for a set of phones, brought up to date afterwards; a phone
// chosen earlier is served instead (not while a copy runs); the status line names the phone.
TEST(ConnectionStatus, SeveralPhonesAndTheChoice) {
    ensureApplication();
    const LanguageTable texts;
    ConnectionStatus status(texts, quick());
    Recorder seen(status);
    const StateReport annaServed{ConnectionState::Connected, "A", "", "Anna's iPhone"};
    const StateReport ben{ConnectionState::Present, "B", "", "Ben's iPhone"};

    status.onPhones({annaServed});
    EXPECT_EQ(seen.chooser, 0);
    EXPECT_EQ(status.reachedText(), "Anna's iPhone connected, reading data...");
    status.onPhones({annaServed, ben});
    EXPECT_EQ(seen.chooser, 2);
    EXPECT_EQ(seen.chooserServed, "A");
    EXPECT_EQ(seen.statuses, QStringList{"Several iPhones: choose one"});
    seen.chooser = -1;
    status.onPhones({annaServed, ben});  // the same phones: not offered again
    EXPECT_EQ(seen.chooser, -1);

    status.choose("B");
    EXPECT_EQ(seen.served, QStringList{"B"});
    EXPECT_EQ(status.chosenPhone(), "B");
    status.onPhones({ben});
    EXPECT_EQ(seen.chooser, 0);

    // Later: the chosen phone comes while another is served.
    seen.served.clear();
    bool copying = true;
    status.setBusy([&] { return copying; });
    status.onPhones({annaServed, ben});
    EXPECT_EQ(seen.served, QStringList());  // not in the middle of a copy
    copying = false;
    status.onPhones({annaServed, ben});
    EXPECT_EQ(seen.served, QStringList{"B"});
    status.onPhones({annaServed, ben});
    EXPECT_EQ(seen.served, QStringList{"B"});  // asked once

    // A name too long for the status line is shortened; none at all gives the plain text.
    status.onPhones({{ConnectionState::Connected, "C", "", QString(60, QChar('x'))}});
    EXPECT_EQ(status.reachedText().size(), 46);
    EXPECT_TRUE(status.reachedText().endsWith(" connected, reading data..."));
    status.onPhones({{ConnectionState::Connected, "C", "", ""}});
    EXPECT_EQ(status.reachedText(), "iPhone connected, reading data...");
}

}  // namespace
