/*
 * Opens a phone on the cable or a device folder through a connector process and waits until the
 * chosen phone's Camera Roll is listed. open() checks the folder and prepares private run and data
 * folders. It exports them through the environment, starts the ConnectorSession and connects its
 * signals and three timers. Every state or phone change leads to evaluate(), which picks the
 * phone, asks the session to serve it, and calls readPhotos() once views are due for it. fail()
 * and readPhotos() both set done_, so at most one of failed or ready is emitted. runUntilOpen runs
 * the application loop for this and turns a failure into an exception.
 */
#include "cli/PhoneConnection.h"

#include "cli/CliSupport.h"
#include "devicelink/CameraFolderNames.h"
#include "devicelink/LocalNames.h"
#include "platform/DeviceSetting.h"
#include "platform/Paths.h"
#include "session/ConnectorSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>

namespace lumidrop::cli {

namespace {

// Larger is not a list the connector wrote (a phone's 100,000 items take about 40 MB).
constexpr qint64 kMaxListBytes = qint64(256) << 20;

QString phoneName(const protocol::StateReport& report) {
    return report.name.isEmpty() ? QStringLiteral("the iPhone") : report.name;
}

// The timer is made but not started. Its parent deletes it with the connection.
QTimer* singleShot(std::chrono::milliseconds after, QObject* parent) {
    auto* timer = new QTimer(parent);
    timer->setSingleShot(true);
    timer->setInterval(after);
    return timer;
}

}  // namespace

PhoneConnection::PhoneConnection(QString device, QString chosen, QObject* parent)
    : QObject(parent), device_(std::move(device)), chosen_(std::move(chosen)) {}

// The session is stopped before it is destroyed along with this object.
PhoneConnection::~PhoneConnection() {
    if (session_)
        session_->stop();
}

void PhoneConnection::open() {
    const bool usb = isUsbSetting(device_);
    // Only a folder setting is checked against the disk here.
    if (!usb) {
        const QFileInfo folder(device_);
        if (!folder.isDir())
            throw CliError(QStringLiteral("no such device folder: %1").arg(device_));
        // A folder of something else would look like a phone without photos.
        const QDir dir(device_);
        if (!dir.exists(QStringLiteral("DCIM")) && !dir.exists(QStringLiteral("PhotoData")) &&
            !dir.exists(QStringLiteral("Photos")))
            throw CliError(QStringLiteral("%1 is not laid out like an iPhone's media folder (it "
                                          "has no DCIM, PhotoData or Photos folder)")
                               .arg(device_));
        // Kept absolute, so the environment variable and the messages carry the full path.
        device_ = folder.absoluteFilePath();
    }
    if (!world_.isValid())
        throw CliError(QStringLiteral("cannot make a temporary folder for the connector"));
    const QString runtime = world_.filePath(QStringLiteral("run"));
    // Ends with '/' so file names can be appended to it directly.
    const QString data = world_.filePath(QStringLiteral("data")) + QLatin1Char('/');
    QDir().mkpath(runtime);
    QDir().mkpath(data);
    // Only the owner may use the run folder.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This process and the connector it starts share these: the device, the data folder, and a
    // transport of their own. The connector makes no tiles for a command.
    qputenv("LUMIDROP_DEVICE", usb ? QByteArray("usb") : QFile::encodeName(device_));
    qputenv("LUMIDROP_DATA_DIR", QFile::encodeName(data));
    qputenv("LUMIDROP_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv(protocol::kNoTilesEnvironment, "1");

    // The connector program and its ini file are expected beside this executable.
    const QString programs = executableFolder();
    session_ = std::make_unique<ConnectorSession>(
        SessionPlaces{data, programs, programs + QStringLiteral("orvellpx.ini")});
    ConnectorSession& session = *session_;
    // A serial number chosen is served first; a name is matched once the phones tell theirs.
    session.setPreferredPhone(chosen_);
    // patience_ is the overall deadline. noPhone_ and names_ are grace periods that only set a
    // flag and re-evaluate.
    patience_ = singleShot(kReadPatience, this);
    noPhone_ = singleShot(kNoPhoneGrace, this);
    names_ = singleShot(kNamesGrace, this);
    connect(patience_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("%1 was not read within %2 s")
                 .arg(displayName())
                 .arg(std::chrono::seconds(kReadPatience).count()));
    });
    connect(noPhone_, &QTimer::timeout, this, [this] {
        noPhoneWaited_ = true;
        evaluate();
    });
    connect(names_, &QTimer::timeout, this, [this] {
        namesWaited_ = true;
        evaluate();
    });
    connect(&session, &ConnectorSession::connectionStateChanged, this, &PhoneConnection::takeState);
    connect(&session, &ConnectorSession::phonesChanged, this, &PhoneConnection::evaluate);
    connect(&session, &ConnectorSession::notAuthorized, this, [this] {
        fail(
            QStringLiteral("the iPhone does not trust this computer: unlock it, tap Trust and "
                           "run the command again"));
    });
    connect(&session, &ConnectorSession::viewsDue, this, [this] {
        dueFor_ = session_->servedPhone();
        evaluate();
    });
    connect(&session, &ConnectorSession::launchFailed, this, [this] {
        fail(QStringLiteral("cannot start the connector %1")
                 .arg(executableFolder() + QStringLiteral("orvellpx")));
    });
    // After ready the end is reported as lost. Before it, the end is a failure.
    connect(&session, &ConnectorSession::connectorEnded, this, [this] {
        const QString why = QStringLiteral("the connector orvellpx ended unexpectedly");
        if (isReady_)
            Q_EMIT lost(why);
        else
            fail(why);
    });
    connect(&session, &ConnectorSession::connectionLost, this, [this] {
        // Views must arrive again after a reconnect before photos are read.
        dueFor_.clear();
        if (isReady_)
            Q_EMIT lost(QStringLiteral("%1 was disconnected").arg(displayName()));
    });

    QString error;
    // The order matters: first the transport, then the session, then a check that the connector
    // really started. Only after that do the deadline and the no-phone grace begin.
    if (!session.openWindow(&error))
        throw CliError(QStringLiteral("cannot open the connector's transport: %1").arg(error));
    if (!session.start().installed)
        throw CliError(QStringLiteral(
            "the iPhone's USB service is not installed (usbmuxd and libimobiledevice)"));
    if (!session.connectorStarted())
        throw CliError(QStringLiteral("cannot start the connector %1")
                           .arg(programs + QStringLiteral("orvellpx")));
    patience_->start();
    noPhone_->start();
}

void PhoneConnection::fail(const QString& message, int exitStatus) {
    // Only the first failure is reported; later ones, and any after ready, are ignored.
    if (done_)
        return;
    done_ = true;
    Q_EMIT failed(message, exitStatus);
}

void PhoneConnection::takeState(const protocol::StateReport& report) {
    using protocol::ConnectionState;
    // A phone other than the chosen one may refuse us: that is no reason to stop.
    if (!report.serial.isEmpty() && !chosen_.isEmpty() && report.serial != chosen_ &&
        report.name.compare(chosen_, Qt::CaseInsensitive) != 0)
        return;
    switch (report.state) {
        case ConnectionState::ServiceNotRunning:
            fail(QStringLiteral("the iPhone's USB service (usbmuxd) is not running"));
            break;
        case ConnectionState::Locked:
            fail(QStringLiteral("%1 is locked: unlock it and run the command again")
                     .arg(phoneName(report)));
            break;
        case ConnectionState::TrustPending:
            fail(QStringLiteral("%1 asks whether to trust this computer: tap Trust and run the "
                                "command again")
                     .arg(phoneName(report)));
            break;
        case ConnectionState::TrustDenied:
        case ConnectionState::PairingInvalid:
            fail(QStringLiteral("%1 does not trust this computer: unplug it, plug it in, tap "
                                "Trust and run the command again")
                     .arg(phoneName(report)));
            break;
        case ConnectionState::MediaRefused:
            fail(QStringLiteral("%1 refuses access to its photos: restart it and run the command "
                                "again")
                     .arg(phoneName(report)));
            break;
        // Other states do not fail by themselves; evaluate() decides what they mean.
        default:
            break;
    }
    evaluate();
}

QString PhoneConnection::phonesText() const {
    QStringList lines;
    // One line per phone, "  NAME (SERIAL)", using "an iPhone" when the name is missing.
    for (const protocol::StateReport& phone : session_->phones())
        lines << QStringLiteral("  %1 (%2)")
                     .arg(phone.name.isEmpty() ? QStringLiteral("an iPhone") : phone.name,
                          phone.serial);
    return lines.join(QLatin1Char('\n'));
}

void PhoneConnection::evaluate() {
    if (done_ || !session_)
        return;
    const QList<protocol::StateReport>& phones = session_->phones();
    // With no phone seen, this fails once the grace has run out and otherwise starts the grace.
    if (phones.isEmpty()) {
        if (noPhoneWaited_)
            fail(isUsbSetting(device_)
                     ? QStringLiteral("no iPhone is plugged in (connect it with a data cable)")
                     : QStringLiteral("the device folder %1 cannot be read").arg(device_));
        else if (!noPhone_->isActive())
            noPhone_->start();
        return;
    }
    // A phone has appeared, so the no-phone grace stops. It starts again if all phones go away.
    noPhone_->stop();
    const bool named = std::all_of(phones.begin(), phones.end(),
                                   [](const auto& phone) { return !phone.name.isEmpty(); });
    QString wanted;
    if (chosen_.isEmpty()) {
        // With several phones and no choice, it waits for names so the list shows them, then fails
        // with kExitUsage.
        if (phones.size() > 1) {
            // Which one is not ours to guess: the user chooses.
            if (!named && !namesWaited_) {
                if (!names_->isActive())
                    names_->start();
                return;
            }
            fail(QStringLiteral("%1 iPhones are plugged in; choose one with --device SERIAL or "
                                "--device NAME:\n%2")
                     .arg(phones.size())
                     .arg(phonesText()),
                 kExitUsage);
            return;
        }
        wanted = phones.front().serial;
    } else {
        QStringList matches;
        // A phone matches by exact serial or by name ignoring case, so "kitchen" matches a phone
        // named "Kitchen".
        for (const protocol::StateReport& phone : phones)
            if (phone.serial == chosen_ || phone.name.compare(chosen_, Qt::CaseInsensitive) == 0)
                matches << phone.serial;
        if (matches.size() > 1) {
            fail(
                QStringLiteral("several iPhones are named %1; choose one by its serial number:\n%2")
                    .arg(chosen_, phonesText()),
                kExitUsage);
            return;
        }
        if (matches.isEmpty()) {
            // Its name may still come.
            if (!named && !namesWaited_) {
                if (!names_->isActive())
                    names_->start();
                return;
            }
            fail(QStringLiteral("no iPhone %1 is plugged in; plugged in:\n%2")
                     .arg(chosen_, phonesText()),
                 kExitUsage);
            return;
        }
        wanted = matches.front();
    }
    // A switch is asked for once per wanted phone, and only while the session serves some other
    // phone. Otherwise this waits for the preferred phone set in open().
    if (session_->servedPhone() != wanted) {
        if (servingAsked_ != wanted && !session_->servedPhone().isEmpty()) {
            servingAsked_ = wanted;
            session_->serveDevice(wanted);
        }
        return;
    }
    if (dueFor_ != wanted)
        return;  // its photos are still being listed
    readPhotos();
}

void PhoneConnection::readPhotos() {
    patience_->stop();
    const QString data = session_->dataFolder();
    // The list comes from the connector's JSON file when it copied one, otherwise from the camera
    // folder.
    if (session_->flags().F_CameraRollListCopied) {
        std::optional<CameraRollList> list;
        QFile file(data + localnames::kCameraRollList);
        // A file that cannot be opened or is larger than 256 MiB leaves the list empty, which
        // fails.
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxListBytes)
            list = CameraRollList::fromJson(file.readAll());
        if (!list) {
            fail(QStringLiteral("cannot read the connector's Camera Roll list"));
            return;
        }
        // What the connector refused on the way is said, not kept in its private log.
        for (const QString& note : std::as_const(list->notes))
            printLine(QStringLiteral("%1: %2").arg(displayName(), printable(note)));
        for (qsizetype i = 0; i < list->assets.size(); ++i)
            items_.append(photoItemOf(list->assets[i], int(i)));
        albums_ = list->albums;
    } else {
        items_ = cameraFolderItems(session_->cameraFolder());
    }
    // From here on, later disconnects are reported through lost.
    done_ = true;
    isReady_ = true;
    Q_EMIT ready();
}

QString PhoneConnection::phone() const {
    return session_ ? session_->servedPhone() : QString();
}

QString PhoneConnection::memoryDevice() const {
    return session_ ? session_->deviceId() : QString();
}

QString PhoneConnection::displayName() const {
    // A folder is named by its path, and a phone by the served phone's name when one is known.
    if (!isUsbSetting(device_))
        return device_;
    if (session_)
        for (const protocol::StateReport& phone : session_->phones())
            if (phone.serial == session_->servedPhone() && !phone.name.isEmpty())
                return phone.name;
    return QStringLiteral("the iPhone");
}

void runUntilOpen(PhoneConnection& phone) {
    std::optional<std::pair<QString, int>> failure;
    // These connections end the loop on ready or failure. They are removed after exec so that
    // later runs of the loop by the command are not ended by them.
    QObject::connect(&phone, &PhoneConnection::ready, qApp, &QCoreApplication::quit);
    QObject::connect(&phone, &PhoneConnection::failed, qApp,
                     [&](const QString& message, int status) {
                         // failure is captured by reference. The lambda is disconnected before
                         // failure goes out of scope.
                         failure = {message, status};
                         QCoreApplication::quit();
                     });
    // open() can throw before the loop runs at all.
    phone.open();
    // The program's own loop, run until the phone is ready, and run again by the command after.
    QCoreApplication::exec();
    QObject::disconnect(&phone, nullptr, qApp, nullptr);
    // A usage status becomes UsageError, and any other failure becomes CliError.
    if (failure && failure->second == kExitUsage)
        throw UsageError(failure->first);
    if (failure)
        throw CliError(failure->first);
}

}  // namespace lumidrop::cli
