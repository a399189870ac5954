#pragma once

#include "imports/ImportMemory.h"
#include "imports/OutputPlan.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace lumidrop {

// One asset of a device's Camera Roll as an import takes it.
struct ImportAsset {
    QString devicePath;                       // "DCIM/100APPLE/IMG_0001.HEIC"
    QString companionPath;                    // a Live Photo's video, else empty
    qint64 size = -1;                         // of the original; -1 when not known
    qint64 modifiedMs = 0;                    // the original's modification time; 0 when not known
    std::optional<qint64> capturedMs;         // when it was taken, ms since 1970 UTC
    std::optional<int> captureOffsetSeconds;  // the offset from UTC of its local time then
    QString uuid;                             // the asset table's ZUUID, when the device has one
    QString album;                            // the album it was listed from; empty for none
    bool originalMissing = false;             // only iCloud holds the original
    PlanItem::Origin origin = PlanItem::Origin::DeviceFile;
    qint64 imageId = 0;  // a synchronised library picture: its Photo Database image ID
    int gridIndex = -1;  // a library picture: its tile, today's name

    // The key the memory knows it by: its UUID when known, else path, size and time, else (a
    // library picture) its image ID.
    QString memoryKey() const {
        if (!uuid.isEmpty())
            return assetkey::uuid(uuid);
        return devicePath.isEmpty() && origin == PlanItem::Origin::LibraryPicture
                   ? assetkey::libraryImage(imageId)
                   : assetkey::file(devicePath, size, modifiedMs);
    }
    // What the output plan needs of it.
    PlanItem planItem() const {
        PlanItem item;
        item.origin = origin;
        item.devicePath = devicePath;
        item.gridIndex = gridIndex;
        if (capturedMs)
            item.captured = QDateTime::fromMSecsSinceEpoch(*capturedMs, Qt::UTC);
        item.captureOffsetSeconds = captureOffsetSeconds;
        item.album = album;
        return item;
    }
};

using ImportAssets = QList<ImportAsset>;

// One of the device's own albums: its title and its assets (indexes into the Camera Roll).
struct ImportAlbum {
    QString title;
    QList<int> items;
};

// Where an import finds a device's assets: the camera folders of a device folder of the older
// layout, or the connector's list of a phone on the cable.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The device as the memory knows it: its serial number, or the device folder's path.
    virtual QString deviceId() const = 0;
    // The Camera Roll, in capture order; nothing when the device cannot be read.
    virtual std::optional<ImportAssets> assets() = 0;
    // The device's own albums in title order, read with assets(); devices without any say none.
    virtual QList<ImportAlbum> albums() const { return {}; }
};

}  // namespace lumidrop
