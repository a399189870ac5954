/*
 * Opens a phone on the USB cable through a connector process of its own and copies its photos by
 * numbered requests. The constructor makes a private world in a temporary folder and starts the
 * session. It then serves the event loop through waitUntil until the phone's views are due or
 * failure_ is set, by takeState or by the session's signals. After that it takes the Camera Roll
 * list the connector copied, or an older phone's camera folder. copy() sends one request and waits
 * for its replies and its end. Once ended_ is set, every later copy fails at once as a device that
 * is gone.
 */
#include "cli/UsbPhone.h"

#include "cli/CliSupport.h"
#include "devicelink/CameraFolderNames.h"
#include "devicelink/LocalNames.h"
#include "imports/PhotoAssets.h"
#include "platform/Paths.h"
#include "session/ConnectorSession.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace lumidrop::cli {

namespace {

// Larger is not a list the connector wrote (a phone's 100,000 items take about 40 MB).
constexpr qint64 kMaxListBytes = qint64(256) << 20;

// A report without a name is spoken of as "the iPhone".
QString phoneName(const protocol::StateReport& report) {
    return report.name.isEmpty() ? QStringLiteral("the iPhone") : report.name;
}

}  // namespace

UsbPhone::UsbPhone() {
    if (!world_.isValid())
        throw CliError(QStringLiteral("cannot make a temporary folder for the connector"));
    const QString runtime = world_.filePath(QStringLiteral("run"));
    const QString data = world_.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QDir().mkpath(runtime);
    QDir().mkpath(data);
    // Only the owner may read, write or enter the runtime folder that holds the transport.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The connector started below inherits these: the phone on the cable, its files in our own
    // data folder, and a transport of our own (this process and its connector alone).
    qputenv("LUMIDROP_DEVICE", "usb");
    qputenv("LUMIDROP_DATA_DIR", QFile::encodeName(data));
    qputenv("LUMIDROP_RUNTIME_DIR", QFile::encodeName(runtime));

    const QString programs = executableFolder();
    session_ = std::make_unique<ConnectorSession>(
        SessionPlaces{data, programs, programs + QStringLiteral("orvellpx.ini")});
    ConnectorSession& session = *session_;
    // Each handler has the session as its context object, so it is disconnected when session_ is
    // destroyed.
    QObject::connect(&session, &ConnectorSession::connectionStateChanged, &session,
                     [this](const protocol::StateReport& report) { takeState(report); });
    // Setting failure_ ends the wait in the constructor, and that wait then throws this message.
    QObject::connect(&session, &ConnectorSession::notAuthorized, &session, [this] {
        failure_ = QStringLiteral(
            "the iPhone does not trust this computer: unlock it, tap "
            "Trust and run the command again");
    });
    // failure_ ends a wait still running in the constructor; ended_ and endedWhy_ make every later
    // copy fail with this reason.
    QObject::connect(&session, &ConnectorSession::connectorEnded, &session, [this] {
        ended_ = true;
        endedWhy_ = QStringLiteral("the connector orvellpx ended unexpectedly");
        failure_ = endedWhy_;
    });
    // A lost connection does not set failure_, and it keeps an earlier reason, so "connector
    // ended" wins over "unplugged". During construction, the no-phone grace then decides.
    QObject::connect(&session, &ConnectorSession::connectionLost, &session, [this] {
        ended_ = true;
        if (endedWhy_.isEmpty())
            endedWhy_ = QStringLiteral("the iPhone was unplugged");
    });

    QString error;
    // The transport must be open before the connector is started.
    if (!session.openWindow(&error))
        throw CliError(QStringLiteral("cannot open the connector's transport: %1").arg(error));
    if (!session.start().installed)
        throw CliError(QStringLiteral(
            "the iPhone's USB service is not installed (usbmuxd and libimobiledevice)"));
    if (!session.connectorStarted() || !session.connectorRuns())
        throw CliError(QStringLiteral("cannot start the connector %1")
                           .arg(programs + QStringLiteral("orvellpx")));

    // The views are due once the phone's file list is complete (at once for a phone of today).
    bool due = false;
    // The handler writes the local `due` by reference, so it is disconnected below, before the
    // constructor returns.
    const QMetaObject::Connection dueConnection =
        QObject::connect(&session, &ConnectorSession::viewsDue, &session, [&due] { due = true; });
    // Forever means no countdown is running.
    QDeadlineTimer noPhoneSince(QDeadlineTimer::Forever);
    const bool read = waitUntil(
        [&] {
            if (!failure_.isEmpty() || due)
                return true;
            // A service that lists no phone for a few seconds has none plugged in.
            const auto& phones = session.phones();
            // The first empty list arms a 3 s countdown, and a phone appearing disarms it. For
            // example, lists still empty 3 s after the first empty one expire it. The 100 ms tick
            // in waitUntil keeps this checked even without signals.
            if (phones.isEmpty() && noPhoneSince.isForever())
                noPhoneSince.setRemainingTime(kNoPhoneGrace);
            else if (!phones.isEmpty())
                noPhoneSince = QDeadlineTimer(QDeadlineTimer::Forever);
            if (noPhoneSince.hasExpired())
                failure_ = QStringLiteral("no iPhone is plugged in (connect it with a data cable)");
            return !failure_.isEmpty();
        },
        kReadPatience);
    QObject::disconnect(dueConnection);
    // A failure also ends the wait as done, so it is checked before the time limit.
    if (!failure_.isEmpty())
        throw CliError(failure_);
    // read is false only when 120 s passed with neither views due nor a failure.
    if (!read)
        throw CliError(QStringLiteral("the iPhone was not read within %1 s")
                           .arg(std::chrono::seconds(kReadPatience).count()));
    // The list file is read only if it opens and is at most 256 MiB (256 << 20 bytes); a failed
    // open, an oversized file or an unparsable list leaves list_ empty and throws.
    if (session.flags().F_CameraRollListCopied) {
        QFile file(data + localnames::kCameraRollList);
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxListBytes)
            list_ = CameraRollList::fromJson(file.readAll());
        if (!list_)
            throw CliError(QStringLiteral("cannot read the connector's Camera Roll list"));
    } else {
        // Without a copied list, the phone's photos come from its camera folder.
        readCameraFolder();
    }
}

UsbPhone::~UsbPhone() {
    if (session_)
        session_->stop();
}

// Connected records the serial that deviceId() returns. Each refusing state sets failure_, which
// ends the wait in the constructor. The other states change nothing, and "no phone" is left to the
// grace countdown.
void UsbPhone::takeState(const protocol::StateReport& report) {
    using protocol::ConnectionState;
    switch (report.state) {
        case ConnectionState::Connected:
            serial_ = report.serial;
            break;
        case ConnectionState::ServiceNotRunning:
            failure_ = QStringLiteral("the iPhone's USB service (usbmuxd) is not running");
            break;
        case ConnectionState::Locked:
            failure_ = QStringLiteral("%1 is locked: unlock it and run the command again")
                           .arg(phoneName(report));
            break;
        case ConnectionState::TrustPending:
            failure_ = QStringLiteral(
                           "%1 asks whether to trust this computer: tap Trust and run "
                           "the command again")
                           .arg(phoneName(report));
            break;
        case ConnectionState::TrustDenied:
        case ConnectionState::PairingInvalid:
            failure_ = QStringLiteral(
                           "%1 does not trust this computer: unplug it, plug it in, "
                           "tap Trust and run the command again")
                           .arg(phoneName(report));
            break;
        case ConnectionState::MediaRefused:
            failure_ = QStringLiteral(
                           "%1 refuses access to its photos: restart it and run the "
                           "command again")
                           .arg(phoneName(report));
            break;
        case ConnectionState::Present:
        case ConnectionState::Gone:
        case ConnectionState::NoPhone:
        case ConnectionState::Waiting:
            break;
    }
}

void UsbPhone::readCameraFolder() {
    // An older phone: the connector put its camera folder's pictures here, each named by its
    // device path; the photo to copy is the ".JPG" of that path.
    const QDir folder(session_->cameraFolder());
    QSet<QString> seen;
    // Both extensions are listed, sorted by name, so a picture's .JPG and .THM sit side by side.
    for (const QString& name : folder.entryList({QStringLiteral("*.JPG"), QStringLiteral("*.THM")},
                                                QDir::Files, QDir::Name)) {
        // Drops the four-character extension: "IMG_0001.JPG" and "IMG_0001.THM" both give
        // "IMG_0001".
        const QString base = name.chopped(4);
        // The base already seen means its other file was listed, so each picture gives one asset.
        if (seen.contains(base))
            continue;
        seen.insert(base);
        ImportAsset asset;
        asset.devicePath = QStringLiteral("DCIM/") + pathBelowDcim(base) + QStringLiteral(".JPG");
        asset.origin = PlanItem::Origin::CameraFolder;
        olderAssets_.append(asset);
    }
}

QString UsbPhone::deviceId() const {
    return serial_;
}

std::optional<ImportAssets> UsbPhone::assets() {
    // With no list, the camera folder's assets are returned, which may be none.
    return list_ ? importAssetsOf(*list_) : olderAssets_;
}

QList<ImportAlbum> UsbPhone::albums() const {
    // Only a Camera Roll list carries albums; an older phone has none.
    return list_ ? importAlbumsOf(*list_) : QList<ImportAlbum>();
}

// Checks done() once first, so a condition already met returns without running a loop. After that,
// done() is checked on each session signal and on a 100 ms tick, and the loop quits when it holds
// or the deadline passes. The result is done() itself, so false means the time ran out. The
// connections have the loop as context and end with it.
bool UsbPhone::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    if (done())
        return true;
    QEventLoop loop;
    const auto check = [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    };
    // Whatever the session says may be what is waited for; the tick serves the time limits.
    ConnectorSession* session = session_.get();
    QObject::connect(session, &ConnectorSession::requestReply, &loop, check);
    QObject::connect(session, &ConnectorSession::requestEnded, &loop, check);
    QObject::connect(session, &ConnectorSession::connectionStateChanged, &loop, check);
    QObject::connect(session, &ConnectorSession::viewsDue, &loop, check);
    QObject::connect(session, &ConnectorSession::connectionLost, &loop, check);
    QObject::connect(session, &ConnectorSession::connectorEnded, &loop, check);
    QObject::connect(session, &ConnectorSession::notAuthorized, &loop, check);
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, check);
    tick.start();
    loop.exec();
    return done();
}

AssetCopy UsbPhone::copy(const CopyOrder& order, const Progress& progress) {
    AssetCopy result;
    if (ended_) {
        result.error = endedWhy_;
        result.deviceGone = true;
        return result;
    }
    protocol::Request request;
    // Request numbers start at 1 and rise with each copy. Replies numbered 0 are taken as this
    // request's too.
    request.number = ++nextRequest_;
    request.inputPath = order.devicePath;
    request.outputPath = order.target;
    // A JPEG copy sends the render parameter, so the capture time cannot travel with it; it is
    // applied after placement below.
    if (order.toJpeg) {
        request.command = protocol::Command::RenderFile;
        request.parameter = protocol::encodeRenderParameter({0, false, true});
    } else {
        request.command = protocol::Command::CopyFile;
        request.parameter = protocol::encodeCaptureTime(order.capturedMs);
    }
    bool done = false;
    bool carried = false;
    bool delivered = false;
    qint64 total = -1;
    qint64 position = -1;
    // The silence deadline is reset by each reply of ours, so 30 s bounds the gap between replies,
    // not the whole copy.
    QDeadlineTimer silence(kSilenceBound);
    ConnectorSession& session = *session_;
    const auto ours = [&](std::uint64_t number) { return number == request.number || number == 0; };
    const QMetaObject::Connection replies = QObject::connect(
        &session, &ConnectorSession::requestReply, &session, [&](const ConnectorReply& reply) {
            if (!ours(reply.request))
                return;
            silence.setRemainingTime(kSilenceBound);
            switch (reply.kind) {
                case ConnectorReply::Kind::ProgressTotal:
                    total = reply.value;
                    break;
                case ConnectorReply::Kind::ProgressPosition:
                    position = reply.value;
                    if (progress)
                        progress(reply.value);
                    break;
                case ConnectorReply::Kind::CopyChecked:
                    result.check = reply.check;
                    result.checked = true;
                    break;
                case ConnectorReply::Kind::PhotoDone:
                    done = true;
                    break;
                default:
                    break;
            }
        });
    const QMetaObject::Connection ended =
        QObject::connect(&session, &ConnectorSession::requestEnded, &session,
                         [&](std::uint64_t number, bool wasDelivered) {
                             // The end of a request counts only for its exact number, never 0.
                             if (number != request.number)
                                 return;
                             carried = true;
                             delivered = wasDelivered;
                         });
    // The handlers are connected before sending, so no reply can be missed.
    session.sendRequest(request);
    const bool answered = waitUntil(
        [&] {
            // Stops when the connector or phone ends, when the request was not delivered, when a
            // delivered request has said done, or after 30 s of silence. The 24 h limit is only a
            // backstop.
            return ended_ || (carried && !delivered) || (carried && done) || silence.hasExpired();
        },
        std::chrono::hours(24));
    // Both handlers capture locals of this call, so they must not outlive it.
    QObject::disconnect(replies);
    QObject::disconnect(ended);

    // An end that comes after PhotoDone falls through, and the finished copy is still judged.
    if (ended_ && !done) {
        result.error = endedWhy_;
        result.deviceGone = true;
    } else if (!answered || silence.hasExpired()) {
        result.error = QStringLiteral("the connector did not answer");
        result.deviceGone = true;
        session.connectorNotAnswering();
        ended_ = true;
        endedWhy_ = QStringLiteral("the connector stopped answering");
    } else if (carried && !delivered) {
        result.error = QStringLiteral("the connector did not take the request");
    } else if (order.toJpeg) {
        result =
            renderedCopy(total, position,
                         result.checked ? std::optional(result.check) : std::nullopt, order.target);
        // The request's lParam holds how to render, so the capture time is given here, to the
        // picture the check names, once it is placed; a picture found there keeps its own.
        if (result.verified && order.capturedMs &&
            result.check.outcome == protocol::CopyOutcome::Placed) {
            QFile placed(result.check.path);
            if (placed.open(QIODevice::ReadOnly))
                placed.setFileTime(QDateTime::fromMSecsSinceEpoch(*order.capturedMs, Qt::UTC),
                                   QFileDevice::FileModificationTime);
        }
    } else {
        // A plain copy counts as verified only if a CopyChecked reply came and its check is
        // verified. Without that reply, the error points to the connector's log.
        result.verified = result.checked && result.check.verified();
        if (!result.verified)
            result.error = result.checked ? QStringLiteral("the copy read back from disk differs")
                                          : QStringLiteral("not copied (see the connector's log)");
    }
    return result;
}

}  // namespace lumidrop::cli
