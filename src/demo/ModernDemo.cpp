/*
 * Builds a demo phone folder: a fixed set of assets with pictures, movies, edits and thumbnails,
 * plus a Photos.sqlite library describing them. The constructor turns kRecipes into
 * ModernDemoAsset values and draws each picture once. encodeFiles encodes everything into a map
 * from device paths to bytes. writeInto writes those files under a root and then calls
 * writeDatabase, which in turn calls writeAlbums for the album tables. An asset's number doubles
 * as its row key, so album links, extra attributes and asset rows all refer to assets by number.
 */
#include "demo/ModernDemo.h"
#include "demo/DeviceFolder.h"

#include "demo/DemoPainter.h"
#include "demo/ExifWriter.h"
#include "demo/HeicWriter.h"
#include "demo/MovieWriter.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "platform/AtomicFileWriter.h"
#include "platform/LeReader.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <sqlite3.h>

namespace lumidrop {

namespace {

// 2024-06-01 09:00:00 UTC in Core Data seconds (from 2001-01-01).
constexpr double kFirstCreated = 738925200.0;
// Longer side of the thumbnails kept under PhotoData; an 800 × 600 picture gets a 256 × 192 one.
constexpr int kPhoneThumbnailSide = 256;

// One asset as listed in kRecipes. hoursAfterFirst sets the capture time from kFirstCreated;
// trashed, iCloudOnly and onlyInLog decide how the file and its row appear; embedded asks for a
// thumbnail inside the file. The trailing fields have defaults, so most entries stop early.
struct Recipe {
    int number;
    const char* path;
    ModernDemoAsset::Kind kind;
    int subtype;
    DemoShape shape;  // as seen
    int orientation;
    double hoursAfterFirst;
    bool trashed = false;
    bool iCloudOnly = false;
    bool onlyInLog = false;
    bool phoneThumbnail = false;
    bool embedded = true;
};

using K = ModernDemoAsset::Kind;
// Fields are positional; after the hours come trashed, iCloudOnly, onlyInLog, phoneThumbnail and
// embedded. So IMG_0001 and IMG_0005 have phone thumbnails, IMG_0006 is trashed, IMG_0007 is only
// in iCloud and IMG_0010 only in the log. IMG_0003, IMG_0005, IMG_0009, IMG_0011 and IMG_0017 have
// no embedded thumbnail.
const Recipe kRecipes[] = {
    {1, "DCIM/100APPLE/IMG_0001.HEIC", K::Photo, 0, DemoShape::Landscape, 1, 0, false, false, false,
     true},
    {2, "DCIM/100APPLE/IMG_0002.JPG", K::Photo, 0, DemoShape::Portrait, 6, 1},
    {3, "DCIM/100APPLE/IMG_0003.PNG", K::Photo, 10, DemoShape::Portrait, 1, 2, false, false, false,
     false, false},
    {4, "DCIM/100APPLE/IMG_0004.HEIC", K::LivePhoto, 2, DemoShape::Landscape, 1, 3},
    {5, "DCIM/100APPLE/IMG_0005.MOV", K::Video, 0, DemoShape::Wide, 1, 4, false, false, false, true,
     false},
    {6, "DCIM/101APPLE/IMG_0006.HEIC", K::Photo, 0, DemoShape::Square, 1, 5, true},
    {7, "DCIM/101APPLE/IMG_0007.HEIC", K::Photo, 0, DemoShape::Landscape, 1, 6, false, true},
    {8, "DCIM/101APPLE/IMG_0008.HEIC", K::Photo, 0, DemoShape::Portrait, 6, 8},
    // Taken before IMG_0008: the order is the capture order, not the names'.
    {9, "DCIM/101APPLE/IMG_0009.JPG", K::Photo, 0, DemoShape::Landscape, 1, 7, false, false, false,
     false, false},
    {10, "DCIM/101APPLE/IMG_0010.HEIC", K::Photo, 0, DemoShape::Square, 1, 9, false, false, true},
    // A panorama, a burst of five (IMG_0014 the frame kept) and a video whose tile is its frame.
    {11, "DCIM/101APPLE/IMG_0011.JPG", K::Photo, 1, DemoShape::Wide, 1, 7.5, false, false, false,
     false, false},
    {12, "DCIM/101APPLE/IMG_0012.JPG", K::Photo, 0, DemoShape::Landscape, 1, 7.6},
    {13, "DCIM/101APPLE/IMG_0013.JPG", K::Photo, 0, DemoShape::Landscape, 1, 7.61},
    {14, "DCIM/101APPLE/IMG_0014.JPG", K::Photo, 0, DemoShape::Landscape, 1, 7.62},
    {15, "DCIM/101APPLE/IMG_0015.JPG", K::Photo, 0, DemoShape::Landscape, 1, 7.63},
    {16, "DCIM/101APPLE/IMG_0016.JPG", K::Photo, 0, DemoShape::Landscape, 1, 7.64},
    {17, "DCIM/101APPLE/IMG_0017.MOV", K::Video, 0, DemoShape::Wide, 1, 7.7, false, false, false,
     false, false},
};
// Frames 12 to 16 share one burst UUID, and 14 is the kept frame.
constexpr int kFirstBurstFrame = 12;
constexpr int kLastBurstFrame = 16;
constexpr int kBurstKeptFrame = 14;
// Numbers of the assets that get special treatment in the constructor and encodeFiles.
constexpr int kEditedPhoto = 1;
constexpr int kFavorite = 2;
constexpr int kSelfie = 8;
constexpr int kRealMovie = 17;
constexpr int kMovieFrames = 20;  // two seconds at ten frames a second

// Photos in an album may be in Recently Deleted (6) or only in iCloud (7); the trashed album and
// the phone's own album are never shown.
const ModernDemoAlbum kAlbums[] = {
    {QStringLiteral("Summer 2026"), {8, 1, 4, 6}},
    {QStringLiteral("Pets"), {2, 9, 7}},
    {QStringLiteral("Old drafts"), {1, 2}, 2, true},
    {QStringLiteral("Recents"), {1, 2, 3, 4, 5, 7, 8, 9, 10}, 1000},
    {QStringLiteral("Empty album"), {}},
};

// Shown (upright) size for a shape, derived from the longer side. With side 800, Landscape is 800
// × 600, Portrait 600 × 800, Square 600 × 600 and Wide 800 × 450. The final return covers a value
// outside the enum.
QSize shownSize(DemoShape shape, int side) {
    switch (shape) {
        case DemoShape::Landscape:
            return {side, side * 3 / 4};
        case DemoShape::Portrait:
            return {side * 3 / 4, side};
        case DemoShape::Square:
            return {side * 3 / 4, side * 3 / 4};
        case DemoShape::Wide:
            return {side, side * 9 / 16};
    }
    return {side, side};
}

// The stored picture of a shown one: orientation 6 means "turn right to show", so the camera
// stored it turned left.
QImage storedFor(const QImage& shown, int orientation) {
    // rotate(270) in Qt's y-down coordinates turns the picture a quarter turn anticlockwise, so a
    // 600 × 800 shown portrait is stored as 800 × 600.
    return orientation == 6 ? shown.transformed(QTransform().rotate(270)) : shown;
}

// Converts the Core Data time to Unix seconds, then to a clock two hours ahead of UTC, matching
// the "+02:00" offset written beside it.
QString exifDate(double created) {
    return QDateTime::fromSecsSinceEpoch(qint64(created + 978307200.0), QTimeZone::utc())
        .addSecs(2 * 3600)
        .toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

// Encodes at the given quality through JpegEncoder; callers see a failure only as empty bytes.
QByteArray jpeg(const QImage& picture, int quality) {
    QString error;
    return JpegEncoder::encode(picture, quality, &error);
}

// A QuickTime movie that players and our reader accept as such: "ftyp", a "moov" with its "mvhd"
// (duration in a timescale of 600), and the "mdat" its frames would be in.
QByteArray quickTime(double seconds, int seed) {
    // Atoms are big-endian, size first, then type. ftyp is 20 bytes: size, type, the major brand
    // "qt  ", minor version 0 and one compatible brand.
    QByteArray out;
    LeWriter w(out, ByteOrder::Big);
    w.u32(20);
    w.bytes("ftypqt  ");
    w.u32(0);
    w.bytes("qt  ");
    // moov is its 8-byte header plus the 108-byte mvhd. The mvhd body is 100 bytes: 26 bytes of
    // version, times, timescale, duration, rate and volume, 10 reserved, a 36-byte matrix, 24 zero
    // bytes and the next track id.
    w.u32(8 + 8 + 100);
    w.bytes("moov");
    w.u32(8 + 100);
    w.bytes("mvhd");
    w.u32(0);    // version and flags
    w.u32(0);    // created
    w.u32(0);    // modified
    w.u32(600);  // timescale
    // Duration in units of 1/600 s, so 4.5 seconds is 2700.
    w.u32(std::uint32_t(seconds * 600));
    w.u32(0x00010000);  // rate 1.0
    w.u16(0x0100);      // volume 1.0
    out.append(10, '\0');
    const std::uint32_t matrix[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000};
    for (std::uint32_t m : matrix) w.u32(m);
    out.append(24, '\0');
    w.u32(2);  // next track id
    // 300 KiB of pseudo-random bytes from a linear congruential step seeded by seed, so each
    // asset's movie has different content.
    QByteArray frames(300 * 1024, '\0');
    quint32 x = 2166136261u ^ quint32(seed);
    for (char& c : frames) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    w.u32(std::uint32_t(8 + frames.size()));
    w.bytes("mdat");
    w.bytes(frames);
    return out;
}

}  // namespace

QString ModernDemoAsset::phoneThumbnailPath() const {
    // The thumbnail sits in a folder named after the whole device path; IMG_0001 gives
    // PhotoData/Thumbnails/V2/DCIM/100APPLE/IMG_0001.HEIC/5005.JPG.
    return QStringLiteral("PhotoData/Thumbnails/V2/") + devicePath + QStringLiteral("/5005.JPG");
}

// Each asset takes its fields from its recipe, then the per-number rules below; every size follows
// options_.pictureSide.
ModernDemoDevice::ModernDemoDevice(ModernDemoOptions options) : options_(std::move(options)) {
    for (const Recipe& recipe : kRecipes) {
        ModernDemoAsset asset;
        asset.number = recipe.number;
        asset.devicePath = QString::fromLatin1(recipe.path);
        asset.kind = recipe.kind;
        asset.kindSubtype = recipe.subtype;
        asset.trashed = recipe.trashed;
        asset.iCloudOnly = recipe.iCloudOnly;
        asset.onlyInLog = recipe.onlyInLog;
        asset.phoneThumbnail = recipe.phoneThumbnail;
        asset.embeddedThumbnail =
            recipe.embedded && !asset.devicePath.endsWith(QLatin1String(".PNG"));
        asset.orientation = recipe.orientation;
        asset.shown = shownSize(recipe.shape, options_.pictureSide);
        asset.created = kFirstCreated + recipe.hoursAfterFirst * 3600;
        // The number, zero-padded to 12 digits, ends the UUID; asset 7 ends in 000000000007, so
        // UUIDs are unique and the same on every run.
        asset.uuid = QStringLiteral("0DE30000-0000-4000-8000-%1")
                         .arg(recipe.number, 12, 10, QLatin1Char('0'));
        // IMG_0011 is the panorama, a 4:1 strip instead of Wide's 16:9; with side 800 it is 800 ×
        // 200.
        if (recipe.number == 11)
            asset.shown = QSize(options_.pictureSide, options_.pictureSide / 4);
        asset.favorite = recipe.number == kFavorite;
        asset.selfie = recipe.number == kSelfie;
        // Assets from 7.5 hours on (11 to 17) get the shared recent added date in writeDatabase
        // instead of their capture time.
        asset.recentlyAdded = recipe.hoursAfterFirst >= 7.5;
        if (recipe.number >= kFirstBurstFrame && recipe.number <= kLastBurstFrame) {
            asset.burstUuid = QStringLiteral("B0B57000-0000-4000-8000-000000000001");
            // The kept frame gets 16 | 8 = 24 and the others 2; the value is written to
            // ZAVALANCHEPICKTYPE.
            asset.burstPick = recipe.number == kBurstKeptFrame ? 16 | 8 : 2;
        }
        asset.realMovie = recipe.number == kRealMovie;
        // Videos carry a duration and no picture: 2.0 s for the real movie's 20 frames at ten a
        // second, and 4.5 s for the rest. Every other kind gets its upright picture drawn once
        // here.
        if (recipe.kind == K::Video)
            asset.duration = asset.realMovie ? double(kMovieFrames) / 10 : 4.5;
        else
            asset.upright = DemoPainter::draw(recipe.number, asset.shown, DemoPhotoStyle::Camera)
                                .convertToFormat(QImage::Format_RGB888);
        if (recipe.number == kEditedPhoto) {
            // Cropped to a square and warmed, as an edit in the Photos app would.
            const int side = std::min(asset.shown.width(), asset.shown.height());
            QImage edited = asset.upright.copy(
                QRect(QPoint((asset.shown.width() - side) / 2, 0), QSize(side, side)));
            for (int y = 0; y < edited.height(); ++y) {
                uchar* line = edited.scanLine(y);
                for (int x = 0; x < edited.width(); ++x)
                    line[3 * x + 2] = uchar(line[3 * x + 2] / 2);
            }
            asset.editedUpright = edited;
            // The Mutations folder is keyed by the device path without its extension; IMG_0001
            // gives PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.jpg.
            asset.editedPath = QStringLiteral("PhotoData/Mutations/") +
                               asset.devicePath.section(QLatin1Char('.'), 0, -2) +
                               QStringLiteral("/Adjustments/FullSizeRender.jpg");
        }
        // A Live Photo's movie shares its name, so IMG_0004.HEIC pairs with IMG_0004.MOV in the
        // same folder.
        if (recipe.kind == K::LivePhoto)
            asset.companionPath =
                asset.devicePath.section(QLatin1Char('.'), 0, -2) + QStringLiteral(".MOV");
        assets_.append(asset);
    }
}

// Returns device path to bytes for every file the device holds, or nullopt with error set at the
// first failure. writeInto writes in the map's key order.
std::optional<QMap<QString, QByteArray>> ModernDemoDevice::encodeFiles(QString* error) const {
    // Checked up front, since the list has HEIC assets and any of them would fail to encode
    // without it.
    if (!HeicWriter::canEncode()) {
        if (error)
            *error = QStringLiteral("libheif has no HEVC encoder (install libheif's x265 plugin)");
        return std::nullopt;
    }
    QMap<QString, QByteArray> files;
    for (const ModernDemoAsset& asset : assets_) {
        // The extension as written (HEIC, JPG, PNG or MOV) picks the branch below.
        const QString type = asset.devicePath.section(QLatin1Char('.'), -1);
        if (asset.kind == K::Video && asset.realMovie) {
            QList<QImage> frames;
            // Twenty copies of the same drawing at 320 × 180; MovieWriter sets its own error on
            // failure.
            for (int f = 0; f < kMovieFrames; ++f)
                frames.append(
                    DemoPainter::draw(asset.number, QSize(320, 180), DemoPhotoStyle::Camera));
            const QByteArray movie = MovieWriter::encode(frames, {}, error);
            if (movie.isEmpty())
                return std::nullopt;
            files.insert(asset.devicePath, movie);
        } else if (asset.kind == K::Video) {
            // Other videos are a container with the right duration but no real frames.
            files.insert(asset.devicePath, quickTime(asset.duration, asset.number));
        } else {
            // Each file stores the picture as the camera did, with orientation telling a reader
            // how to show it.
            const QImage stored = storedFor(asset.upright, asset.orientation);
            ExifFields exif;
            exif.orientation = asset.orientation;
            exif.dateTimeOriginal = exifDate(asset.created);
            exif.offsetTimeOriginal = QStringLiteral("+02:00");  // kTimeZoneOffsetSeconds
            QByteArray bytes;
            if (type == QLatin1String("HEIC")) {
                HeicWriter::Options heic;
                heic.exifOrientation = asset.orientation;
                heic.exifTiff = ExifWriter::tiff(exif);
                // The HEIC thumbnail is scaled from the picture without grain, while the main item
                // is encoded with grain added.
                heic.thumbnailSide = asset.embeddedThumbnail ? 320 : 0;
                heic.thumbnailFrom = stored;
                bytes = HeicWriter::encode(DemoPainter::withGrain(stored, quint32(asset.number)),
                                           heic, error);
            } else if (type == QLatin1String("JPG")) {
                // The JPEG thumbnail fits a 160 box, so an 800 × 600 stored picture gives 160 ×
                // 120; it is placed in IFD1.
                if (asset.embeddedThumbnail)
                    exif.thumbnailJpeg =
                        jpeg(stored.scaled(stored.size().scaled(160, 160, Qt::KeepAspectRatio),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                             80);
                bytes = ExifWriter::insertIntoJpeg(
                    jpeg(DemoPainter::withGrain(stored, quint32(asset.number)), 92),
                    ExifWriter::tiff(exif));
            } else {
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                // PNG gets no EXIF, orientation or thumbnail; IMG_0003's recipe uses orientation
                // 1.
                stored.save(&buffer, "PNG");
            }
            // An encoder's own message is kept, and a generic one is written only when none was
            // set.
            if (bytes.isEmpty()) {
                if (error && error->isEmpty())
                    *error = QStringLiteral("cannot encode %1").arg(asset.devicePath);
                return std::nullopt;
            }
            // iCloud-only assets are still encoded, so a failure still stops the run, but they get
            // no file on the device; their database row stays.
            if (!asset.iCloudOnly)
                files.insert(asset.devicePath, bytes);
        }
        if (!asset.companionPath.isEmpty())
            files.insert(asset.companionPath, quickTime(2.8, asset.number + 100));
        if (!asset.editedPath.isEmpty())
            files.insert(asset.editedPath, jpeg(asset.editedUpright, 90));
        // The phone thumbnail is drawn again at its small size rather than scaled from the full
        // picture.
        if (asset.phoneThumbnail) {
            const QImage small = DemoPainter::draw(
                asset.number,
                asset.shown.scaled(kPhoneThumbnailSide, kPhoneThumbnailSide, Qt::KeepAspectRatio),
                DemoPhotoStyle::Camera);
            files.insert(asset.phoneThumbnailPath(), jpeg(small, 85));
        }
    }
    return files;
}

bool ModernDemoDevice::writeDatabase(const QString& root, QString* error) const {
    // Built in a folder of its own and copied while the connection is open: closing it would
    // move the log's rows into the main file.
    QTemporaryDir building;
    if (!building.isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    // The temporary folder and its files are removed when building leaves scope, which is after
    // the copies below.
    const QString path = building.path() + QStringLiteral("/Photos.sqlite");
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite may return a handle even when opening fails, so it is closed here; closing a null
        // handle does nothing.
        sqlite3_close(raw);
        if (error)
            *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(raw, sqlite3_close);
    // Runs one or more statements; on failure it fills error with SQLite's message and frees that
    // message.
    const auto exec = [&](const QByteArray& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db.get(), sql.constData(), nullptr, nullptr, &message) == SQLITE_OK)
            return true;
        if (error)
            *error = QStringLiteral("SQLite: %1").arg(QString::fromUtf8(message));
        sqlite3_free(message);
        return false;
    };
    // The table name is one of the two this device variant knows, never outside data.
    const QByteArray table = options_.assetTable == QLatin1String("ZGENERICASSET")
                                 ? QByteArray("ZGENERICASSET")
                                 : QByteArray("ZASSET");
    // The columns each layout has, in its order; the readers find them by name.
    const QByteArray columns =
        options_.olderColumns
            ? QByteArray(
                  "Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZUUID VARCHAR, "
                  "ZADJUSTMENTTIMESTAMP TIMESTAMP, ZCAMERACAPTUREDEVICE INTEGER, "
                  "ZAVALANCHEPICKTYPE INTEGER, ZAVALANCHEUUID VARCHAR, ZFILENAME VARCHAR, "
                  "ZDIRECTORY VARCHAR, ZADDEDDATE TIMESTAMP, ZFAVORITE INTEGER, ZKIND "
                  "INTEGER, ZKINDSUBTYPE INTEGER, ZTRASHEDSTATE INTEGER, ZHIDDEN INTEGER, "
                  "ZWIDTH INTEGER, ZHEIGHT INTEGER, ZORIENTATION INTEGER, ZDURATION FLOAT, "
                  "ZDATECREATED TIMESTAMP")
            : QByteArray(
                  "Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZKIND INTEGER, "
                  "ZKINDSUBTYPE INTEGER, ZTRASHEDSTATE INTEGER, ZHIDDEN INTEGER, ZWIDTH "
                  "INTEGER, ZHEIGHT INTEGER, ZORIENTATION INTEGER, ZDURATION FLOAT, "
                  "ZDATECREATED TIMESTAMP, ZDIRECTORY VARCHAR, ZFILENAME VARCHAR, ZUUID "
                  "VARCHAR, ZFAVORITE INTEGER, ZHASADJUSTMENTS INTEGER, "
                  "ZISDETECTEDSCREENSHOT INTEGER, ZADDEDDATE TIMESTAMP, ZAVALANCHEUUID "
                  "VARCHAR, ZAVALANCHEPICKTYPE INTEGER");
    // WAL with automatic checkpoints off keeps every row in the -wal file until the explicit
    // checkpoint below decides what reaches the main file.
    if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA wal_autocheckpoint=0") ||
        !exec("CREATE TABLE " + table + " (" + columns + ")") ||
        // The phone keeps each asset's time zone beside it, and the newer layout the camera
        // that took it too.
        !exec("CREATE TABLE ZADDITIONALASSETATTRIBUTES (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, "
              "Z_OPT INTEGER, ZASSET INTEGER, ZTIMEZONEOFFSET INTEGER, ZTIMEZONENAME VARCHAR" +
              QByteArray(options_.olderColumns ? ")" : ", ZCAMERACAPTUREDEVICE INTEGER)")))
        return false;
    sqlite3_stmt* insertRaw = nullptr;
    const QByteArray edits =
        options_.olderColumns ? QByteArray("ZADJUSTMENTTIMESTAMP") : QByteArray("ZHASADJUSTMENTS");
    const QByteArray screenshotOrCamera = options_.olderColumns
                                              ? QByteArray("ZCAMERACAPTUREDEVICE")
                                              : QByteArray("ZISDETECTEDSCREENSHOT");
    // One statement serves both layouts: ?14 and ?15 go to the edit and screenshot-or-camera
    // columns chosen above. Z_ENT is 3, Z_OPT 1 and ZHIDDEN 0 on every row. If preparing fails, a
    // statement that cannot succeed is run through exec, which fills error and yields false.
    if (sqlite3_prepare_v2(db.get(),
                           "INSERT INTO " + table +
                               " (Z_PK, Z_ENT, Z_OPT, ZKIND, ZKINDSUBTYPE, ZTRASHEDSTATE, ZHIDDEN, "
                               "ZWIDTH, ZHEIGHT, ZORIENTATION, ZDURATION, ZDATECREATED, "
                               "ZDIRECTORY, ZFILENAME, ZUUID, ZFAVORITE, " +
                               edits + ", " + screenshotOrCamera +
                               ", ZADDEDDATE, ZAVALANCHEUUID, ZAVALANCHEPICKTYPE) VALUES "
                               "(?1, 3, 1, ?2, ?3, ?4, 0, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, "
                               "?14, ?15, ?16, ?17, ?18)",
                           -1, &insertRaw, nullptr) != SQLITE_OK)
        return exec("SELECT error");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert(insertRaw, sqlite3_finalize);
    // Added to the library when taken; the newest a day before the device was written.
    const double recent =
        double(options_.addedMs.value_or(QDateTime::currentMSecsSinceEpoch())) / 1000.0 -
        978307200.0 - 24 * 3600.0;
    const auto insertRow = [&](const ModernDemoAsset& a) {
        sqlite3_stmt* s = insert.get();
        // clear_bindings makes unbound parameters NULL, so ?14 stays NULL for unedited rows in the
        // older layout and ?17 stays NULL for assets outside the burst.
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        const QByteArray folder = a.devicePath.section(QLatin1Char('/'), 0, -2).toUtf8();
        const QByteArray name = a.devicePath.section(QLatin1Char('/'), -1).toUtf8();
        const QByteArray uuid = a.uuid.toUtf8();
        const QByteArray burst = a.burstUuid.toUtf8();
        sqlite3_bind_int(s, 1, a.number);
        // ZKIND is 1 for videos and 0 for photos and Live Photos.
        sqlite3_bind_int(s, 2, a.kind == K::Video ? 1 : 0);
        sqlite3_bind_int(s, 3, a.kindSubtype);
        sqlite3_bind_int(s, 4, a.trashed ? 1 : 0);
        sqlite3_bind_int(s, 5, a.shown.width());
        sqlite3_bind_int(s, 6, a.shown.height());
        sqlite3_bind_int(s, 7, a.orientation);
        sqlite3_bind_double(s, 8, a.duration);
        sqlite3_bind_double(s, 9, a.created);
        // SQLITE_TRANSIENT has SQLite copy the text when it is bound.
        sqlite3_bind_text(s, 10, folder.constData(), int(folder.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 11, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 12, uuid.constData(), int(uuid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 13, a.favorite ? 1 : 0);
        const bool edited = !a.editedPath.isEmpty();
        if (options_.olderColumns) {
            // The older layout records an edit as a time an hour after capture, and marks the
            // camera as 1 for the selfie.
            if (edited)
                sqlite3_bind_double(s, 14, a.created + 3600);  // else NULL: never edited
            sqlite3_bind_int(s, 15, a.selfie ? 1 : 0);
        } else {
            sqlite3_bind_int(s, 14, edited ? 1 : 0);
            // The newer layout marks subtype 10 (IMG_0003) as a detected screenshot.
            sqlite3_bind_int(s, 15, a.kindSubtype == 10 ? 1 : 0);
        }
        // Recently added assets share one added date; the others were added when taken.
        sqlite3_bind_double(s, 16, a.recentlyAdded ? recent : a.created);
        if (!burst.isEmpty())
            sqlite3_bind_text(s, 17, burst.constData(), int(burst.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 18, a.burstPick);
        // Numbers only, never outside data, go into the row, joined to the asset by its Z_PK.
        return (sqlite3_step(s) == SQLITE_DONE || exec("SELECT error")) &&
               exec(
                   "INSERT INTO ZADDITIONALASSETATTRIBUTES (Z_PK, Z_ENT, Z_OPT, ZASSET, "
                   "ZTIMEZONEOFFSET, ZTIMEZONENAME" +
                   QByteArray(options_.olderColumns ? "" : ", ZCAMERACAPTUREDEVICE") +
                   ") VALUES (" + QByteArray::number(a.number + 500) + ", 2, 1, " +
                   QByteArray::number(a.number) + ", " +
                   QByteArray::number(kTimeZoneOffsetSeconds) + ", 'GMT+0200'" +
                   QByteArray(options_.olderColumns ? "" : (a.selfie ? ", 1" : ", 0")) + ")");
    };
    // Rows outside the log go first, then the albums, then a TRUNCATE checkpoint that moves all of
    // them into Photos.sqlite and empties the log.
    for (const ModernDemoAsset& a : assets_)
        if (!a.onlyInLog && !insertRow(a))
            return false;
    if (!writeAlbums(db.get(), error))
        return false;
    // Everything so far goes into the main file; the newest photo stays in the log.
    if (!exec("PRAGMA wal_checkpoint(TRUNCATE)"))
        return false;
    // Only now is IMG_0010 inserted, with its extra-attributes row, so both exist only in the -wal
    // file.
    for (const ModernDemoAsset& a : assets_)
        if (a.onlyInLog && !insertRow(a))
            return false;
    // The empty suffix is Photos.sqlite itself; -wal holds IMG_0010's rows and -shm the index
    // SQLite keeps for the log.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile file(path + QLatin1String(suffix));
        if (!file.open(QIODevice::ReadOnly) ||
            !AtomicFileWriter::write(
                root + QStringLiteral("/PhotoData/Photos.sqlite") + QLatin1String(suffix),
                file.readAll(), Placement::Replace)) {
            if (error)
                *error = QStringLiteral("cannot copy %1%2").arg(path, QLatin1String(suffix));
            return false;
        }
    }
    return true;
}

// Copied out of kAlbums, the same list that writeAlbums writes.
QList<ModernDemoAlbum> ModernDemoDevice::albums() {
    return QList<ModernDemoAlbum>(std::begin(kAlbums), std::end(kAlbums));
}

bool ModernDemoDevice::writeAlbums(sqlite3* db, QString* error) const {
    // Numbers only, never outside data, go into the table's name.
    const QByteArray join = "Z_" + QByteArray::number(options_.albumEntity) + "ASSETS";
    const QByteArray albumColumn = "Z_" + QByteArray::number(options_.albumEntity) + "ALBUMS";
    const QByteArray assetColumn = "Z_" + QByteArray::number(options_.assetEntity) + "ASSETS";
    const QByteArray orderColumn = "Z_FOK_" + QByteArray::number(options_.assetEntity) + "ASSETS";
    const QByteArray sql =
        "CREATE TABLE ZGENERICALBUM (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, ZKIND INTEGER, "
        "ZTRASHEDSTATE INTEGER, ZTITLE VARCHAR);"
        "CREATE TABLE " +
        join + " (" + albumColumn + " INTEGER, " + assetColumn + " INTEGER, " + orderColumn +
        " INTEGER, PRIMARY KEY (" + albumColumn + ", " + assetColumn + "));";
    char* message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        if (error)
            *error = QStringLiteral("SQLite: %1").arg(QString::fromUtf8(message));
        sqlite3_free(message);
        return false;
    }
    sqlite3_stmt* album = nullptr;
    sqlite3_stmt* member = nullptr;
    // A failed prepare leaves a null statement; ok below then starts false and nothing is
    // inserted.
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZGENERICALBUM (Z_PK, Z_ENT, ZKIND, ZTRASHEDSTATE, ZTITLE) "
                       "VALUES (?1, 26, ?2, ?3, ?4)",
                       -1, &album, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO " + join + " VALUES (?1, ?2, ?3)", -1, &member, nullptr);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> albumOwner(album, sqlite3_finalize);
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> memberOwner(member, sqlite3_finalize);
    bool ok = album && member;
    // Albums get keys 101 to 105 in kAlbums order, and each album row gets Z_ENT 26.
    int key = 100;
    for (const ModernDemoAlbum& a : kAlbums) {
        if (!ok)
            break;
        ++key;
        const QByteArray title = a.title.toUtf8();
        sqlite3_reset(album);
        sqlite3_bind_int(album, 1, key);
        sqlite3_bind_int(album, 2, a.kind);
        sqlite3_bind_int(album, 3, a.trashed ? 1 : 0);
        sqlite3_bind_text(album, 4, title.constData(), int(title.size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(album) == SQLITE_DONE;
        // The order inside the album is its own, kept by the ordering column.
        int position = 1024;
        for (int number : a.numbers) {
            sqlite3_reset(member);
            sqlite3_bind_int(member, 1, key);
            sqlite3_bind_int(member, 2, number);  // the asset's Z_PK is its number
            // Positions run 2048, 3072, 4096 and so on, since the increment comes before each
            // binding.
            sqlite3_bind_int(member, 3, position += 1024);
            // Once a step fails, later steps are skipped, and the outer loop stops at the next
            // album.
            ok = ok && sqlite3_step(member) == SQLITE_DONE;
        }
    }
    // sqlite3_errmsg reports the most recent failure on db.
    if (!ok && error)
        *error = QStringLiteral("SQLite: %1").arg(QString::fromUtf8(sqlite3_errmsg(db)));
    return ok;
}

bool ModernDemoDevice::writeInto(const QString& root, QString* error) const {
    // Every file is encoded before anything is written, so an encoding failure leaves the root
    // untouched.
    const auto files = encodeFiles(error);
    if (!files)
        return false;
    for (auto it = files->cbegin(); it != files->cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        // Each file's parent folders are made first, since device paths are nested.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!AtomicFileWriter::write(path, it.value(), Placement::Replace)) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    // writeDatabase copies Photos.sqlite and its log files into this folder.
    QDir().mkpath(root + QStringLiteral("/PhotoData"));
    return writeDatabase(root, error);
}

bool ModernDemoDevice::write(const QString& dir, QString* error) const {
    // writeDeviceFolder is given writeInto as the step that fills the folder it names.
    return writeDeviceFolder(
        dir, [this](const QString& folder, QString* why) { return writeInto(folder, why); }, error);
}

}  // namespace lumidrop
