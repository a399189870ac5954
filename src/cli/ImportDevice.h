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

// One file of an asset to place in the folder.
struct CopyOrder {
    QString devicePath;
    QString target;                    // the file wanted; a taken name gets "NAME (1).EXT"
    std::optional<qint64> capturedMs;  // the copy's modification time
    bool toJpeg = false;  // decoded and written as a full-size JPEG (EXIF date and camera kept)
};

// How an import's files reach the folder: through the connector's fetching, verified.
class AssetCopying {
public:
    using Progress = std::function<void(qint64 bytesDone)>;
    virtual ~AssetCopying() = default;
    virtual AssetCopy copy(const CopyOrder& order, const Progress& progress) = 0;
};

// The end of a written JPEG as a copy's result: it counts once the whole file is in place (its
// progress reached its total). Such a file is a new picture, so it has no digest of the device's
// bytes.
AssetCopy renderedCopy(qint64 total, qint64 position, const QString& target);

// Copies assets from a device source through the connector's own fetching and rendering (the
// same streaming, verification and placement as the connector process, its test hook included).
// copy() may run on several threads at once when the source allows it.
class AssetCopier : public AssetCopying {
public:
    AssetCopier(std::unique_ptr<DeviceSource> source, QString logFile);
    AssetCopy copy(const CopyOrder& order, const Progress& progress) override;

private:
    std::unique_ptr<DeviceSource> source_;
    ConnectorLog log_;
    std::function<void(const QString&)> afterPlacing_;
};

// A device named on the command line: a folder, or "usb", the phone on the cable through the
// connector process.
struct ImportDevice {
    std::shared_ptr<AssetSource> assets;
    std::shared_ptr<AssetCopying> copier;
    // How many copies may run at once: each waits mostly for its flush to disk, so several
    // overlap where the source takes reads from several threads (a folder does). 0: one at a
    // time on the calling thread (the connector's replies come through its event loop).
    int parallelCopies = 1;
};
// Throws CliError when the device cannot be used. logFile: where the copies' problems go.
ImportDevice openImportDevice(const QString& device, const QString& logFile);

}  // namespace lumidrop::cli
