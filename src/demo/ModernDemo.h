#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>

struct sqlite3;

namespace lumidrop {

// One asset of the modern demo device, described so that tests can check the Camera Roll that
// the connector makes of it without reading the files back.
struct ModernDemoAsset {
    enum class Kind { Photo, Video, LivePhoto };

    int number = 0;         // drawn on the picture
    QString devicePath;     // "DCIM/100APPLE/IMG_0001.HEIC"
    QString companionPath;  // a Live Photo's video
    Kind kind = Kind::Photo;
    int kindSubtype = 0;             // ZKINDSUBTYPE: 2 Live Photo, 10 screenshot
    bool trashed = false;            // in Recently Deleted
    bool iCloudOnly = false;         // a row without its file
    bool onlyInLog = false;          // the newest row, still in "Photos.sqlite-wal"
    bool phoneThumbnail = false;     // has a phone-made thumbnail under PhotoData/Thumbnails/V2
    bool embeddedThumbnail = false;  // the file carries a thumbnail (EXIF or HEIF item)
    int orientation = 1;             // EXIF orientation written in the file
    QSize shown;                     // the picture's size as seen (after orientation)
    double duration = 0;             // videos, seconds
    double created = 0;              // ZDATECREATED: seconds since 2001-01-01 UTC
    QString uuid;
    // The picture as it is meant to be seen (upright); null for videos.
    QImage upright;
    bool favorite = false;
    bool selfie = false;         // taken with the front camera
    bool recentlyAdded = false;  // added in the days before the device was written
    // Edited on the phone: the rendered result, "PhotoData/Mutations/.../FullSizeRender.jpg".
    QString editedPath;
    QImage editedUpright;
    // A burst's frame: the burst's identity and the frame's pick flags (16 key, 8 kept, 2 not).
    QString burstUuid;
    int burstPick = 0;
    // A video drawn as real frames (H.264), with no phone-made thumbnail: its tile is its frame.
    bool realMovie = false;

    bool visible() const { return !trashed; }
    // A tile of the Camera Roll: visible, and of a burst only the frame it shows (the key frame).
    bool tile() const { return visible() && (burstUuid.isEmpty() || (burstPick & 16) != 0); }
    QString phoneThumbnailPath() const;  // "PhotoData/Thumbnails/V2/<devicePath>/5005.JPG"
};

// An album of the demo phone, as "ZGENERICALBUM" holds it.
struct ModernDemoAlbum {
    QString title;
    QList<int> numbers;  // the assets it holds, in its own order
    int kind = 2;        // 2: made by the user; others are the phone's own (smart albums)
    bool trashed = false;
};

struct ModernDemoOptions {
    QString assetTable = QStringLiteral("ZASSET");  // "ZGENERICASSET" as iOS 13 named it
    int pictureSide = 1344;  // longer side of the photos (a phone's are 4032)
    // The Core Data numbers in the name of the table joining albums to assets ("Z_28ASSETS" with
    // "Z_28ALBUMS" and "Z_3ASSETS"): they differ between iOS versions.
    int albumEntity = 28;
    int assetEntity = 3;
    // The older layout of the columns the Photos app's collections are read from: screenshots by
    // their subtype alone, edits by their time (no ZHASADJUSTMENTS), the front camera on the asset
    // table rather than on ZADDITIONALASSETATTRIBUTES, and the columns in another order.
    bool olderColumns = false;
    // When the newest assets were added to the library (ms since 1970 UTC); now when not given.
    std::optional<qint64> addedMs;
};

// The demo device of a phone of today: HEIC photos with thumbnail items, a sideways JPEG with EXIF
// orientation 6, a PNG screenshot, a Live Photo (HEIC + MOV), a video, a trashed and an iCloud-only
// asset in two camera folders, some phone-made thumbnails, an edited photo with its FullSizeRender,
// a favourite, a selfie, a panorama, a burst of five with one picked frame, an H.264 video without
// a phone thumbnail, and a Photos.sqlite "ZASSET" table in write-ahead-log mode whose newest row is
// still only in its log.
class ModernDemoDevice {
public:
    explicit ModernDemoDevice(ModernDemoOptions options = {});

    // Where its photos were taken: UTC+02:00, in their EXIF and in the database's time zones.
    static constexpr int kTimeZoneOffsetSeconds = 2 * 3600;

    // What the device holds; cheap to have, the files are encoded by write().
    const QList<ModernDemoAsset>& assets() const { return assets_; }
    // Its albums, the user's and the phone's own.
    static QList<ModernDemoAlbum> albums();

    // Encodes the files and writes the device folder dir: a folder that does not exist yet
    // appears whole. Fails when libheif has no HEVC encoder.
    bool write(const QString& dir, QString* error = nullptr) const;

private:
    // Every file but the database's, keyed by its path below the device folder.
    std::optional<QMap<QString, QByteArray>> encodeFiles(QString* error) const;
    bool writeInto(const QString& root, QString* error) const;
    bool writeDatabase(const QString& root, QString* error) const;
    bool writeAlbums(sqlite3* db, QString* error) const;

    ModernDemoOptions options_;
    QList<ModernDemoAsset> assets_;
};

}  // namespace lumidrop
