/*
 * Translates libimobiledevice lockdown results and USB events into connection states, short texts
 * and device events, and runs DeviceSession, the state machine deciding which phone is served and
 * what the application hears. Each on… handler changes the session's fields and returns a Step of
 * actions for the caller, who feeds the outcomes back in: a Step's open leads to onOpened,
 * retryLater to onPoll, chooseLater to onChoose, checkService to onService and nameWanted to
 * onName. devices_ keeps present phones in arrival order and served_ names at most one of them.
 * announced_ records whether "4" or "9" was said, so "3" follows only then; watching_ decides
 * whether state reports are added at all.
 */
#include "connector/DeviceSession.h"

#include "devicelink/ConnectorProtocol.h"

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <algorithm>

namespace lumidrop {

using protocol::ConnectionState;

// None falls out of the switch and gives an empty string.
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

// Coarser than stateForLockdownError: LOCKDOWN_E_INVALID_CONF is Unavailable here, yet
// PairingInvalid there.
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

ConnectionState stateForLockdownError(int lockdownError) {
    switch (lockdownError) {
        case LOCKDOWN_E_SUCCESS:
            return ConnectionState::Connected;
        case LOCKDOWN_E_PASSWORD_PROTECTED:
        case LOCKDOWN_E_ESCROW_LOCKED:  // restarted and not unlocked since
            return ConnectionState::Locked;
        case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
            return ConnectionState::TrustPending;
        case LOCKDOWN_E_USER_DENIED_PAIRING:
        case LOCKDOWN_E_PAIRING_FAILED:
        case LOCKDOWN_E_PAIRING_PROHIBITED_OVER_THIS_CONNECTION:
            return ConnectionState::TrustDenied;
        // The phone refuses the session this computer's record opens (it forgot the pairing,
        // was reset or restored), or the record itself is unusable: pairing again mends both.
        case LOCKDOWN_E_INVALID_HOST_ID:
        case LOCKDOWN_E_MISSING_HOST_ID:
        case LOCKDOWN_E_SSL_ERROR:
        case LOCKDOWN_E_MISSING_PAIR_RECORD:
        case LOCKDOWN_E_INVALID_PAIR_RECORD:
        case LOCKDOWN_E_INVALID_CONF:
            return ConnectionState::PairingInvalid;
        default:
            // No connection to lockdown, no answer in time, an answer that makes no sense: a
            // phone that is still starting.
            return ConnectionState::Waiting;
    }
}

// Only a mux error or a receive timeout counts as passing (Waiting); every other refusal, pairing
// errors included, becomes MediaRefused.
ConnectionState stateForServiceError(int lockdownError) {
    switch (lockdownError) {
        case LOCKDOWN_E_SUCCESS:
            return ConnectionState::Connected;
        case LOCKDOWN_E_PASSWORD_PROTECTED:
        case LOCKDOWN_E_ESCROW_LOCKED:
            return ConnectionState::Locked;
        case LOCKDOWN_E_MUX_ERROR:
        case LOCKDOWN_E_RECEIVE_TIMEOUT:
            return ConnectionState::Waiting;
        default:
            return ConnectionState::MediaRefused;
    }
}

// Codes without words of their own show their number, so a result of -99 reads "lockdown error
// -99".
QString lockdownErrorText(int lockdownError) {
    switch (lockdownError) {
        case LOCKDOWN_E_SUCCESS:
            return QStringLiteral("ready");
        case LOCKDOWN_E_MUX_ERROR:
            return QStringLiteral("its lockdown service takes no connection");
        case LOCKDOWN_E_RECEIVE_TIMEOUT:
            return QStringLiteral("its lockdown service does not answer");
        case LOCKDOWN_E_PASSWORD_PROTECTED:
            return QStringLiteral("locked with a passcode");
        case LOCKDOWN_E_ESCROW_LOCKED:
            return QStringLiteral("not unlocked since it was restarted");
        case LOCKDOWN_E_PAIRING_DIALOG_RESPONSE_PENDING:
            return QStringLiteral("waiting for Trust");
        case LOCKDOWN_E_USER_DENIED_PAIRING:
            return QStringLiteral("trust denied");
        case LOCKDOWN_E_INVALID_HOST_ID:
            return QStringLiteral("invalid host id");
        case LOCKDOWN_E_SSL_ERROR:
            return QStringLiteral("secure session refused");
        case LOCKDOWN_E_SERVICE_PROHIBITED:
            return QStringLiteral("media service prohibited");
        case LOCKDOWN_E_INVALID_SERVICE:
            return QStringLiteral("media service unknown");
        default:
            return QStringLiteral("lockdown error %1").arg(lockdownError);
    }
}

std::optional<DeviceEvent::Kind> kindForUsbEvent(int eventType, int connectionType) {
    // Network connections are dropped before the event type is looked at.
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

// A linear search; the pointer points into devices_ and must not be used after an append or
// removal, which may move or drop the element.
DeviceSession::Known* DeviceSession::find(const QString& id) {
    for (Known& device : devices_)
        if (device.id == id)
            return &device;
    return nullptr;
}

const DeviceSession::Known* DeviceSession::find(const QString& id) const {
    for (const Known& device : devices_)
        if (device.id == id)
            return &device;
    return nullptr;
}

// A served phone still being opened, or gone from devices_, does not count as serving.
bool DeviceSession::isServing() const {
    const Known* device = find(served_);
    return device && device->state == ConnectionState::Connected;
}

std::optional<ConnectionState> DeviceSession::stateOf(const QString& id) const {
    if (const Known* device = find(id))
        return device->state;
    return std::nullopt;
}

void DeviceSession::report(Step& step, const Known& device) const {
    // Only a watching application gets state reports; the others hear the text replies alone.
    if (watching_)
        step.replies.append(
            {protocol::ReplyKind::ConnectionState,
             protocol::stateReportText({device.state, device.id, device.detail, device.name})});
}

void DeviceSession::reportGlobal(Step& step, ConnectionState state) const {
    if (watching_)
        step.replies.append(
            {protocol::ReplyKind::ConnectionState, protocol::stateReportText({state, {}, {}, {}})});
}

void DeviceSession::reply(Step& step, DeviceReply reply) const {
    step.replies.append({protocol::ReplyKind::Text, deviceReplyText(reply)});
}

void DeviceSession::choose(Step& step) {
    // Cleared first so that a later onWatch or onChoose does not choose a second time; the
    // preferred phone wins when present, otherwise the first that arrived.
    choicePending_ = false;
    if (devices_.isEmpty())
        return;
    Known* pick = find(preferred_);
    serve(step, pick ? *pick : devices_.first());
}

void DeviceSession::serve(Step& step, Known& device) {
    served_ = device.id;
    // Reset so that the newly served phone's "4" or "9" is said afresh and its "3" is only due
    // after that.
    announced_ = false;
    // The others are named in the application's list too.
    for (const Known& other : std::as_const(devices_))
        if (other.id != device.id && other.name.isEmpty())
            step.nameWanted << other.id;
    // Said before the first try, which a phone still starting may keep waiting a long while.
    device.state = ConnectionState::Waiting;
    device.detail.clear();
    report(step, device);
    step.open = device.id;
}

void DeviceSession::expectWatch(const QString& preferred) {
    // Until onWatch or onChoose, arrivals only set choicePending_ and no phone is chosen.
    settled_ = false;
    preferred_ = preferred;
}

DeviceSession::Step DeviceSession::onStart() {
    Step step;
    step.checkService = true;
    return step;
}

DeviceSession::Step DeviceSession::onEvent(const DeviceEvent& event) {
    Step step;
    Known* device = find(event.id);
    switch (event.kind) {
        case DeviceEvent::Kind::Added:
            serviceUp_ = true;  // it reports devices
            if (device) {
                // Plugged in again before we heard it leave: asked again unless it is served.
                if (event.id == served_ && device->state != ConnectionState::Connected)
                    step.open = event.id;
                break;
            }
            devices_.append({event.id, {}, ConnectionState::Present, {}});
            // choicePending_ makes sure only one chooseLater is asked for while several phones
            // arrive before the choice.
            if (served_.isEmpty()) {
                // An application that will say which phone it prefers is waited for a while.
                if (settled_ || watching_) {
                    choose(step);
                } else if (!choicePending_) {
                    choicePending_ = true;
                    step.chooseLater = true;
                }
            } else {
                // With a phone already served, a newcomer is only reported and named.
                report(step, devices_.last());
                step.nameWanted << event.id;
            }
            break;
        case DeviceEvent::Kind::Paired:
            // The user has just trusted this computer.
            if (device && event.id == served_ && device->state != ConnectionState::Connected)
                step.open = event.id;
            break;
        case DeviceEvent::Kind::Removed: {
            if (!device)
                break;
            // Copied before removeIf, because device points into the list that removeIf changes.
            Known gone = *device;
            const bool wasConnected = gone.state == ConnectionState::Connected;
            devices_.removeIf([&](const Known& k) { return k.id == gone.id; });
            gone.state = ConnectionState::Gone;
            gone.detail.clear();
            if (gone.id == served_) {
                // The source is closed only when it was open, that is when the phone was
                // Connected.
                step.closeSource = wasConnected;
                if (announced_)
                    reply(step, DeviceReply::Gone);
                served_.clear();
                announced_ = false;
                report(step, gone);
                // The next phone is served at once, without the wait used at start.
                if (!devices_.isEmpty())
                    choose(step);
            } else {
                report(step, gone);
            }
            // The last phone gone: was it the service that went?
            if (devices_.isEmpty())
                step.checkService = true;
            break;
        }
    }
    return step;
}

DeviceSession::Step DeviceSession::onOpened(const QString& id, const DeviceOpening& opening) {
    Step step;
    Known* device = find(id);
    // Results for a phone no longer served (it was switched away from or left while opening)
    // change nothing.
    if (!device || id != served_)
        return step;
    const ConnectionState before = device->state;
    const QString detailBefore = device->detail;
    if (!opening.name.isEmpty())
        device->name = opening.name;
    device->state = opening.state;
    device->detail = opening.detail;
    // Measured before the switch below so that repeated identical answers while polling send no
    // repeated report.
    const bool changed = before != device->state || detailBefore != device->detail;
    if (before == ConnectionState::Connected && device->state != ConnectionState::Connected) {
        // The connection broke and could not be made again: the files read are no longer.
        step.closeSource = true;
        if (announced_)
            reply(step, DeviceReply::Gone);
        announced_ = false;
    }
    switch (device->state) {
        case ConnectionState::Connected:
            if (before == ConnectionState::Connected)
                break;  // connected again after a broken connection
            report(step, *device);
            reply(step, DeviceReply::Reached);
            announced_ = true;
            step.reached = true;
            break;
        case ConnectionState::Locked:
        case ConnectionState::TrustPending:
        case ConnectionState::TrustDenied:
        case ConnectionState::PairingInvalid:
            if (changed)
                report(step, *device);
            // Older applications hear "9" once, until the phone is reached or gone.
            if (!announced_ && !watching_)
                reply(step, DeviceReply::NotAuthorized);
            // Set even when no "9" was sent, so that a "3" follows when this phone leaves or is
            // switched away from.
            announced_ = true;
            break;
        default:
            if (changed)
                report(step, *device);
            break;
    }
    // Whether the state can still change decides retryLater; for example TrustPending would ask
    // again, following protocol::isPolledState.
    step.retryLater = protocol::isPolledState(device->state);
    return step;
}

DeviceSession::Step DeviceSession::onWatch(const QString& preferred) {
    Step step;
    watching_ = true;
    if (!preferred.isEmpty())
        preferred_ = preferred;
    // Every known phone's state is replayed in arrival order for the newly watching application.
    for (const Known& device : devices_) report(step, device);
    // With no phone, a global state is sent only once the service's state is known; before the
    // first onService nothing is said.
    if (devices_.isEmpty() && serviceUp_)
        reportGlobal(step,
                     *serviceUp_ ? ConnectionState::NoPhone : ConnectionState::ServiceNotRunning);
    if (choicePending_)
        choose(step);
    return step;
}

DeviceSession::Step DeviceSession::onServe(const QString& id) {
    Step step;
    // Remembered even for an absent phone, so it is chosen when it arrives.
    preferred_ = id;
    Known* device = find(id);
    if (!device)
        return step;  // remembered for when it comes
    if (id == served_) {
        if (device->state != ConnectionState::Connected)
            step.open = id;
        return step;
    }
    if (Known* current = find(served_)) {
        step.closeSource = current->state == ConnectionState::Connected;
        if (announced_)
            reply(step, DeviceReply::Gone);
        // The phone left behind goes back to Present and is reported so; its source is closed only
        // if it was connected.
        current->state = ConnectionState::Present;
        current->detail.clear();
        report(step, *current);
    }
    choicePending_ = false;
    serve(step, *device);
    return step;
}

DeviceSession::Step DeviceSession::onTryAgain(const QString& id) {
    // A Try Again for a phone not served switches to it, as onServe does.
    if (id != served_)
        return onServe(id);
    Step step;
    const Known* device = find(id);
    if (device && device->state != ConnectionState::Connected)
        step.open = id;
    return step;
}

DeviceSession::Step DeviceSession::onPoll() {
    Step step;
    // Only a service known to be down is checked again; an unknown state (nullopt) is not.
    if (serviceUp_ == false)
        step.checkService = true;
    const Known* device = find(served_);
    if (device && protocol::isPolledState(device->state))
        step.open = served_;
    return step;
}

DeviceSession::Step DeviceSession::onChoose() {
    Step step;
    // From now on arrivals choose at once; the pending choice is made only if no phone is served
    // yet.
    settled_ = true;
    if (choicePending_ && served_.isEmpty())
        choose(step);
    return step;
}

DeviceSession::Step DeviceSession::onService(bool running, const QStringList& listed) {
    Step step;
    const std::optional<bool> before = serviceUp_;
    serviceUp_ = running;
    if (!running) {
        // The global report is sent only on the change to not running (from running or unknown),
        // while the retry is asked for every time.
        if (before != false)
            reportGlobal(step, ConnectionState::ServiceNotRunning);
        step.retryLater = true;
        return step;
    }
    // Back after it was gone: its events are followed afresh.
    step.watchAgain = before == false;
    bool added = false;
    for (const QString& id : listed) {
        // Empty ids and phones already known are skipped; a repeated id in listed is caught too,
        // because the first copy is appended before the second is checked.
        if (id.isEmpty() || find(id))
            continue;
        devices_.append({id, {}, ConnectionState::Present, {}});
        added = true;
        if (!served_.isEmpty()) {
            report(step, devices_.last());
            step.nameWanted << id;
        }
    }
    if (devices_.isEmpty()) {
        // NoPhone is reported every time the running service lists no phone.
        reportGlobal(step, ConnectionState::NoPhone);
    } else if (added && served_.isEmpty()) {
        if (settled_ || watching_) {
            choose(step);
        } else if (!choicePending_) {
            choicePending_ = true;
            step.chooseLater = true;
        }
    }
    return step;
}

DeviceSession::Step DeviceSession::onName(const QString& id, const QString& name) {
    Step step;
    Known* device = find(id);
    // An empty or unchanged name is ignored, so a name read twice gives one report.
    if (!device || name.isEmpty() || device->name == name)
        return step;
    device->name = name;
    report(step, *device);
    return step;
}

}  // namespace lumidrop
