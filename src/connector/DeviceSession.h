#pragma once

#include "connector/DeviceSource.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumidrop {

// The replies that tell the application about the device.
enum class DeviceReply { None, Reached, Gone, NotAuthorized };

// "4", "3", "9" (empty for None).
QString deviceReplyText(DeviceReply reply);

// What a lockdown result (lockdownd_error_t) means for the user: success is Ready; a locked
// device or one that has not trusted this computer is NotAuthorized; anything else Unavailable.
DeviceAccess accessForLockdownError(int lockdownError);

// The device event an idevice event (idevice_event_type, idevice_connection_type) stands for;
// nothing for devices reached over the network, which the connector leaves alone.
std::optional<DeviceEvent::Kind> kindForUsbEvent(int eventType, int connectionType);

// Follows devices coming and going and decides which one is served and what to reply. One device
// is served at a time; another that is plugged in meanwhile is served when the first one leaves.
class DeviceSession {
public:
    struct Step {
        bool closeSource = false;
        DeviceReply reply = DeviceReply::None;
        std::optional<QString> open;  // the device to open next
    };

    Step onEvent(const DeviceEvent& event);
    // After open(id) for the device a Step named: the reply to send. Reached means copy its files.
    DeviceReply onOpened(const QString& id, DeviceAccess access);

    bool isServing() const { return state_ == State::Serving; }

private:
    enum class State { Idle, Serving, Refused };
    State state_ = State::Idle;
    QString current_;
    QStringList present_;
};

}  // namespace lumidrop
