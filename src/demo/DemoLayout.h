#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumidrop {

// What the demo device holds, described so that tests of the connector and the
// readers can assert against it without parsing the files the generator wrote.

enum class DemoShape { Landscape, Portrait, Square, Wide };  // 4:3, 3:4, 1:1, 16:9

// Wanted mode meaning "the photo's full-resolution file, or its 640 x 480 picture".
inline constexpr int kDemoFullResolutionMode = 1000;

// One picture container of an image record, in file order.
struct DemoPicture {
    std::uint16_t containerType = 2;  // 2 = thumbnail container; 5 = skipped by every reader
    int formatId = 0;                 // 3004, 3009, 3011, 3008; 0 for a full-resolution file
    QString fileName;                 // as stored, e.g. ":Thumbs:F3008_1.ithmb"
    QString devicePath;               // as located, e.g. "/Photos/Thumbs/F3008_1.ithmb"
    std::uint32_t offset = 0;         // byte offset of the picture in its file
    std::uint32_t size = 0;  // byte size of the picture (the full file for full resolution)
    std::uint16_t verticalPadding = 0;
    std::uint16_t horizontalPadding = 0;
    bool fullResolution = false;  // marker 1 at locator offset 44
    int width = 0;                // stored geometry (thumbnails) or the JPEG's size
    int height = 0;
    // The picture without its paddings and stride columns, in the 24-bit colours a
    // 5:6:5 decoder gives (RGB888). Null for full-resolution files.
    QImage content;

    // The path below the device folder ("Photos/Thumbs/F3008_1.ithmb").
    QString relativePath() const { return devicePath.mid(1); }
};

struct DemoImage {
    std::uint32_t id = 0;
    int number = 0;  // the number drawn on the photo
    DemoShape shape = DemoShape::Landscape;
    QList<DemoPicture> containers;
};

struct DemoAlbum {
    QString name;
    std::uint32_t albumId = 0;
    QList<std::uint32_t> imageIds;
};

// A photo of the Camera Roll: a row of Photos.sqlite and, for DCIM photos, a .JPG/.THM pair.
struct DemoCameraPhoto {
    int number = 0;      // drawn on the photo
    int primaryKey = 0;  // primaryKey of "Photo", or Z_PK of "ZGENERICASSET"
    QString directory;   // "DCIM/100APPLE"
    QString fileName;    // "IMG_0001.JPG"
    QString title;       // column title of "Photo"
    int thumbnailIndex = 0;
    int savedAssetType = 0;  // ZSAVEDASSETTYPE: 256 library, 0 hidden, 3 camera
    bool inDcim = false;     // has a .THM beside it under DCIM/
    DemoShape shape = DemoShape::Landscape;
    // The slot pictures in decoded colours: 158 x 158, and 120 x 120 (of which a
    // reader of the 120-pixel cache shows the top-left 115 x 115).
    QImage thumbnail158;
    QImage thumbnail120;

    QString path() const { return directory + QLatin1Char('/') + fileName; }
    QString thmPath() const;  // DCIM/100APPLE/IMG_0001.THM
};

struct DemoOptions {
    bool assetTable = false;  // table "ZGENERICASSET" instead of "Photo"
    bool cameraThumbs158 = true;
    bool cameraThumbs120 = false;
};

// Camera Roll slot geometry of the two thumbnail caches.
struct DemoSlotGeometry {
    int side;          // pixels drawn per row and rows drawn
    int rowPixels;     // stride in pixels
    int slotBytes;     // size of one slot
    const char* path;  // below the device folder
};
inline constexpr DemoSlotGeometry kSlots158{158, 160, 50588, "PhotoData/Thumbnails/158x158.ithmb"};
inline constexpr DemoSlotGeometry kSlots120{120, 120, 28828, "PhotoData/Thumbnails/120x120.ithmb"};

inline constexpr char kDemoPhotoDatabase[] = "Photos/Photo Database";
inline constexpr char kDemoPhotosSqlite[] = "PhotoData/Photos.sqlite";

struct DemoLayout {
    DemoOptions options;
    QList<DemoAlbum> albums;  // the first is the whole library
    QList<DemoImage> images;  // in file order
    QList<DemoCameraPhoto> cameraPhotos;

    // The image of an ID; an unknown ID gives the first image, as the reader's look-up does.
    const DemoImage* image(std::uint32_t id) const;
    // The container a reader accepts for a wanted mode (14, 15, 16, 17 or
    // kDemoFullResolutionMode): the first in file order that is not type 5 and
    // whose picture has that mode (or, for full resolution, has the marker or mode 17).
    std::optional<DemoPicture> locate(std::uint32_t id, int wantedMode) const;
};

}  // namespace lumidrop
