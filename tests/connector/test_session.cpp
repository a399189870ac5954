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

// Drives a session the way the connector does, with open() answered from a table.
class SessionDriver {
public:
    std::map<QString, DeviceAccess> access;
    QStringList replies;  // "4", "3", "9", "close"

    void event(DeviceEvent::Kind kind, const QString& id) {
        auto step = session.onEvent({kind, id});
        if (step.closeSource)
            replies << "close";
        if (step.reply != DeviceReply::None)
            replies << deviceReplyText(step.reply);
        if (step.open) {
            const DeviceReply r = session.onOpened(*step.open, access[*step.open]);
            if (r != DeviceReply::None)
                replies << deviceReplyText(r);
        }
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

}  // namespace
