#include "connector/DeviceSession.h"

#include "devicelink/ConnectorProtocol.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

namespace lumidrop {

QString deviceReplyText(DeviceReply reply) {
    switch (reply) {
        case DeviceReply::Reached:
            return protocol::kReplyDeviceReached;
        case DeviceReply::Gone:
            return protocol::kReplyDeviceGone;
        case DeviceReply::NotAuthorized:
            return protocol::kReplyNotAuthorized;
        case DeviceReply::None:
            break;
    }
    return {};
}

DeviceAccess accessForLockdownError(int lockdownError) {
    switch (lockdownError) {
        case LOCKDOWN_E_SUCCESS:
            return DeviceAccess::Ready;
        case LOCKDOWN_E_PASSWORD_PROTECTED:
        case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
        case LOCKDOWN_E_USER_DENIED_PAIRING:
        case LOCKDOWN_E_INVALID_HOST_ID:
        case LOCKDOWN_E_MISSING_HOST_ID:
        case LOCKDOWN_E_PAIRING_FAILED:
        case LOCKDOWN_E_SSL_ERROR:
        case LOCKDOWN_E_MISSING_PAIR_RECORD:
        case LOCKDOWN_E_INVALID_PAIR_RECORD:
        case LOCKDOWN_E_ESCROW_LOCKED:
        case LOCKDOWN_E_PAIRING_PROHIBITED_OVER_THIS_CONNECTION:
            return DeviceAccess::NotAuthorized;
        default:
            return DeviceAccess::Unavailable;
    }
}

std::optional<DeviceEvent::Kind> kindForUsbEvent(int eventType, int connectionType) {
    if (connectionType != CONNECTION_USBMUXD)
        return std::nullopt;
    switch (eventType) {
        case IDEVICE_DEVICE_ADD:
            return DeviceEvent::Kind::Added;
        case IDEVICE_DEVICE_REMOVE:
            return DeviceEvent::Kind::Removed;
        case IDEVICE_DEVICE_PAIRED:
            return DeviceEvent::Kind::Paired;
        default:
            return std::nullopt;
    }
}

DeviceSession::Step DeviceSession::onEvent(const DeviceEvent& event) {
    Step step;
    switch (event.kind) {
        case DeviceEvent::Kind::Added:
            if (!present_.contains(event.id))
                present_.append(event.id);
            // A refused device plugged in again is asked again.
            if (state_ == State::Idle || (state_ == State::Refused && current_ == event.id))
                step.open = event.id;
            break;
        case DeviceEvent::Kind::Paired:
            // The user has just trusted this computer.
            if (state_ == State::Refused && current_ == event.id)
                step.open = event.id;
            break;
        case DeviceEvent::Kind::Removed:
            present_.removeAll(event.id);
            if (state_ != State::Idle && current_ == event.id) {
                step.closeSource = state_ == State::Serving;
                step.reply = DeviceReply::Gone;
                state_ = State::Idle;
                current_.clear();
                if (!present_.isEmpty())
                    step.open = present_.first();
            }
            break;
    }
    return step;
}

DeviceReply DeviceSession::onOpened(const QString& id, DeviceAccess access) {
    if (!present_.contains(id))
        return DeviceReply::None;
    const bool wasRefused = state_ == State::Refused && current_ == id;
    switch (access) {
        case DeviceAccess::Ready:
            state_ = State::Serving;
            current_ = id;
            return DeviceReply::Reached;
        case DeviceAccess::NotAuthorized:
            state_ = State::Refused;
            current_ = id;
            return wasRefused ? DeviceReply::None : DeviceReply::NotAuthorized;
        case DeviceAccess::Unavailable:
            if (!wasRefused) {
                state_ = State::Idle;
                current_.clear();
            }
            return DeviceReply::None;
    }
    return DeviceReply::None;
}

}  // namespace lumidrop
