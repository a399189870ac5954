/*
 * Runs the connector process for the window and turns its traffic into session signals. start
 * checks the support software, prepares the camera folder and launches the connector.
 * askForStates, fed by a folder watch and a one-second tick, asks each new connector window for
 * state reports. Window messages are decoded on the spot and posted to queue_, so replies, timer
 * ticks and send completions are handled in arrival order. Requests from submit are numbered,
 * tracked in handles_, sent from the sender_ thread and guarded by silence_; unexpected exits
 * restart up to kMaxRestarts times within kRestartWindow.
 */
#include "session/ConnectorSession.h"

#include "platform/DeviceSetting.h"
#include "platform/Paths.h"

#include "devicelink/CameraFolderNames.h"
#include "devicelink/ConnectorLink.h"
#include "devicelink/LocalNames.h"
#include "iPhonecomponent/TiPhone.h"
#include "shell/LogClass.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace lumidrop {

namespace {
// The delay between the last file list and loading the views, for phones whose lists may come in
// parts.
constexpr int kViewsDelayMs = 1000;
}

ConnectorSession::ConnectorSession(SessionPlaces places, QObject* parent)
    : QObject(parent), places_(std::move(places)) {
    clock_.start();
    FiPhone = new TiPhone(this);
    FiPhone->setObjectName(QStringLiteral("iPhone"));
    FiPhone->setProcessInstalledPath(places_.dataFolder);
    TimerLoadData = new QTimer(this);
    TimerLoadData->setObjectName(QStringLiteral("TimerLoadData"));
    TimerLoadData->setInterval(kViewsDelayMs);
    TimerLoadData->setSingleShot(true);
    // The tick waits its turn behind replies that came before it, like every other event.
    connect(TimerLoadData, &QTimer::timeout, this, [this] {
        // Checked again when it runs, since the phone may have gone or the session stopped after
        // the tick.
        queue_.post([this] {
            if (iPodConnected && !FStopped)
                Q_EMIT viewsDue();
        });
    });
    // A connector's window appears as a socket in the runtime folder: its arrival is told by the
    // folder's watch; the slow tick only stands in where the system gives no watch.
    windowWatch_ = new QFileSystemWatcher(this);
    connect(windowWatch_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Folder changes matter only while a connector's window is still looked for, which is
        // while the tick runs.
        if (watchTimer_->isActive())
            askForStates();
    });
    watchTimer_ = new QTimer(this);
    watchTimer_->setInterval(1000);
    connect(watchTimer_, &QTimer::timeout, this, &ConnectorSession::askForStates);
    silence_ = new QTimer(this);
    silence_->setSingleShot(true);
    connect(silence_, &QTimer::timeout, this, &ConnectorSession::onSilence);
    // The mailbox lets completions from the sending thread reach this object only while it lives;
    // stop clears it under the mutex.
    mailbox_->session = this;
    sender_.start();
}

ConnectorSession::~ConnectorSession() {
    stop();
}

void ConnectorSession::log(const QString& line) const {
    TLogClass::CreateErrorLog(places_.dataFolder, line);
}

bool ConnectorSession::openWindow(QString* error) {
    FDispatcher = std::make_unique<MessageDispatcher>();
    try {
        FWindow =
            FDispatcher->createWindow(protocol::kMainWindowClass, protocol::kMainWindowTitle,
                                      [this](const Message& m) { return onWindowMessage(m); });
    } catch (const TransportError& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

SupportSoftwareCheck ConnectorSession::start() {
    const SupportSoftwareCheck support = checkSupportSoftware(places_.connectorIni);
    FlpDirectory = support.connectorWorkingFolder;
    // Without the support software, or without the window openWindow must have made first, nothing
    // is launched and the check is returned for the caller to report.
    if (!support.installed || !FDispatcher)
        return support;
    FSavePathCamera = places_.dataFolder + localnames::kCameraFolder;
    QDir().mkpath(FSavePathCamera);
    // The camera folder is left to the owner alone.
    QFile::setPermissions(FSavePathCamera, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A photo database left from an earlier run is removed before any connector starts.
    QFile::remove(places_.dataFolder + localnames::kPhotoDatabase);
    FConnector = std::make_unique<ConnectorLink>(*FDispatcher, places_.programFolder, FlpDirectory);
    connect(FConnector.get(), &ConnectorLink::connectorEnded, this,
            [this] { queue_.post([this] { onConnectorEnded(); }); });
    connect(FConnector.get(), &ConnectorLink::launchFailed, this, [this] {
        queue_.post([this] {
            log(QStringLiteral("Connector:cannot start %1").arg(FConnector->programPath()));
            Q_EMIT launchFailed();
        });
    });
    // Each connector launched gets the preferred phone through this environment variable;
    // setPreferredPhone changes it later.
    FConnector->setLaunchEnvironment(QString::fromLatin1(protocol::kWatchStatesEnvironment),
                                     preferredPhone_);
    FStarted = true;
    restartConnector();
    return support;
}

void ConnectorSession::restartConnector() {
    // A connector left running is stopped first; the fresh one starts once it has ended, so the
    // two never write into the data folder at the same time.
    const ReplyQueue::Busy busy(queue_);
    FConnector->StopConnector([this] { launchAndWatch(); });
}

void ConnectorSession::launchAndWatch() {
    if (FStopped || !FConnector)
        return;
    FConnector->GetConnectorWindow();
    watchConnector();
}

void ConnectorSession::setPreferredPhone(const QString& serial) {
    preferredPhone_ = serial;
    if (FConnector)
        FConnector->setLaunchEnvironment(QString::fromLatin1(protocol::kWatchStatesEnvironment),
                                         serial);
}

void ConnectorSession::watchConnector() {
    // The runtime folder is added to the watch once; later calls only reset what is watched for.
    if (windowWatch_->directories().isEmpty())
        windowWatch_->addPath(runtimeFolder());
    forgetPhones();
    // -1 matches no process, so the next window found is always asked for states.
    watchedPid_ = -1;
    watchTimer_->start();
    askForStates();
}

void ConnectorSession::askForStates() {
    if (FStopped || !FConnector || !FConnector->connectorRuns()) {
        watchTimer_->stop();
        return;
    }
    // Only looked for: a connector is started by launchAndWatch alone, which counts them.
    const WindowHandle window = FConnector->runningWindow();
    if (!window)
        return;  // still opening its window
    watchTimer_->stop();
    // Comparing owner pids asks each connector process only once, even when the tick and the watch
    // both fire.
    const qint64 pid = windowOwnerPid(window);
    if (pid == watchedPid_)
        return;
    watchedPid_ = pid;
    sendControl(protocol::Command::WatchStates, preferredPhone_);
}

void ConnectorSession::forgetPhones() {
    if (phones_.isEmpty())
        return;
    phones_.clear();
    Q_EMIT phonesChanged(phones_);
}

void ConnectorSession::serveDevice(const QString& serial) {
    sendControl(protocol::Command::ServeDevice, serial);
}

void ConnectorSession::tryAgainDevice(const QString& serial) {
    sendControl(protocol::Command::TryAgain, serial);
}

void ConnectorSession::pairAgainDevice(const QString& serial) {
    sendControl(protocol::Command::PairAgain, serial);
}

void ConnectorSession::sendControl(protocol::Command command, const QString& serial) {
    if (!FConnector || FStopped || !FConnector->connectorRuns())
        return;
    if (const auto message = protocol::controlMessage(command, serial))
        sendFromPool(*message, {});
}

void ConnectorSession::sendFromPool(const Message& message, std::function<void(bool taken)> sent) {
    // The window is read on the session's thread; the pool thread only uses this copy.
    const WindowHandle window =
        FConnector && !FStopped ? FConnector->runningWindow() : WindowHandle{};
    sender_.post([mailbox = mailbox_, window, message,
                  sent = std::move(sent)](const std::atomic_bool&) mutable {
        // A send counts as taken when it got any answer within kRequestTimeout.
        const bool taken = window && SendMessage(window, message, kRequestTimeout).has_value();
        if (!sent)
            return;
        // Back on the session's thread, in order with the replies that came meanwhile.
        const std::lock_guard lock(mailbox->mutex);
        // A null session means stop has run, and the completion is dropped.
        if (ConnectorSession* session = mailbox->session)
            QMetaObject::invokeMethod(
                session,
                [session, taken, sent = std::move(sent)] {
                    // Posting through queue_ puts the completion after the replies already queued.
                    session->queue_.post([taken, sent] { sent(taken); });
                },
                Qt::QueuedConnection);
    });
}

void ConnectorSession::takeState(const protocol::StateReport& report) {
    if (!report.serial.isEmpty()) {
        const auto known = std::find_if(phones_.begin(), phones_.end(), [&](const auto& phone) {
            return phone.serial == report.serial;
        });
        // A Connected report without a name keeps the name of an earlier report of that phone; any
        // other state of the served phone ends its service.
        if (report.state == protocol::ConnectionState::Connected)
            setServed(report.serial,
                      report.name.isEmpty() && known != phones_.end() ? known->name : report.name);
        else if (report.serial == servedPhone_)
            setServed({}, {});
        // phonesChanged fires only when the list really changes: a phone gone, a new phone or a
        // changed report.
        if (report.state == protocol::ConnectionState::Gone) {
            if (known != phones_.end()) {
                phones_.erase(known);
                Q_EMIT phonesChanged(phones_);
            }
        } else if (known == phones_.end()) {
            phones_.append(report);
            Q_EMIT phonesChanged(phones_);
        } else if (*known != report) {
            protocol::StateReport& phone = *known;
            const QString name = phone.name;
            phone = report;
            if (phone.name.isEmpty())
                phone.name = name;  // a later report may not repeat it
            Q_EMIT phonesChanged(phones_);
        }
    }
    Q_EMIT connectionStateChanged(report);
}

QString ConnectorSession::deviceId() const {
    const DeviceSetting setting = readDeviceSetting(places_.connectorIni);
    // A folder device has an id of its own; otherwise the first Connected phone's serial is used,
    // empty when none is.
    if (setting.isFolder())
        return folderDeviceId(setting.value);
    for (const protocol::StateReport& phone : phones_)
        if (phone.state == protocol::ConnectionState::Connected)
            return phone.serial;
    return {};
}

void ConnectorSession::tryAgain() {
    if (!FConnector || FStopped)
        return;
    // Clearing the history gives a user's Try Again the full allowance of automatic restarts
    // again.
    restarts_.clear();
    restartConnector();
}

void ConnectorSession::stop() {
    if (FStopped)
        return;
    FStopped = true;
    {
        const std::lock_guard lock(mailbox_->mutex);
        // Cleared under the lock, so a pool thread finishing a send cannot post to an object being
        // torn down.
        mailbox_->session = nullptr;
    }
    TimerLoadData->stop();
    watchTimer_->stop();
    silence_->stop();
    queue_.close();
    // Nothing is signalled from here on: the requests in flight are given up silently.
    const QHash<std::uint64_t, RequestHandle*> handles = std::exchange(handles_, {});
    // handles_ is already empty, so the loop walks a copy that nothing else changes.
    for (RequestHandle* handle : handles) {
        handle->cancel();
        handle->deleteLater();
    }
    if (FConnector)
        FConnector->StopConnector();
    clearCameraFolder();
    if (FDispatcher && FWindow)
        FDispatcher->destroyWindow(FWindow);
    FWindow = {};
    // A send still under way ends within its bound; the sending thread is let go, not waited for.
    sender_.stop();
}

std::int64_t ConnectorSession::onWindowMessage(const Message& message) {
    // Every message answers 0; only WM_COPYDATA and WM_SHOW_INSTANCE do anything.
    switch (message.msg) {
        case WM_COPYDATA: {
            // Taken at once, so the connector never waits on a busy window; handled in order.
            const ConnectorReply reply = decodeConnectorReply(message);
            queue_.post([this, reply] { handle(reply); });
            return 0;
        }
        case WM_SHOW_INSTANCE:
            // Queued, so the window is shown after this call returns, not inside the transport's
            // callback.
            QMetaObject::invokeMethod(
                this, [this] { Q_EMIT showRequested(); }, Qt::QueuedConnection);
            return 0;
        default:
            return 0;
    }
}

void ConnectorSession::handle(const ConnectorReply& reply) {
    using Kind = ConnectorReply::Kind;
    switch (reply.kind) {
        case Kind::ProgressTotal:
        case Kind::ProgressPosition:
        case Kind::PhotoDone:
        case Kind::CopyChecked:
        case Kind::Refused:
            // Replies tied to a request go to its handle; the others change session state
            // directly.
            routeReply(reply);
            break;
        case Kind::Connected:
            Q_EMIT deviceReached();
            break;
        case Kind::ConnectionLost:
            loseConnection();
            break;
        case Kind::NotAuthorized:
            Q_EMIT notAuthorized();
            break;
        case Kind::ConnectionState:
            takeState(reply.state);
            break;
        case Kind::FileList:
            readFileList(reply.codes);
            break;
        case Kind::ThumbnailsReady:
            if (iPodConnected)
                Q_EMIT thumbnailsReady(reply.ranges);
            break;
        case Kind::Ignored:
            break;
    }
}

void ConnectorSession::readFileList(const QStringList& codes) {
    // A file list means the phone is reached, which the view tick and thumbnail replies check.
    iPodConnected = true;
    for (const QString& code : codes) {
        // Only codes that call for the photo database read it; a failed read is logged, not passed
        // on.
        if (HandleFileListCode(FFlags, code) != FileListAction::ReadPhotoDatabase)
            continue;
        QString error;
        if (!FiPhone->read_photodatabase(&error))
            log(QStringLiteral("read_photodatabase:") + error);
    }
    // A phone of today's files come in one file list, its Camera Roll list whole: its views are
    // due at once. Older phones' lists may follow one another; the views wait a second after the
    // last.
    TimerLoadData->setInterval(FFlags.F_CameraRollListCopied ? 0 : kViewsDelayMs);
    TimerLoadData->start();
    Q_EMIT fileListRead(codes);
}

void ConnectorSession::loseConnection() {
    // Requests in flight end with PhoneGone before the phone's state is cleared.
    endRequests(RequestOutcome::Kind::PhoneGone, QStringLiteral("the iPhone was disconnected"));
    setServed({}, {});
    iPodConnected = false;
    FFlags.clear();
    // A view load due for the device that has gone must not open the next device's views.
    TimerLoadData->stop();
    clearCameraFolder();
    FiPhone->clear();
    Q_EMIT connectionLost();
}

void ConnectorSession::onConnectorEnded() {
    if (FStopped || !FConnector)
        return;
    log(QStringLiteral("Connector:the connector ended unexpectedly"));
    const qint64 now = clock_.elapsed();
    restarts_.append(now);
    // Restart times older than kRestartWindow are dropped, so restarting goes on while at most
    // kMaxRestarts exits, this one included, fall within the window.
    while (!restarts_.isEmpty() &&
           now - restarts_.first() >
               std::chrono::duration_cast<std::chrono::milliseconds>(kRestartWindow).count())
        restarts_.removeFirst();
    const bool restarting = restarts_.size() <= kMaxRestarts;
    endRequests(RequestOutcome::Kind::ConnectorEnded,
                QStringLiteral("the connector orvellpx ended unexpectedly"));
    setServed({}, {});
    Q_EMIT connectorEnded(restarting);
    // loseConnection also stops the view tick and clears the camera folder of the phone that was
    // being read.
    if (iPodConnected)
        loseConnection();
    forgetPhones();
    // launchAndWatch, not restartConnector: the connector has already ended, so nothing is stopped
    // first.
    if (restarting)
        launchAndWatch();
}

void ConnectorSession::connectorNotAnswering() {
    if (FStopped || !FConnector)
        return;
    // The fresh connector is launched from the callback, only after the silent one has been ended.
    log(QStringLiteral("Connector:the connector stopped answering; starting a fresh one"));
    // A fresh one starts once it has ended, never beside it.
    FConnector->endUnresponsiveConnector([this] { launchAndWatch(); });
    // A silenceLimit_ of 30000 ms reads as "30 s".
    endRequests(RequestOutcome::Kind::ConnectorEnded,
                QStringLiteral("the connector did not answer for %1 s and was ended")
                    .arg(silenceLimit_.count() / 1000.0));
    setServed({}, {});
    Q_EMIT connectorEnded(true);
    if (iPodConnected)
        loseConnection();
    forgetPhones();
}

void ConnectorSession::servePending() {
    if (FDispatcher)
        FDispatcher->servePending();
}

bool ConnectorSession::connectorRuns() const {
    return FConnector && FConnector->connectorRuns();
}

RequestHandle* ConnectorSession::submit(protocol::Request request) {
    // Numbers start at 1, so 0 stays free for replies that carry none.
    request.number = ++lastRequest_;
    auto* handle = new RequestHandle(request, this);
    const std::uint64_t number = request.number;
    // With no connector running the handle is not tracked: the queue tells it delivered(false),
    // and it deletes itself once released.
    if (FStopped || !connectorRuns()) {
        // Said after the caller has connected to it.
        queue_.post([handle] { handle->delivered(false); });
        connect(handle, &RequestHandle::released, handle, &QObject::deleteLater);
        return handle;
    }
    handles_.insert(number, handle);
    // Ended or given up by its sender: either way it is no longer waited for.
    connect(handle, &RequestHandle::released, this, [this, handle, number] {
        handles_.remove(number);
        handle->deleteLater();
        if (handles_.isEmpty())
            silence_->stop();
    });
    // One timer serves all requests: it starts with the first and restarts on each reply, so it
    // measures the connector's silence, not any one request's age.
    if (!silence_->isActive())
        silence_->start(silenceLimit_);
    sendFromPool(protocol::requestMessage(request), [this, number](bool taken) {
        // A handle released meanwhile is gone from handles_, and its completion is dropped.
        if (RequestHandle* h = handles_.value(number))
            h->delivered(taken);
    });
    return handle;
}

void ConnectorSession::routeReply(const ConnectorReply& reply) {
    // Replies without a number (older connectors) belong to the request being served: the
    // oldest one in flight.
    std::uint64_t number = reply.request;
    // With requests 4 and 7 in flight, an unnumbered reply goes to 4.
    if (number == 0 && !handles_.isEmpty())
        number = *std::min_element(handles_.keyBegin(), handles_.keyEnd());
    RequestHandle* handle = handles_.value(number);
    if (!handle)
        return;  // a late reply of a request given up
    // The connector is alive: the silence starts again.
    silence_->start(silenceLimit_);
    handle->take(reply);
}

void ConnectorSession::endRequests(RequestOutcome::Kind kind, const QString& reason) {
    const QList<RequestHandle*> handles = handles_.values();
    for (RequestHandle* handle : handles) handle->end(kind, reason);
    // With no request waited for, silence means nothing.
    silence_->stop();
}

void ConnectorSession::onSilence() {
    // Silence counts only while requests wait for replies.
    if (handles_.isEmpty() || FStopped)
        return;
    connectorNotAnswering();
}

void ConnectorSession::setServed(const QString& serial, const QString& name) {
    // Reporting the phone already served emits nothing.
    if (serial == servedPhone_)
        return;
    servedPhone_ = serial;
    Q_EMIT servedPhoneChanged(serial, name);
}

void ConnectorSession::clearCameraFolder() {
    // Nothing is removed before start has set the folder.
    if (!FSavePathCamera.isEmpty())
        removeCameraCopies(FSavePathCamera);
}

}  // namespace lumidrop
