#pragma once

#include "connector/DeviceSource.h"
#include "devicelink/ConnectorProtocol.h"

#include <QList>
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
// The same in full: the connection state a lockdown result puts the phone in.
protocol::ConnectionState stateForLockdownError(int lockdownError);
// The state a refused start of the media service (AFC) puts the phone in.
protocol::ConnectionState stateForServiceError(int lockdownError);
// A few words on a lockdown result, for the log and the window.
QString lockdownErrorText(int lockdownError);

// The device event an idevice event (idevice_event_type, idevice_connection_type) stands for;
// nothing for devices reached over the network, which the connector leaves alone.
std::optional<DeviceEvent::Kind> kindForUsbEvent(int eventType, int connectionType);

// One reply the connector is to send, in the order the steps give them.
struct SessionReply {
    protocol::ReplyKind kind = protocol::ReplyKind::Text;
    QString text;
    bool operator==(const SessionReply&) const = default;
};

// Follows the devices coming and going, decides which one is served, and what to tell the
// application: the older replies ("4", "3", "9") to every application, the connection states to
// one that has asked for them (it hears no "9" then). One device is served at a time: the one the
// application chose, else the first that came; another plugged in meanwhile only gets reported,
// and is served when the served one leaves. It does no work itself: each call returns the step
// the caller takes (open a device, send replies, ask again later).
class DeviceSession {
public:
    struct Step {
        bool closeSource = false;
        QList<SessionReply> replies;
        std::optional<QString> open;  // the device to open next (then onOpened)
        bool reached = false;         // the served device has just been reached: copy its files
        bool retryLater = false;      // ask again in a moment (onPoll)
        bool chooseLater = false;     // choose the device to serve in a moment (onChoose)
        bool checkService = false;    // ask the source whether its service runs (onService)
        bool watchAgain = false;      // the service is back: the source follows devices afresh
        QStringList nameWanted;       // read these devices' names (onName)
    };

    // The application that started the connector will ask for states and prefers that device:
    // until it asks (or a while has passed, onChoose), no device is chosen.
    void expectWatch(const QString& preferred);
    // The connector starts: is the service there?
    Step onStart();
    Step onEvent(const DeviceEvent& event);
    // After open(id) for the device a step named.
    Step onOpened(const QString& id, const DeviceOpening& opening);
    // The application reads states from now on, and prefers that device (may be empty).
    Step onWatch(const QString& preferred);
    // The application's choice of device.
    Step onServe(const QString& id);
    // Try Again: the served device is asked again at once.
    Step onTryAgain(const QString& id);
    // A moment after a step asked for it: a device whose answer can change is asked again.
    Step onPoll();
    // The first arrivals have settled: a device is chosen.
    Step onChoose();
    // Whether the service runs, and the devices it reports now: all of them are known before one
    // is chosen (their events may come later).
    Step onService(bool running, const QStringList& listed = {});
    Step onName(const QString& id, const QString& name);

    bool isServing() const;
    // The device opened or being opened; empty when none is.
    const QString& served() const { return served_; }
    std::optional<protocol::ConnectionState> stateOf(const QString& id) const;
    bool isWatched() const { return watching_; }

private:
    struct Known {
        QString id;
        QString name;
        protocol::ConnectionState state = protocol::ConnectionState::Present;
        QString detail;
    };

    Known* find(const QString& id);
    const Known* find(const QString& id) const;
    void choose(Step& step);
    void serve(Step& step, Known& device);
    void report(Step& step, const Known& device) const;
    void reportGlobal(Step& step, protocol::ConnectionState state) const;
    void reply(Step& step, DeviceReply reply) const;

    QList<Known> devices_;  // present ones, in the order they came
    QString served_;
    bool announced_ = false;  // "4" or "9" said for the served device: "3" is due when it goes
    bool watching_ = false;
    QString preferred_;
    bool settled_ = true;
    bool choicePending_ = false;
    std::optional<bool> serviceUp_;
};

}  // namespace lumidrop
