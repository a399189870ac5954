#pragma once

#include "cli/ImportDevice.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/ConnectorReply.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace lumidrop {
class ConnectorSession;
}

namespace lumidrop::cli {

// A phone on the USB cable, reached as the application reaches it: through the connector process
// orvellpx with its usb source, over the message transport, the files copied by numbered requests
// (command 6, or 7 for a JPEG of a HEIC photo) whose verification replies say where each copy went.
//
// The connector runs in a world of its own (runtime and data folders in a private temporary
// folder), so that it never meets a connector of a window that runs at the same time, and ends
// with this object. Construction waits for the phone's file list; what stands in the way (no
// phone, a phone locked or not trusted, no USB service, a connector that ends) is a CliError of
// one line.
class UsbPhone : public AssetSource, public AssetCopying {
public:
    // How long the phone may take to be read before the command gives up.
    static constexpr std::chrono::seconds kReadPatience{120};
    // How long a phone may be missing from a running USB service before "no phone" is said.
    static constexpr std::chrono::seconds kNoPhoneGrace{3};
    // How long a request may go without any reply.
    static constexpr std::chrono::seconds kSilenceBound{30};

    UsbPhone();
    ~UsbPhone() override;

    // The phone's serial number.
    QString deviceId() const override;
    std::optional<ImportAssets> assets() override;
    QList<ImportAlbum> albums() const override;
    // One request at a time, served on this thread (the replies come through its event loop).
    AssetCopy copy(const CopyOrder& order, const Progress& progress) override;

private:
    // Runs the event loop until done() holds or `limit` has passed; false then.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    void takeState(const protocol::StateReport& report);
    void readCameraFolder();

    QTemporaryDir world_;
    std::unique_ptr<ConnectorSession> session_;
    QString serial_;
    QString failure_;     // why the phone cannot be used (ends the wait)
    bool ended_ = false;  // the connector ended, or the phone went
    QString endedWhy_;
    std::optional<CameraRollList> list_;
    ImportAssets olderAssets_;  // an older phone's camera folder
    std::uint64_t nextRequest_ = 0;
};

}  // namespace lumidrop::cli
