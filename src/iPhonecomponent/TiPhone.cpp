#include "iPhonecomponent/TiPhone.h"
#include "devicelink/LocalNames.h"

#include "iPhonecomponent/ImageRecord.h"
#include "iPhonecomponent/SizeTable.h"
#include "iPhonecomponent/ThumbnailDecoder.h"

#include <QFile>

namespace lumidrop {

TiPhone::TiPhone(QObject* parent) : QObject(parent) {}

void TiPhone::read_photodatabase() {
    readPhotoDatabaseFile(FProcessInstalledPath + localnames::kPhotoDatabase);
}

bool TiPhone::readPhotoDatabaseFile(const QString& path) {
    if (!QFile::exists(path))
        return false;
    PhotoAlbums.clear();
    PhotoImagesIDList.clear();
    PhotoImagesPOSList.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    PhotoDatabase = file.readAll();
    file.close();

    PhotoDatabaseContent content;
    PhotoDatabaseParser::parse(PhotoDatabase, content);
    PhotomhsdList = content.sections;
    PhotoAlbums = std::move(content.albums);
    PhotoAlbumsItems = std::move(content.albumItems);
    PhotoImagesIDList = std::move(content.imageIds);
    PhotoImagesPOSList = std::move(content.imagePositions);
    return true;
}

void TiPhone::GetWidthHeightMode(qint64 Size, int& AHeight, int& AWidth, int& AMode) {
    const PictureGeometry g = Size < 0 ? PictureGeometry{} : pictureGeometryForSize(quint64(Size));
    AHeight = g.height;
    AWidth = g.width;
    AMode = g.mode;
}

bool TiPhone::ReadImageFrom_F3009_1From(const QString& file, qint64 ID, int& Mode,
                                        QImage& BitmapRGB) {
    Mode += kF3009Thumbnail.modeOffset;
    return LibraryThumbnailReader::read(PhotoDatabase, PhotoImagesIDList, PhotoImagesPOSList, ID,
                                        Mode, kF3009Thumbnail, file, BitmapRGB);
}

bool TiPhone::ReadImageFrom_F3004_1From(const QString& file, qint64 ID, int& Mode,
                                        QImage& BitmapRGB) {
    Mode += kF3004Thumbnail.modeOffset;
    return LibraryThumbnailReader::read(PhotoDatabase, PhotoImagesIDList, PhotoImagesPOSList, ID,
                                        Mode, kF3004Thumbnail, file, BitmapRGB);
}

void TiPhone::ReadImageFrom_F3009_1(qint64 ID, int& Mode, QImage& BitmapRGB) {
    ReadImageFrom_F3009_1From(FProcessInstalledPath + localnames::kF3009Thumbs, ID, Mode,
                              BitmapRGB);
}

void TiPhone::ReadImageFrom_F3004_1(qint64 ID, int& Mode, QImage& BitmapRGB) {
    ReadImageFrom_F3004_1From(FProcessInstalledPath + localnames::kF3004Thumbs, ID, Mode,
                              BitmapRGB);
}

void TiPhone::ReadImageFrom_120x120(qint64 ID, QImage& BitmapRGB) {
    CameraRollSlotReader::read(FProcessInstalledPath + localnames::kCameraRollThumbs, ID, kSlot120,
                               BitmapRGB);
}

void TiPhone::ReadImageFrom_158x158(qint64 ID, QImage& BitmapRGB) {
    CameraRollSlotReader::read(FProcessInstalledPath + localnames::kCameraRollThumbs, ID, kSlot158,
                               BitmapRGB);
}

bool TiPhone::ReadImageDetailByIDAndMode(qint64 ID, int Mode, QString& APath, qint64& AOffset,
                                         qint64& ASize, int& VerticalPadding, int& HorizonPadding) {
    const int wanted = Mode + 13;
    constexpr int kFullResolutionWanted = 1000;
    const auto record = ImageRecord::find(PhotoImagesIDList, PhotoImagesPOSList, ID);
    if (!record)
        return false;

    std::optional<PictureContainer> accepted;
    ImageRecord::walk(
        PhotoDatabase, *record,
        [this](const PictureContainer& c) {
            IsiPhoneFullResolution = false;
            return c.type16 == ImageRecord::kFullResolutionContainer;
        },
        [&](const PictureContainer& c) {
            VerticalPadding = c.verticalPadding;
            HorizonPadding = c.horizonPadding;
            const int mode = pictureGeometryForSize(c.size).mode;
            if (wanted == kFullResolutionWanted && c.fullResolutionMarker == 1) {
                IsiPhoneFullResolution = true;
            } else if (!(wanted == kFullResolutionWanted ? mode == kMode640x480 : mode == wanted)) {
                return false;
            }
            accepted = c;
            return true;
        });
    if (!accepted)
        return false;

    const auto name = ImageRecord::fileName(PhotoDatabase, accepted->locatorPosition);
    if (!name) {
        IsiPhoneFullResolution = false;
        return false;
    }
    APath = QStringLiteral("/Photos") + QString(*name).replace(QLatin1Char(':'), QLatin1Char('/'));
    if (IsiPhoneFullResolution)
        iPhoneFullResFileExt = deviceFileExtension(APath);
    AOffset = accepted->offset;
    ASize = accepted->size;
    return true;
}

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

QString deviceFileExtension(const QString& devicePath) {
    // Only the file name part counts, so a dot in a folder name never makes a name with a "/".
    const QString fileName = devicePath.mid(devicePath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

}  // namespace lumidrop
