#pragma once

#include "connector/ConnectorLog.h"
#include "connector/DeviceSource.h"
#include "devicelink/ConnectorProtocol.h"
#include "imports/ImportAsset.h"
#include "media/DecodeBudget.h"

#include <QString>

#include <functional>
#include <memory>

namespace lumidrop::cli {

// The Camera Roll of a device folder, told apart as the connector tells a phone's layout.
//
// A phone of today (HEIC, PNG, videos and Live Photos in DCIM/, Photos.sqlite with its asset table
// and albums) is listed as the connector lists it: the media library's Camera Roll and albums, read
// from a private copy of the database with its write-ahead log. Its copies keep the phone's names.
//
// The classic layout: the ".JPG" files of its camera folders DCIM/*/ (the ".THM" beside them are
// thumbnails), in capture order. Such a layout keeps no capture time of its own here, so the
// file's modification time stands for it (the time the phone wrote the photo). Its copies keep
// the older camera-folder names.
class FolderCameraRoll : public AssetSource {
public:
    explicit FolderCameraRoll(QString folder);
    QString deviceId() const override;
    std::optional<ImportAssets> assets() override;
    QList<ImportAlbum> albums() const override;

private:
    ImportAssets classicAssets() const;

    QString folder_;
    QList<ImportAlbum> albums_;  // of the last assets()
};

// How one copy ended.
struct AssetCopy {
    bool verified = false;      // placed or found, and read back equal
    protocol::CopyCheck check;  // when the file was placed (also for a mismatch)
    bool checked = false;
    QString error;  // why it failed
    // The device can copy nothing more (its connector ended, the phone left): the import stops.
    bool deviceGone = false;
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
// progress reached its total) and, with the check the connector sends of it, reads back whole; the
// check names where it went. The digest is the written picture's. Without a check (an older
// connector) the progress alone says it, and the file is taken to be where it was asked.
AssetCopy renderedCopy(qint64 total, qint64 position,
                       const std::optional<protocol::CopyCheck>& check, const QString& target);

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
    // The copies converted to JPEG at the same time share it.
    DecodeBudget decodes_{DecodeBudget::kRenderBytes};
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
