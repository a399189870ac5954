#pragma once

#include "browser/CameraRollTiles.h"
#include "browser/SunImage.h"
#include "browser/TileMarks.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/PhotoItem.h"
#include "iPhonecomponent/ThumbnailDecoder.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace lumidrop {

// The fields a loader gives a new tile.
struct TileFields {
    QString name;  // wanted name; the grid makes it safe and unique
    QString path;  // PathIniPhone
    qint64 imageId = 0;
    TSunImage::Menu menu = TSunImage::Menu::PopupMenu;
    PhotoItem::Kind kind = PhotoItem::Kind::CameraFile;
};

// How a grid load ended. A load that meets a damaged database stops there (the tiles placed so far
// stay); a photo whose picture cannot be read is passed over (or shows a placeholder) and the rest
// load. Every problem is one line of `skipped` or `error`, which the window logs.
struct LoadOutcome {
    QString operation;     // the loader, as the log names it ("LoadAlbumPhotos", "LoadCameraRoll")
    int tiles = 0;         // tiles placed by this load
    bool complete = true;  // false: ended early by an error, or cancelled
    bool cancelled = false;
    QString error;        // why it ended early
    QStringList skipped;  // photos without a tile or picture, and why
    int unreadable = 0;   // photos whose picture could not be read (no tile or a placeholder)

    // The lines for the error log, "Operation: message".
    QStringList logLines() const;
};

// Where a load's photos come from, as its worker found it.
enum class LoadSource {
    Album,           // an album of the Photo Database
    CameraFolder,    // the camera folder's ".JPG" and ".THM" files
    FolderMissing,   // the camera folder cannot be listed
    PhotoTable,      // table "Photo" of the camera database
    AssetTable,      // table "ZGENERICASSET" of the camera database
    NoTable,         // the camera database holds neither table
    CameraRollList,  // the connector's Camera Roll list of a phone of today ("Pdas.ant")
    ListMissing,     // that list cannot be read
};

// The thumbnail side of the tiles of a source.
int thumbnailSide(LoadSource source);

// One photo of a load as the worker hands it over: its tile's fields and picture, already at tile
// size, or why it has none.
struct LoadedPhoto {
    bool hasTile = true;
    TileFields fields;
    QImage picture;
    // The tile waits for its picture (a Camera Roll list's item: it comes later, decoded apart).
    bool placeholder = false;
    TileMarks marks;
    bool unreadable = false;  // its picture could not be read: no tile, or a placeholder
    QString problem;          // for the log; empty when all went well
};

// What the worker hands over at a time, in order.
struct LoadBatch {
    std::optional<LoadSource> source;  // in the first batch
    // With the first batch of a Camera Roll list: the list and what of it the grid shows.
    std::shared_ptr<const CameraRollGrid> cameraRoll;
    QList<LoadedPhoto> photos;
    QString error;  // the load ends here (a damaged database)
};

// What a load reads, taken on the window's thread when it starts, so that the worker shares
// nothing that changes.
struct AlbumInput {
    QStringList ids;                        // the album's image IDs as text, in album order
    QList<std::optional<quint64>> records;  // each ID's record position; none: not in the database
    QByteArray photoDatabase;               // the Photo Database's bytes
    QString thumbnailFile;                  // "Pdaq.ant"
};
struct CameraFolderInput {
    QString folder;
};
struct CameraDatabaseInput {
    QString database;                         // "Pdsq.ant"
    QString slotFile;                         // "Pdst.ant"
    std::optional<CameraRollSlotKind> slots;  // none: no usable thumbnail cache
    // The Photo Library (the synced photos of the asset table) or the Camera Roll (the asset
    // table's other photos).
    bool libraryMode = false;
    // The Camera Roll from table "Photo" when the database has it (the older layout).
    bool photoTableFirst = false;
};
struct CameraRollListInput {
    QString listFile;  // "Pdas.ant"
    // The list read before from that file, if any (then the file is not read again).
    std::shared_ptr<const CameraRollList> known;
    // The phone's album whose items the grid shows (index in the list's albums); -1: every item.
    int album = -1;
};
using LoadInput =
    std::variant<AlbumInput, CameraFolderInput, CameraDatabaseInput, CameraRollListInput>;

// Where the worker sends its batches, and whether it should give up.
class LoadSink {
public:
    virtual ~LoadSink() = default;
    virtual bool cancelled() const = 0;
    virtual void deliver(LoadBatch batch) = 0;
};

// Runs one load on the calling thread (the browser's worker): reads and decodes every photo of the
// input, in order, handing them over in batches (a small first one, so the first tiles show at
// once). Stops at the next photo once the sink is cancelled. Touches no widget.
void runGridLoad(const LoadInput& input, LoadSink& sink);

}  // namespace lumidrop
