/*
 * Holds the photo data model parsed from the Photo Database and serves it to the thumbnail readers
 * and the full-size locator. readPhotoDatabaseFile fills the public fields and FRecordById, and
 * clearLibrary empties them. recordPosition maps an image ID to its record. The thumbnail and
 * locator calls look an ID up through it and hand the stored database bytes on to the decoders.
 * The locator also records in IsiPhoneFullResolution and iPhoneFullResFileExt what its last call
 * found.
 */
#include "iPhonecomponent/TiPhone.h"

#include "devicelink/LocalNames.h"
#include "iPhonecomponent/SizeTable.h"

#include <QFile>

namespace lumidrop {

TiPhone::TiPhone(QObject* parent) : QObject(parent) {}

bool TiPhone::read_photodatabase(QString* error) {
    return readPhotoDatabaseFile(FProcessInstalledPath + localnames::kPhotoDatabase, error);
}

bool TiPhone::readPhotoDatabaseFile(const QString& path, QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // A missing file returns before clearLibrary, so an already loaded library stays as it was.
    if (!QFile::exists(path))
        return fail(QStringLiteral("no Photo Database at %1").arg(path));
    // Cleared before reading, so every later failure leaves the model empty rather than holding
    // the previous device's data.
    clearLibrary();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));

    PhotoDatabaseContent content = PhotoDatabaseParser::parse(bytes);
    // Half a library would show albums whose photos cannot be found; all or nothing.
    if (!content.complete)
        return fail(QStringLiteral("the Photo Database %1 is damaged").arg(path));
    // Every field is assigned only after the parse is complete, so views never see a model taken
    // partly from one file.
    PhotoDatabase = std::move(bytes);
    PhotomhsdList = content.sections;
    PhotoAlbums = std::move(content.albums);
    PhotoAlbumsItems = std::move(content.albumItems);
    PhotoImagesIDList = std::move(content.imageIds);
    PhotoImagesPOSList = std::move(content.imagePositions);
    FRecordById = std::move(content.recordById);
    return true;
}

void TiPhone::clearLibrary() {
    PhotomhsdList = {};
    PhotoDatabase.clear();
    PhotoAlbums.clear();
    PhotoAlbumsItems.clear();
    PhotoImagesIDList.clear();
    PhotoImagesPOSList.clear();
    FRecordById.clear();
    // The locator's last-call mirror is reset too, since it describes a picture of the library
    // just dropped.
    IsiPhoneFullResolution = false;
    iPhoneFullResFileExt.clear();
}

void TiPhone::clear() {
    clearLibrary();
}

void TiPhone::GetWidthHeightMode(qint64 Size, int& AHeight, int& AWidth, int& AMode) {
    // A negative size gives zeros instead of wrapping to a huge unsigned value.
    const PictureGeometry g = Size < 0 ? PictureGeometry{} : pictureGeometryForSize(quint64(Size));
    AHeight = g.height;
    AWidth = g.width;
    AMode = g.mode;
}

std::optional<std::uint64_t> TiPhone::recordPosition(qint64 ID) const {
    const auto it = FRecordById.constFind(ID);
    if (it == FRecordById.cend())
        return std::nullopt;
    return *it;
}

LibraryThumbnailFile TiPhone::openF3009Thumbnails() const {
    return LibraryThumbnailFile(FProcessInstalledPath + localnames::kF3009Thumbs, kF3009Thumbnail);
}

std::optional<QImage> TiPhone::libraryThumbnail(const LibraryThumbnailFile& file, qint64 ID,
                                                int wantedMode) const {
    const auto record = recordPosition(ID);
    if (!record)
        return std::nullopt;
    return file.read(PhotoDatabase, *record, wantedMode);
}

void TiPhone::readLibraryThumbnail(const QString& file, const LibraryThumbnailKind& kind, qint64 ID,
                                   int& Mode, QImage& BitmapRGB) const {
    // Mode is changed in place, so the caller sees the mode that was looked for. With F3004 a Mode
    // of 1 becomes 14, the 55 x 55 decode mode.
    Mode += kind.modeOffset;
    // The bitmap is converted to RGB888 even when nothing is found, so it ends in the format the
    // decoders give.
    if (!BitmapRGB.isNull() && BitmapRGB.format() != QImage::Format_RGB888)
        BitmapRGB.convertTo(QImage::Format_RGB888);
    // The thumbnail file is opened afresh for each call; openF3009Thumbnails serves callers that
    // read many pictures.
    if (auto picture = libraryThumbnail(LibraryThumbnailFile(file, kind), ID, Mode))
        BitmapRGB = std::move(*picture);
}

void TiPhone::ReadImageFrom_F3009_1(qint64 ID, int& Mode, QImage& BitmapRGB) const {
    readLibraryThumbnail(FProcessInstalledPath + localnames::kF3009Thumbs, kF3009Thumbnail, ID,
                         Mode, BitmapRGB);
}

void TiPhone::ReadImageFrom_F3004_1(qint64 ID, int& Mode, QImage& BitmapRGB) const {
    readLibraryThumbnail(FProcessInstalledPath + localnames::kF3004Thumbs, kF3004Thumbnail, ID,
                         Mode, BitmapRGB);
}

CameraRollSlotFile TiPhone::openCameraRollThumbnails(const CameraRollSlotKind& kind) const {
    return CameraRollSlotFile(FProcessInstalledPath + localnames::kCameraRollThumbs, kind);
}

void TiPhone::ReadImageFrom_120x120(qint64 ID, QImage& BitmapRGB) const {
    BitmapRGB = openCameraRollThumbnails(kSlot120).read(ID);
}

void TiPhone::ReadImageFrom_158x158(qint64 ID, QImage& BitmapRGB) const {
    BitmapRGB = openCameraRollThumbnails(kSlot158).read(ID);
}

LocateResult TiPhone::ReadImageDetailByIDAndMode(qint64 ID, int Mode) {
    // The mirror is reset first, so it is false and empty after any failed lookup.
    IsiPhoneFullResolution = false;
    iPhoneFullResFileExt.clear();
    const auto record = recordPosition(ID);
    if (!record)
        return {std::nullopt, QStringLiteral("image %1 is not in the Photo Database").arg(ID)};
    // The locator's wanted mode is Mode + 13; the full-resolution argument 987 becomes 1000.
    LocateResult result = locatePicture(PhotoDatabase, *record, Mode + 13);
    if (!result.location) {
        result.error = QStringLiteral("image %1: %2").arg(ID).arg(result.error);
        return result;
    }
    IsiPhoneFullResolution = result.location->fullResolution;
    iPhoneFullResFileExt = result.location->fullResolutionExtension;
    return result;
}

// Resolution choices run from largest to smallest: 1 is full resolution, then 2, 3 and 4 map to
// locator arguments 3, 2 and 1.
int locatorModeForResolution(int resolution) {
    switch (resolution) {
        case 1:
            return TiPhone::kFullResolutionModeArgument;
        case 2:
            return 3;
        case 3:
            return 2;
        case 4:
            return 1;
        default:
            return 0;
    }
}

}  // namespace lumidrop
