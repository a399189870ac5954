#pragma once

#include "devicelink/ConnectorProtocol.h"
#include "devicelink/ConnectorReply.h"
#include "devicelink/CopiedFlags.h"
#include "devicelink/RequestGateway.h"
#include "platform/JobQueue.h"
#include "platform/MessageDispatcher.h"
#include "platform/SupportSoftware.h"
#include "session/ReplyQueue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QFileSystemWatcher;
class QTimer;

namespace lumidrop {

class ConnectorLink;
class TiPhone;

// Where the session finds what lies outside it.
struct SessionPlaces {
    QString dataFolder;  // FInstalledPath, ending in "/": cached device files, camera folder, log
    QString programFolder;  // where orvellpx lies
    QString connectorIni;   // the connector's ini file, for the support check
};

// The application's side of the device: the transport window the connector replies to, the
// connector process, the library component, the copied flags, the camera folder and the request
// requests. It turns the connector's replies into signals, handled in the order they came and never
// inside another handler (see ReplyQueue), and notices a connector that crashed or hangs: the
// device then counts as lost and a fresh connector is started.
//
// It is the one way to the connector for every requester (the import, a preview): it numbers each
// request, sends it from one sending thread in the order asked, and routes every reply to the
// handle of its request. A connector that leaves requests unanswered for silenceLimit is ended.
class ConnectorSession : public QObject, public RequestGateway {
    Q_OBJECT
public:
    // A connector that ends this many times within kRestartWindow is not started again.
    static constexpr int kMaxRestarts = 3;
    static constexpr std::chrono::seconds kRestartWindow{60};
    // How long a send waits for the connector to take the request.
    static constexpr std::chrono::seconds kRequestTimeout{5};
    // How long requests may go without any reply before the connector counts as hung.
    static constexpr std::chrono::milliseconds kDefaultSilenceLimit{15000};

    explicit ConnectorSession(SessionPlaces places, QObject* parent = nullptr);
    ~ConnectorSession() override;

    // Creates the window ("TFormMain"/"orvelllumidrop") by which the connector and a second start
    // find this application. False, with the reason, when the transport cannot make it.
    bool openWindow(QString* error);
    // Checks for the USB device stack; when it is there, prepares the camera folder, deletes the
    // stale Photo Database copy, stops any connector left running and launches a fresh one.
    SupportSoftwareCheck start();
    // "Try Again": the connector is stopped and a fresh one launched.
    void tryAgain();
    // Closing: the connector is stopped, the camera folder emptied, the window given up and the
    // request workers waited for (a few seconds at most). Nothing is signalled afterwards.
    void stop();

    // RequestGateway: the request numbered, sent and answered on its handle.
    RequestHandle* submit(protocol::Request request) override;
    // The phone the connector reports as served (a serial number, or its device folder).
    QString servedPhone() const override { return servedPhone_; }
    void setSilenceLimit(std::chrono::milliseconds limit) { silenceLimit_ = limit; }
    // Requests sent and not yet ended.
    qsizetype requestsInFlight() const { return handles_.size(); }

    // The phone this application prefers (the user's choice, remembered by its serial number):
    // told to every connector started from now on and to every one found.
    void setPreferredPhone(const QString& serial);
    // Requests about the connection to the running connector; nothing when none runs.
    void serveDevice(const QString& serial);
    void tryAgainDevice(const QString& serial);
    void pairAgainDevice(const QString& serial);
    // The phones the running connector reports, in the order they came.
    const QList<protocol::StateReport>& phones() const { return phones_; }
    // Whether a reply to a request sent earlier can still come (the connector runs).
    bool connectorRuns() const;
    // A connector that went silent in the middle of a request: it is ended, the device counts as
    // lost, and a fresh connector is started.
    void connectorNotAnswering();

    // Takes what the connector has sent meanwhile (it waits for nothing); the replies run later.
    void servePending();

    TiPhone& iPhone() const { return *FiPhone; }
    const CopiedFlags& flags() const { return FFlags; }
    const bool& connected() const { return iPodConnected; }
    bool connectorStarted() const { return FStarted; }
    const QString& cameraFolder() const { return FSavePathCamera; }
    const QString& dataFolder() const { return places_.dataFolder; }
    // The device served, as the memory of copies knows it: the device folder's path, or the
    // serial number of the phone served on the USB cable; empty while none is known.
    QString deviceId() const;
    ConnectorLink* link() const { return FConnector.get(); }
    ReplyQueue& queue() { return queue_; }
    // The view timer (TimerLoadData): one second after a file list the views are due.
    QTimer* loadTimer() const { return TimerLoadData; }

Q_SIGNALS:
    // "4": a device was reached and its files are being read.
    void deviceReached();
    // A file list: the flags are set and the Photo Database (code "3") is read.
    void fileListRead(const QStringList& codes);
    // One second after the last file list (unless the device left meanwhile); at once after one
    // with the Camera Roll list of a phone of today.
    void viewsDue();
    // Tiles of the Camera Roll list ("Pdas.ant") are ready in its thumbnail folder.
    void thumbnailsReady(const QList<IndexRange>& ranges);
    // "3", or the connector ended while a device was connected: the flags, the camera folder and
    // the library are cleared already.
    void connectionLost();
    // "9" (a connector that reports states sends none).
    void notAuthorized();
    // A state the connector reported: a phone's, with its name, or without a serial number the
    // USB stack's (usbmuxd not running, no phone).
    void connectionStateChanged(const protocol::StateReport& report);
    // The phones plugged in changed (one came or went, or its name or state changed).
    void phonesChanged(const QList<protocol::StateReport>& phones);
    // The phone served changed (one was reached, or it left): its name as the phone tells it.
    void servedPhoneChanged(const QString& serial, const QString& name);
    // The connector ended without being asked to; `restarting` says whether a fresh one starts.
    void connectorEnded(bool restarting);
    // The connector program could not be started at all (it is logged).
    void launchFailed();
    // A second start asked this application to come to the front.
    void showRequested();

private:
    std::int64_t onWindowMessage(const Message& message);
    void handle(const ConnectorReply& reply);
    void readFileList(const QStringList& codes);
    void loseConnection();
    void onConnectorEnded();
    void clearCameraFolder();
    // Sends a message from the sending thread; `sent` runs on this thread, in the order sent.
    void sendFromPool(const Message& message, std::function<void(bool taken)> sent);
    void routeReply(const ConnectorReply& reply);
    // Every request still in flight ends so.
    void endRequests(RequestOutcome::Kind kind, const QString& reason);
    void onSilence();
    void setServed(const QString& serial, const QString& name);
    // After a launch: once the connector's window is there, it is asked for states.
    void watchConnector();
    // Stops any connector running, then launches a fresh one once it has ended.
    void restartConnector();
    void launchAndWatch();
    void askForStates();
    void forgetPhones();
    void takeState(const protocol::StateReport& report);
    void sendControl(protocol::Command command, const QString& serial);
    void log(const QString& line) const;

    SessionPlaces places_;
    std::unique_ptr<MessageDispatcher> FDispatcher;
    WindowHandle FWindow;
    std::unique_ptr<ConnectorLink> FConnector;
    TiPhone* FiPhone = nullptr;
    QTimer* TimerLoadData = nullptr;
    CopiedFlags FFlags;
    bool iPodConnected = false;
    bool FStarted = false;
    bool FStopped = false;
    QString FSavePathCamera;
    QString FlpDirectory;
    ReplyQueue queue_;
    QList<qint64> restarts_;  // when the connector last ended unasked, ms since the session began
    QTimer* watchTimer_ = nullptr;
    QFileSystemWatcher* windowWatch_ = nullptr;
    qint64 watchedPid_ = -1;  // the connector asked for states
    QString preferredPhone_;
    QList<protocol::StateReport> phones_;
    QElapsedTimer clock_;
    QString servedPhone_;
    std::uint64_t lastRequest_ = 0;
    QHash<std::uint64_t, RequestHandle*> handles_;  // in flight, by number
    std::chrono::milliseconds silenceLimit_ = kDefaultSilenceLimit;
    QTimer* silence_ = nullptr;
    // What the sending thread hands back goes through here; once the session has stopped it
    // goes nowhere (a send may outlast the session by its bound).
    struct Mailbox {
        std::mutex mutex;
        ConnectorSession* session = nullptr;
    };
    std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
    JobQueue sender_{JobQueue::FailureReport{}};  // one thread: requests leave in the order sent
};

}  // namespace lumidrop
