/*
 * Builds a demo device in memory and writes it to disk. The constructor fills layout_ with the
 * images, albums and camera photos it draws, and files_ with each generated file's bytes, keyed by
 * its path below the device folder. buildLibrary and buildCameraRoll must run before the Photo
 * Database is built, because PhotoDatabaseWriter::build reads the finished layout_. Writing goes
 * through writeDeviceFolder, which hands a folder to writeInto. writeInto writes every entry of
 * files_, then produces Photos.sqlite from layout_ under a temporary name and renames it into
 * place.
 */
#include "demo/DemoDevice.h"
#include "demo/DeviceFolder.h"

#include "demo/DemoPainter.h"
#include "demo/PhotoDatabaseWriter.h"
#include "demo/PhotosSqliteWriter.h"
#include "demo/Rgb565Writer.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "iPhonecomponent/SizeTable.h"
#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <cstdio>

namespace lumidrop {

namespace {

// Where buildLibrary inserts an image's full-resolution container: not at all, directly before its
// format 3008 container, or directly after it.
enum class FullRes { None, BeforeLarge, AfterLarge };

// One row per library photo; row i is photo number i + 1 with image ID kFirstImageId + i.
struct LibraryPhoto {
    DemoShape shape;
    FullRes fullRes;
    const char* fullResName;  // file name object of the full-resolution file
    bool skippedContainer;    // a type-5 container first, which readers must pass over
};

constexpr int kLibraryCount = 12;
constexpr std::uint32_t kFirstImageId = 64;
// Album IDs are kFirstAlbumId plus the album's list index, so the four albums get 100 to 103.
constexpr std::uint32_t kFirstAlbumId = 100;

// Photos 3, 6 and 10 get full-resolution files: 6 and 10 before the large thumbnail, 3 after it.
// Photo 5 carries the skipped container.
constexpr std::array<LibraryPhoto, kLibraryCount> kLibrary{{
    {DemoShape::Landscape, FullRes::None, nullptr, false},
    {DemoShape::Portrait, FullRes::None, nullptr, false},
    {DemoShape::Landscape, FullRes::AfterLarge, ":Full Resolution:2007:04:29:IMG_0003.JPG", false},
    {DemoShape::Square, FullRes::None, nullptr, false},
    {DemoShape::Landscape, FullRes::None, nullptr, true},
    {DemoShape::Portrait, FullRes::BeforeLarge, ":Full Resolution:2007:05:12:IMG_0006.JPG", false},
    {DemoShape::Wide, FullRes::None, nullptr, false},
    {DemoShape::Landscape, FullRes::None, nullptr, false},
    {DemoShape::Portrait, FullRes::None, nullptr, false},
    {DemoShape::Square, FullRes::BeforeLarge, ":Full Resolution:2007:06:02:DSC_0010.jpeg", false},
    {DemoShape::Landscape, FullRes::None, nullptr, false},
    {DemoShape::Wide, FullRes::None, nullptr, false},
}};

// Album members by photo number (1-based), in the order the album lists them.
struct AlbumSpec {
    const char* utf8Name;
    QList<int> numbers;
};

// Photo Library thumbnail files. Pictures are not stored in image order, so a
// reader that guesses offsets from positions is caught.
struct ThumbFormat {
    int formatId;
    int width, height;  // stored geometry
    int rowPixels;      // row stride in pixels
    int slotBytes;      // distance between pictures in the file
    bool squareCrop;    // cut to fill (small squares) or fitted with paddings
    int slotFactor;     // slot of image i is (i * factor + shift) mod count
    int slotShift;
};

// Each slotFactor is coprime with 12, so every image lands in its own slot. For 3009, images 0, 1
// and 2 go to slots 3, 10 and 5, which are offsets 115200, 384000 and 192000.
constexpr std::array<ThumbFormat, 4> kFormats{{
    {3004, 55, 55, 56, 8192, true, 1, 0},
    {3009, 160, 120, 160, 38400, false, 7, 3},
    {3011, 76, 76, 80, 12640, true, 11, 11},
    {3008, 640, 480, 640, 614400, false, 5, 0},
}};

// The pixel size drawn for a full-resolution JPEG. The return after the switch runs only for a
// value outside the four enumerators.
QSize fullResolutionSize(DemoShape shape) {
    switch (shape) {
        case DemoShape::Landscape:
            return {1024, 768};
        case DemoShape::Portrait:
            return {768, 1024};
        case DemoShape::Square:
            return {1024, 1024};
        case DemoShape::Wide:
            return {1280, 720};
    }
    return {1024, 768};
}

// For example, 3009 gives ":Thumbs:F3009_1.ithmb".
QString thumbFileName(int formatId) {
    return QStringLiteral(":Thumbs:F%1_1.ithmb").arg(formatId);
}

// Turns a colon-separated stored name into its device path: ":Thumbs:F3009_1.ithmb" becomes
// "/Photos/Thumbs/F3009_1.ithmb".
QString devicePathOf(const QString& fileName) {
    QString path = fileName;
    path.replace(QLatin1Char(':'), QLatin1Char('/'));
    return QStringLiteral("/Photos") + path;
}

// A JPEG whose byte size could be mistaken for a raw picture of the size table
// gets one more byte after its end marker; decoders ignore it.
QByteArray jpegOutsideSizeTable(const QImage& image, int quality) {
    QByteArray jpeg = JpegEncoder::encode(image, quality, nullptr);
    // Appends zero bytes one at a time until pictureGeometryForSize gives mode 0 for the length.
    // An empty encode result ends the loop at once.
    while (!jpeg.isEmpty() && pictureGeometryForSize(std::uint64_t(jpeg.size())).mode != 0)
        jpeg.append('\0');
    return jpeg;
}

// Creates the file's parent folders, then writes through AtomicFileWriter with Placement::Replace.
// On failure the reason goes into error only when the caller passed one.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create the folder of %1").arg(path);
        return false;
    }
    const WrittenFile written = AtomicFileWriter::write(path, bytes, Placement::Replace);
    if (!written && error)
        *error = written.error;
    return written.ok;
}

}  // namespace

// The order matters: the Photo Database is built last because it reads the images and albums
// filled by the two build calls, and options must be stored before buildCameraRoll reads them.
DemoDevice::DemoDevice(DemoOptions options) {
    layout_.options = options;
    buildLibrary();
    buildCameraRoll();
    files_.insert(QString::fromLatin1(kDemoPhotoDatabase), PhotoDatabaseWriter::build(layout_));
}

// Works in three passes: one thumbnail file per format, then one DemoImage per library row listing
// its containers, then the albums by image ID.
void DemoDevice::buildLibrary() {
    // Thumbnail pictures of every image, per format, in format order.
    std::array<QList<DemoPicture>, kFormats.size()> thumbs;
    for (std::size_t f = 0; f < kFormats.size(); ++f) {
        const ThumbFormat& format = kFormats[f];
        const QString fileName = thumbFileName(format.formatId);
        // The file is kLibraryCount zero-filled slots of slotBytes each, so bytes outside a
        // picture's rows and paddings stay zero.
        QByteArray file(qsizetype(kLibraryCount) * format.slotBytes, '\0');
        for (int i = 0; i < kLibraryCount; ++i) {
            const int number = i + 1;
            const QSize box(format.width, format.height);
            // Square-crop formats draw the whole box with no padding. The others draw the photo at
            // its own aspect inside the box, leaving a border that the paddings below centre.
            const QImage drawn =
                format.squareCrop
                    ? DemoPainter::cover(number, kLibrary[i].shape, box, DemoPhotoStyle::Library)
                    : DemoPainter::fit(number, kLibrary[i].shape, box, DemoPhotoStyle::Library);
            DemoPicture picture;
            picture.formatId = format.formatId;
            picture.fileName = fileName;
            picture.devicePath = devicePathOf(fileName);
            // For format 3011, image 1 goes to slot (1 * 11 + 11) % 12 = 10, which is offset
            // 126400.
            const int slot = (i * format.slotFactor + format.slotShift) % kLibraryCount;
            picture.offset = std::uint32_t(slot * format.slotBytes);
            // The 76 x 76 picture is kept as 79 rows of 80 pixels, like the device does.
            const int rows = format.formatId == 3011 ? 79 : format.height;
            // The size is 2 bytes per pixel over the stride width. 3009 gives 160 * 120 * 2 =
            // 38400, exactly one slot. 3011 gives 80 * 79 * 2 = 12640. 3004 gives 56 * 55 * 2 =
            // 6160 inside an 8192-byte slot.
            picture.size = std::uint32_t(format.rowPixels * rows * 2);
            // A portrait photo in the 160 x 120 box is drawn 90 x 120, so horizontalPadding is
            // (160 - 90) / 2 = 35 and verticalPadding is 0. Cover pictures fill the box and get 0
            // for both.
            picture.verticalPadding = std::uint16_t((format.height - drawn.height()) / 2);
            picture.horizontalPadding = std::uint16_t((format.width - drawn.width()) / 2);
            picture.width = format.width;
            picture.height = format.height;
            // content holds the picture after 5:6:5 quantization, so tests can compare it with
            // what decoding the stored bytes yields.
            picture.content = Rgb565::quantized(drawn);
            Rgb565::store(file, picture.offset, picture.content, format.rowPixels,
                          picture.verticalPadding, picture.horizontalPadding);
            thumbs[f].append(picture);
        }
        // The key drops the leading slash: "Photos/Thumbs/F3009_1.ithmb".
        files_.insert(devicePathOf(fileName).mid(1), file);
    }

    for (int i = 0; i < kLibraryCount; ++i) {
        const LibraryPhoto& entry = kLibrary[i];
        DemoImage image;
        image.id = kFirstImageId + std::uint32_t(i);
        image.number = i + 1;
        image.shape = entry.shape;
        if (entry.skippedContainer) {
            // A full-resolution container pointing at another photo's picture:
            // whoever does not skip type 5 shows the wrong photo.
            DemoPicture skipped = thumbs[3][0];
            skipped.containerType = 5;
            skipped.fullResolution = true;
            image.containers.append(skipped);
        }
        DemoPicture full;
        // full is filled only for rows with a full-resolution file. For FullRes::None it stays
        // default and is never appended.
        if (entry.fullRes != FullRes::None) {
            const QSize size = fullResolutionSize(entry.shape);
            // The JPEG is stored as a file of its own, so its container keeps offset 0 and records
            // the whole file size.
            const QByteArray jpeg = jpegOutsideSizeTable(
                DemoPainter::draw(image.number, size, DemoPhotoStyle::Library), 90);
            full.fileName = QString::fromUtf8(entry.fullResName);
            full.devicePath = devicePathOf(full.fileName);
            full.size = std::uint32_t(jpeg.size());
            full.fullResolution = true;
            full.width = size.width();
            full.height = size.height();
            files_.insert(full.relativePath(), jpeg);
        }
        // Containers follow format order 3004, 3009, 3011, 3008, with the full-resolution one
        // placed directly before or after 3008. The order matters because DemoLayout::locate takes
        // the first match.
        for (std::size_t f = 0; f < kFormats.size(); ++f) {
            const bool large = kFormats[f].formatId == 3008;
            if (large && entry.fullRes == FullRes::BeforeLarge)
                image.containers.append(full);
            image.containers.append(thumbs[f][i]);
            if (large && entry.fullRes == FullRes::AfterLarge)
                image.containers.append(full);
        }
        layout_.images.append(image);
    }

    // Albums list photo numbers, not IDs. The first album holds all twelve photos, and the
    // non-ASCII names are UTF-8 literals decoded with fromUtf8.
    const QList<AlbumSpec> albums{
        {"Photo Library", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {"Été à Zürich", {2, 3, 6, 7}},
        {"Road Trip", {5, 8, 9, 10, 12}},
        {"東京の夜", {12, 1, 4}},
    };
    for (qsizetype a = 0; a < albums.size(); ++a) {
        DemoAlbum album;
        album.name = QString::fromUtf8(albums[a].utf8Name);
        album.albumId = kFirstAlbumId + std::uint32_t(a);
        // A number maps to ID 64 + number - 1, so the fourth album lists 75, 64 and 67.
        for (int number : albums[a].numbers) album.imageIds.append(kFirstImageId + number - 1);
        layout_.albums.append(album);
    }
}

// For each plan, writes one JPEG, a .THM for DCIM photos, and one slot in each of the two
// thumbnail caches. A cache file is added only when its option is set, but every photo's cache
// pictures are still kept in the layout.
void DemoDevice::buildCameraRoll() {
    struct CameraPhotoPlan {
        int number;
        DemoShape shape;
        const char* directory;
        int savedAssetType;
    };
    QList<CameraPhotoPlan> plans{
        {1, DemoShape::Landscape, "DCIM/100APPLE", 3},
        {2, DemoShape::Portrait, "DCIM/100APPLE", 3},
        {3, DemoShape::Landscape, "DCIM/100APPLE", 0},
        {4, DemoShape::Wide, "DCIM/100APPLE", 3},
        {5, DemoShape::Portrait, "DCIM/100APPLE", 3},
        {6, DemoShape::Landscape, "DCIM/100APPLE", 3},
    };
    if (layout_.options.assetTable) {
        // Newer devices list the photos synced from a computer in the same table.
        plans.append({101, DemoShape::Square, "PhotoData/Sync/100SYNCD", 256});
        plans.append({102, DemoShape::Portrait, "PhotoData/Sync/100SYNCD", 256});
    }

    // There are six plans, or eight when assetTable is set.
    const int count = int(plans.size());
    QByteArray slots158(qsizetype(count) * kSlots158.slotBytes, '\0');
    QByteArray slots120(qsizetype(count) * kSlots120.slotBytes, '\0');
    for (int i = 0; i < count; ++i) {
        const CameraPhotoPlan& entry = plans[i];
        DemoCameraPhoto photo;
        photo.number = entry.number;
        // Keys run forward from 1 while slot indexes run backwards: with six photos, the first
        // gets key 1 and slot 5.
        photo.primaryKey = i + 1;
        photo.directory = QString::fromLatin1(entry.directory);
        // The number is padded to four digits: 1 gives "IMG_0001.JPG" and 101 gives
        // "IMG_0101.JPG".
        photo.fileName = QStringLiteral("IMG_%1.JPG").arg(entry.number, 4, 10, QLatin1Char('0'));
        // The title carries the extension: the Camera Roll copies directory + "/" + title.
        photo.title = photo.fileName;
        photo.thumbnailIndex = count - 1 - i;  // slots in reverse, so index and row differ
        photo.savedAssetType = entry.savedAssetType;
        photo.inDcim = photo.directory.startsWith(QLatin1String("DCIM/"));
        photo.shape = entry.shape;

        // The main JPEG is fitted into 640 x 640: 640 x 480 for landscape, 480 x 640 for portrait,
        // 640 x 360 for wide.
        const QImage full =
            DemoPainter::fit(entry.number, entry.shape, QSize(640, 640), DemoPhotoStyle::Camera);
        files_.insert(photo.path(), jpegOutsideSizeTable(full, 90));
        if (photo.inDcim) {
            const QImage thm = DemoPainter::fit(entry.number, entry.shape, QSize(160, 160),
                                                DemoPhotoStyle::Camera);
            files_.insert(photo.thmPath(), JpegEncoder::encode(thm, 80, nullptr));
        }

        photo.thumbnail158 = Rgb565::quantized(
            DemoPainter::cover(entry.number, entry.shape, QSize(kSlots158.side, kSlots158.side),
                               DemoPhotoStyle::Camera));
        photo.thumbnail120 = Rgb565::quantized(
            DemoPainter::cover(entry.number, entry.shape, QSize(kSlots120.side, kSlots120.side),
                               DemoPhotoStyle::Camera));
        // Cache pictures fill their square, so they are stored with zero paddings at
        // thumbnailIndex * slotBytes. For example, index 5 sits at 5 * 50588 = 252940 in the 158
        // cache.
        Rgb565::store(slots158, qsizetype(photo.thumbnailIndex) * kSlots158.slotBytes,
                      photo.thumbnail158, kSlots158.rowPixels, 0, 0);
        Rgb565::store(slots120, qsizetype(photo.thumbnailIndex) * kSlots120.slotBytes,
                      photo.thumbnail120, kSlots120.rowPixels, 0, 0);
        layout_.cameraPhotos.append(photo);
    }
    // Both slot buffers are always built; only the enabled caches become files.
    if (layout_.options.cameraThumbs158)
        files_.insert(QString::fromLatin1(kSlots158.path), slots158);
    if (layout_.options.cameraThumbs120)
        files_.insert(QString::fromLatin1(kSlots120.path), slots120);
}

// Writes every files_ entry beneath root in key order and stops at the first failure. Only after
// that is Photos.sqlite created.
bool DemoDevice::writeInto(const QString& root, QString* error) const {
    for (auto it = files_.cbegin(); it != files_.cend(); ++it) {
        if (!writeFile(root + QLatin1Char('/') + it.key(), it.value(), error))
            return false;
    }
    // SQLite writes its own file: build it under a temporary name, then rename.
    const QString target = root + QLatin1Char('/') + QString::fromLatin1(kDemoPhotosSqlite);
    // The partial name sits in the target's own folder, so the rename stays within one folder.
    const QString partial =
        QFileInfo(target).absolutePath() + QStringLiteral("/.Photos.sqlite.partial");
    QDir().mkpath(QFileInfo(target).absolutePath());
    // Clears a partial file left by an earlier run before the writer opens it.
    QFile::remove(partial);
    if (!PhotosSqliteWriter::write(partial, layout_, error)) {
        QFile::remove(partial);
        return false;
    }
    // On failure the partial file is deleted and both paths are named in error.
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        if (error)
            *error = QStringLiteral("cannot rename %1 to %2").arg(partial, target);
        return false;
    }
    return true;
}

// The lambda lets writeDeviceFolder choose the folder: dir itself when it exists, otherwise a
// temporary sibling that is later renamed to dir.
bool DemoDevice::write(const QString& dir, QString* error) const {
    return writeDeviceFolder(
        dir, [this](const QString& folder, QString* why) { return writeInto(folder, why); }, error);
}

}  // namespace lumidrop
