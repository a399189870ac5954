#pragma once

#include "devicelink/CameraRollList.h"
#include "media/MediaStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace lumidrop {

// The Camera Roll of a phone of today: from the asset table of Photos.sqlite ("ZASSET", or
// "ZGENERICASSET" with the same columns) when it has one, else from the files of DCIM/. Trashed
// and hidden assets are left out; a Live Photo is one asset with its video as companion; a burst
// is one asset (its key frame, else the first kept, else the first) carrying its other frames; an
// asset the database says is edited carries its FullSizeRender under PhotoData/Mutations when the
// phone has it; the order is the capture order.
class CameraRoll {
public:
    // The database is the device's: only stored tables are read (not views or virtual tables),
    // with bounds on the rows read and the work done; what was refused, cut short or read
    // otherwise than written is said in notes, one line each, when notes is given.

    // The asset table's name in the database at path, when it has one with ZDIRECTORY and
    // ZFILENAME; empty otherwise.
    static QString assetTable(const QString& sqlitePath, QStringList* notes = nullptr);

    // From the database at sqlitePath, a private local copy: it is opened for writing so that its
    // write-ahead log ("-wal" beside it) is applied, and its shared-memory index ("-shm") is
    // rebuilt from that log, as one copied from a live phone may not match it. Nothing when it has
    // no usable asset table, or reading it took more work than any phone's library. The store
    // tells which originals are on the phone. A capture time that is not a time (text, a blob,
    // a year outside 1902-2099) is not taken: such a photo has its file's time.
    static std::optional<CameraAssets> fromDatabase(const QString& sqlitePath, MediaStore& store,
                                                    QStringList* notes = nullptr);
    // From the camera folders DCIM/*/ alone.
    static CameraAssets fromFolders(MediaStore& store);
    // The database when it serves, else the folders.
    static CameraAssets list(const QString& sqlitePath, MediaStore& store,
                             QStringList* notes = nullptr);

    // The phone's own albums in the database at sqlitePath (read after fromDatabase has applied its
    // log): the user's albums of "ZGENERICALBUM" that are not trashed, in title order, each with
    // the indexes in assets of its photos. The table joining albums to assets is named
    // "Z_<n>ASSETS" with the numbers of the iOS version; it is found by its columns. Nothing when
    // the database has no albums, or the assets carry no identity to join them by.
    static QList<PhoneAlbum> albums(const QString& sqlitePath, const CameraAssets& assets,
                                    QStringList* notes = nullptr);

    // The Photos app's own collections of the assets, in its order: Favorites, Videos, Live Photos,
    // Screenshots, Selfies, Panoramas, Bursts and Recently Added (added in the 30 days before
    // nowMs, the current time when not given); each only when it holds an asset, its items in the
    // Camera Roll's order. Each rule reads the columns this database has, found by name; without a
    // database (sqlitePath empty) only what the list itself says: videos, Live Photos, bursts.
    static QList<PhoneAlbum> collections(const QString& sqlitePath, const CameraAssets& assets,
                                         std::optional<qint64> nowMs = std::nullopt,
                                         QStringList* notes = nullptr);

    // The camera folders the assets lie in ("DCIM/100APPLE"), in order.
    static QStringList folders(const CameraAssets& assets);
};

}  // namespace lumidrop
