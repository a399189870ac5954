#include "connector/DeviceSession.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <gtest/gtest.h>

#include <map>

using namespace lumidrop;

namespace {

TEST(UsbMapping, LockdownResults) {
    const std::pair<int, DeviceAccess> cases[] = {
        {LOCKDOWN_E_SUCCESS, DeviceAccess::Ready},
        {LOCKDOWN_E_PASSWORD_PROTECTED, DeviceAccess::NotAuthorized},
        {LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING, DeviceAccess::NotAuthorized},
        {LOCKDOWN_E_USER_DENIED_PAIRING, DeviceAccess::NotAuthorized},
        {LOCKDOWN_E_INVALID_HOST_ID, DeviceAccess::NotAuthorized},
        {LOCKDOWN_E_INVALID_PAIR_RECORD, DeviceAccess::NotAuthorized},
        {LOCKDOWN_E_ESCROW_LOCKED, DeviceAccess::NotAuthorized},
        {LOCKDOWN_E_MUX_ERROR, DeviceAccess::Unavailable},
        {LOCKDOWN_E_RECEIVE_TIMEOUT, DeviceAccess::Unavailable},
        {LOCKDOWN_E_INVALID_SERVICE, DeviceAccess::Unavailable},
        {LOCKDOWN_E_UNKNOWN_ERROR, DeviceAccess::Unavailable},
    };
    for (const auto& [error, access] : cases) {
        SCOPED_TRACE(error);
        EXPECT_EQ(accessForLockdownError(error), access);
    }
}

TEST(UsbMapping, EventsOfUsbDevicesOnly) {
    EXPECT_EQ(kindForUsbEvent(IDEVICE_DEVICE_ADD, CONNECTION_USBMUXD), DeviceEvent::Kind::Added);
    EXPECT_EQ(kindForUsbEvent(IDEVICE_DEVICE_REMOVE, CONNECTION_USBMUXD),
              DeviceEvent::Kind::Removed);
    EXPECT_EQ(kindForUsbEvent(IDEVICE_DEVICE_PAIRED, CONNECTION_USBMUXD),
              DeviceEvent::Kind::Paired);
    EXPECT_FALSE(kindForUsbEvent(IDEVICE_DEVICE_ADD, CONNECTION_NETWORK));
    EXPECT_FALSE(kindForUsbEvent(99, CONNECTION_USBMUXD));
}

// Drives a session the way the connector does, with open() answered from a table; what is asked
// for later (a poll, the end of the settling pause) happens when the test says.
class SessionDriver {
public:
    std::map<QString, DeviceOpening> access;
    std::map<QString, QString> names;
    std::optional<bool> service;  // what the source says of its service; nothing: it has none
    QStringList replies;          // "4", "3", "9", "close", and states as "Locked A Anna"
    QStringList opened;           // the devices opened, in order
    bool pollDue = false;
    bool chooseDue = false;

    void event(DeviceEvent::Kind kind, const QString& id) { run(session.onEvent({kind, id})); }
    void poll() {
        pollDue = false;
        run(session.onPoll());
    }
    void run(DeviceSession::Step step) {
        if (step.closeSource)
            replies << "close";
        for (const SessionReply& r : step.replies) {
            if (r.kind == protocol::ReplyKind::Text) {
                replies << r.text;
                continue;
            }
            const auto report = protocol::parseStateReport(r.text);
            replies << (report ? QString("%1 %2 %3")
                                     .arg(stateName(report->state), report->serial, report->name)
                                     .trimmed()
                               : "bad " + r.text);
        }
        pollDue = pollDue || step.retryLater;
        chooseDue = chooseDue || step.chooseLater;
        if (step.checkService && service)
            run(session.onService(*service));
        if (step.open) {
            opened << *step.open;
            run(session.onOpened(*step.open, access[*step.open]));
        }
        for (const QString& id : step.nameWanted) run(session.onName(id, names[id]));
    }
    static QString stateName(protocol::ConnectionState state) {
        static const char* const names[] = {
            "Connected",   "Present",        "Gone",        "ServiceNotRunning",
            "NoPhone",     "Waiting",        "Locked",      "TrustPending",
            "TrustDenied", "PairingInvalid", "MediaRefused"};
        return names[int(state)];
    }
    DeviceSession session;
};

TEST(DeviceSessionTest, RepliesFollowTheDevices) {
    using K = DeviceEvent::Kind;
    SessionDriver d;
    d.access = {{"A", DeviceAccess::Ready}, {"B", DeviceAccess::Ready}};
    d.event(K::Added, "A");
    d.event(K::Added, "B");  // served after A leaves
    d.event(K::Removed, "X");
    d.event(K::Removed, "A");
    d.event(K::Removed, "B");
    EXPECT_EQ(d.replies, QStringList({"4", "close", "3", "4", "close", "3"}));
}

TEST(DeviceSessionTest, LockedDeviceSaysNineThenFourOnceTrusted) {
    using K = DeviceEvent::Kind;
    SessionDriver d;
    d.access = {{"A", DeviceAccess::NotAuthorized}};
    d.event(K::Added, "A");
    d.event(K::Paired, "A");  // still refused: no second notice
    d.access["A"] = DeviceAccess::Ready;
    d.event(K::Paired, "A");
    d.event(K::Removed, "A");
    EXPECT_EQ(d.replies, QStringList({"9", "4", "close", "3"}));

    SessionDriver gone;
    gone.access = {{"A", DeviceAccess::NotAuthorized}, {"U", DeviceAccess::Unavailable}};
    gone.event(K::Added, "U");  // unreachable: nothing to say
    gone.event(K::Removed, "U");
    gone.event(K::Added, "A");
    gone.event(K::Removed, "A");  // the refused device leaves: the notice is stale
    EXPECT_EQ(gone.replies, QStringList({"9", "3"}));
}

// What an application that asks for states hears: each phone's state with its name instead of
// "9"; "3" only for the served phone; a phone whose answer can change asked again, one waiting for
// its user's click not; a broken connection that cannot be made again loses the phone.
TEST(DeviceSessionTest, StatesForAnApplicationThatAsks) {
    using K = DeviceEvent::Kind;
    using S = protocol::ConnectionState;
    SessionDriver d;
    d.service = true;
    d.names = {{"B", "Ben"}};
    d.access = {{"A", DeviceOpening(S::Locked, "Anna")}, {"B", DeviceAccess::Ready}};
    d.session.expectWatch("A");
    d.run(d.session.onStart());
    d.event(K::Added, "B");  // waits for the application's preference
    EXPECT_TRUE(d.chooseDue);
    EXPECT_EQ(d.opened, QStringList());
    // The preferred phone is not there: the one that is gets served.
    d.run(d.session.onWatch("A"));
    EXPECT_EQ(d.replies, QStringList({"Present B", "Waiting B", "Connected B", "4"}));
    d.replies.clear();
    d.event(K::Added, "A");  // reported; the served one stays
    EXPECT_EQ(d.replies, QStringList({"Present A"}));
    EXPECT_EQ(d.opened, QStringList({"B"}));
    d.replies.clear();
    d.run(d.session.onServe("A"));
    EXPECT_EQ(d.replies, QStringList({"close", "3", "Present B", "Waiting A", "Locked A Anna",
                                      "Present B Ben"}));
    EXPECT_TRUE(d.pollDue);
    d.replies.clear();
    d.poll();  // still locked: nothing new
    EXPECT_EQ(d.replies, QStringList());
    d.access["A"] = DeviceOpening(S::TrustDenied, "Anna");
    d.poll();
    EXPECT_EQ(d.replies, QStringList({"TrustDenied A Anna"}));
    EXPECT_FALSE(d.pollDue);  // waits for the user's click
    d.replies.clear();
    d.event(K::Removed, "B");  // the other phone: reported, nothing else
    EXPECT_EQ(d.replies, QStringList({"Gone B Ben"}));
    d.replies.clear();
    d.access["A"] = DeviceAccess::Ready;
    d.run(d.session.onTryAgain("A"));
    EXPECT_EQ(d.replies, QStringList({"Connected A Anna", "4"}));
    d.replies.clear();

    // The connection broke and the phone no longer serves media: lost, then its state.
    d.run(d.session.onOpened("A", DeviceOpening(S::MediaRefused, "Anna", "prohibited")));
    EXPECT_EQ(d.replies, QStringList({"close", "3", "MediaRefused A Anna"}));
    EXPECT_EQ(d.replies.count("9"), 0);
    d.replies.clear();
    d.event(K::Removed, "A");
    EXPECT_EQ(d.replies, QStringList({"Gone A Anna", "NoPhone"}));

    // usbmuxd gone and back: said once, asked again meanwhile; back, its events followed afresh.
    d.replies.clear();
    d.service = false;
    d.run(d.session.onService(false));
    d.poll();
    EXPECT_EQ(d.replies, QStringList({"ServiceNotRunning"}));
    EXPECT_TRUE(d.pollDue);
    d.service = true;
    d.replies.clear();
    d.poll();
    EXPECT_EQ(d.replies, QStringList({"NoPhone"}));
}

}  // namespace
