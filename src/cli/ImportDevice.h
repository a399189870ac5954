#pragma once

#include "connector/ConnectorLog.h"
#include "connector/DeviceSource.h"
#include "devicelink/ConnectorProtocol.h"
#include "imports/ImportAsset.h"

#include <QString>

#include <functional>
#include <memory>

namespace lumidrop::cli {

// The Camera Roll of a device folder of the classic layout: the ".JPG" files of its camera
// folders DCIM/*/ (the ".THM" beside them are thumbnails), in capture order. Such a layout keeps
// no capture time of its own here, so the file's modification time stands for it (the time the
// phone wrote the photo). Its copies keep the older camera-folder names.
class FolderCameraRoll : public AssetSource {
public:
    explicit FolderCameraRoll(QString folder);
    QString deviceId() const override;
    std::optional<ImportAssets> assets() override;

private:
    QString folder_;
};

// How one copy ended.
struct AssetCopy {
    bool verified = false;      // placed or found, and read back equal
    protocol::CopyCheck check;  // when the file was placed (also for a mismatch)
    bool checked = false;
    QString error;  // why it failed
};

// Copies assets from a device source through the connector's own fetching (the same streaming,
// verification and placement as the connector process, its test hook included). copy() may run
// on several threads at once when the source allows it.
class AssetCopier {
public:
    using Progress = std::function<void(qint64 bytesDone)>;

    AssetCopier(DeviceSource& source, QString logFile);
    AssetCopy copy(const ImportAsset& asset, const QString& target, const Progress& progress);

private:
    DeviceSource& source_;
    ConnectorLog log_;
    std::function<void(const QString&)> afterPlacing_;
};

// A device named on the command line: a folder today ("usb" to come through the connector).
struct ImportDevice {
    std::unique_ptr<DeviceSource> source;
    std::unique_ptr<AssetSource> assets;
    // How many copies may run at once: each waits mostly for its flush to disk, so several
    // overlap where the source takes reads from several threads (a folder does).
    int parallelCopies = 1;
};
// Throws CliError when the device cannot be used.
ImportDevice openImportDevice(const QString& device);

}  // namespace lumidrop::cli
