#pragma once

#include "devicelink/CopiedFlags.h"
#include "iPhonecomponent/ThumbnailDecoder.h"

#include <QString>

#include <optional>

namespace lumidrop {

// The decisions of the grid loaders, without files, widgets or databases.

// Where the Camera Roll comes from: the camera folder when the photo SQLite copy is absent, or
// when the connector said the Camera Roll pictures are in the camera folder (codes 5 and 7).
enum class CameraRollSource { CameraFolder, PhotosDatabase };
CameraRollSource chooseCameraRollSource(const CopiedFlags& flags);

// The slot reader of the Camera Roll thumbnail cache: 158 x 158 when announced, else 120 x 120,
// else none (the row walk stops).
std::optional<CameraRollSlotKind> chooseSlotCache(const CopiedFlags& flags);

// A thumbnail index read as text: an optional sign and decimal digits within 32 bits.
std::optional<qint64> parseThumbnailIndex(const QString& text);

// One tile of a loader: its wanted name (made safe and unique by the grid), the device path the
// copy-out uses, and where its picture comes from.
struct TileSpec {
    QString name;
    QString path;
    qint64 slot = -1;  // Camera Roll cache slot (database rows)
    friend bool operator==(const TileSpec&, const TileSpec&) = default;
};

// A camera folder entry: ".THM" files are moved to their ".JPG" name first, ".JPG" files are
// taken as they are, everything else (lower-case ".jpg" too) is skipped.
struct CameraFolderEntry {
    QString moveTo;  // the ".JPG" name a ".THM" file is moved to; empty for a ".JPG" file
    QString file;    // the file the tile's picture is read from, after the move
    TileSpec tile;
    friend bool operator==(const CameraFolderEntry&, const CameraFolderEntry&) = default;
};
std::optional<CameraFolderEntry> cameraFolderEntry(const QString& fileName);

// A row of table "Photo"; nothing when its thumbnail index does not parse.
std::optional<TileSpec> photoTableTile(const QString& title, const QString& directory,
                                       const QString& thumbnailIndex);

// Which rows of table "ZGENERICASSET" a view shows: the Photo Library the synced photos (256), the
// Camera Roll every other kind but the hidden 0.
bool assetShown(qint64 savedAssetType, bool libraryMode);
std::optional<TileSpec> assetTableTile(const QString& pk, const QString& directory,
                                       const QString& fileName, qint64 savedAssetType,
                                       const QString& thumbnailIndex, bool libraryMode);

// The two fixed queries.
inline constexpr char kPhotoTableQuery[] =
    "Select title,directory,filename,thumbnailIndex from Photo";
inline constexpr char kAssetTableQuery[] =
    "Select Z_PK,ZDIRECTORY,ZFILENAME,ZSAVEDASSETTYPE,ZTHUMBNAILINDEX from ZGENERICASSET";

// Which view a view button asks for: the button named "Buttonlibrary" the Photo Library, any other
// sender (the Camera Roll button, the load timer) the Camera Roll.
bool sendsPhotoLibrary(const QString& senderName);

// The looks of the two view buttons and whether the output-format and resolution radio boxes are
// enabled: only where the photos shown are rendered at the chosen resolution and format. Camera
// Roll photos, and library photos from the asset table, are copied as the device's own files; the
// Camera Roll of a phone of today (cameraRendered) is rendered by the connector from its originals.
struct ViewButtonLook {
    int top;
    int height;
    bool bold;
    bool darkShadowColour;  // font in the system's 3D dark shadow colour, else black
    friend bool operator==(const ViewButtonLook&, const ViewButtonLook&) = default;
};
struct ViewLook {
    bool libraryCurrent;
    ViewButtonLook Buttonlibrary;
    ViewButtonLook Buttoncamera;
    bool radiosEnabled;  // RadioBMP, RadioJpeg, RadioHigh, RadioMid, RadioLow, RadioLowest
    friend bool operator==(const ViewLook&, const ViewLook&) = default;
};
ViewLook viewLook(bool libraryCurrent, bool libraryRendered = true, bool cameraRendered = false);

}  // namespace lumidrop
