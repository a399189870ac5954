#pragma once

#include "devicelink/CameraRollList.h"
#include "devicelink/ConnectorProtocol.h"
#include "devicelink/PhotoItem.h"

#include <QObject>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <optional>

class QTimer;

namespace lumidrop {
class ConnectorSession;
}

namespace lumidrop::cli {

// The phone a command works on, reached as the window reaches it: through a connector process
// orvellpx of its own, over the message transport, for a phone on the USB cable ("usb") or a
// device folder alike. The connector runs in a world of its own (runtime and data folders in a
// private temporary folder), so it never meets the connector of a window that runs at the same
// time, makes no tiles (nobody shows them here), and ends with this object.
//
// open() starts it; ready() follows once the chosen phone's photos are listed, or failed() with
// one line saying what stands in the way (no phone, one locked or not trusted, no USB service, a
// connector that ends) and the exit status. With two phones or more and none chosen, it fails with
// status 2 and a line per phone. Everything arrives by signals from the event loop.
class PhoneConnection : public QObject {
    Q_OBJECT
public:
    // How long the phone may take to be read before the command gives up.
    static constexpr std::chrono::seconds kReadPatience{120};
    // How long a running USB service may report no phone before "no phone" is said.
    static constexpr std::chrono::seconds kNoPhoneGrace{3};
    // How long phones plugged in may take to tell their names.
    static constexpr std::chrono::seconds kNamesGrace{3};

    // device: "usb" or the path of a device folder; chosen: a phone's serial number or name
    // (--device), empty for none.
    PhoneConnection(QString device, QString chosen, QObject* parent = nullptr);
    ~PhoneConnection() override;

    // Throws CliError when the connector cannot be started at all.
    void open();
    ConnectorSession& session() const { return *session_; }

    // After ready(): the phone as the connector names it (every request is for it), as the memory
    // of copies knows it, and as a user reads it.
    QString phone() const;
    QString memoryDevice() const;
    QString displayName() const;
    // The Camera Roll as the window's grid has it, and the phone's albums.
    const PhotoItems& cameraRoll() const { return items_; }
    const QList<PhoneAlbum>& albums() const { return albums_; }

Q_SIGNALS:
    void ready();
    void failed(const QString& message, int exitStatus);
    // After ready(): the phone left, or the connector ended.
    void lost(const QString& reason);

private:
    void takeState(const protocol::StateReport& report);
    void evaluate();
    void fail(const QString& message, int exitStatus = 1);
    void readPhotos();
    QString phonesText() const;

    QString device_;
    QString chosen_;
    QTemporaryDir world_;
    std::unique_ptr<ConnectorSession> session_;
    QTimer* patience_ = nullptr;
    QTimer* noPhone_ = nullptr;
    QTimer* names_ = nullptr;
    bool namesWaited_ = false;
    bool noPhoneWaited_ = false;
    QString dueFor_;        // the phone whose photos have been listed
    QString servingAsked_;  // the phone asked to be served
    bool done_ = false;     // ready or failed said
    bool isReady_ = false;
    PhotoItems items_;
    QList<PhoneAlbum> albums_;
};

// Opens the phone, serving the program's event loop until it is ready; throws what stands in the
// way (UsageError for a choice to make, CliError for the rest).
void runUntilOpen(PhoneConnection& phone);

}  // namespace lumidrop::cli
