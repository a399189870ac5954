/*
 * Turns stored RGB 5:6:5 pixels into 24-bit QImages for two kinds of thumbnail file.
 * LibraryThumbnailFile walks an image record of the Photo Database to find the byte range of the
 * wanted picture. CameraRollSlotFile works out a slot's byte range from its index alone. Both read
 * only those bytes from a file opened when the reader is built.
 */
#include "iPhonecomponent/ThumbnailDecoder.h"

#include "iPhonecomponent/ImageRecord.h"
#include "iPhonecomponent/Rgb565.h"
#include "iPhonecomponent/SizeTable.h"

namespace lumidrop {

QImage decodeRgb565Picture(const uchar* data, int stride, int width, int height) {
    QImage bitmap(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        convertRgb565Row(data + qsizetype(y) * stride, bitmap.scanLine(y), width);
    return bitmap;
}

LibraryThumbnailFile::LibraryThumbnailFile(const QString& path, const LibraryThumbnailKind& kind)
    : file_(path), kind_(kind) {}

std::optional<QImage> LibraryThumbnailFile::read(QByteArrayView db, std::uint64_t recordPosition,
                                                 int mode) const {
    // A file that failed to open gives nothing rather than throwing, unlike the Camera Roll
    // reader.
    if (!file_.isOpen())
        return std::nullopt;
    std::optional<QImage> picture;
    // The first lambda admits only containers whose type32 is 5. The second returns false to move
    // on to the next container and true to stop the walk.
    ImageRecord::walk(
        db, recordPosition, [](const PictureContainer& c) { return c.type32 == 5; },
        [&](const PictureContainer& c) {
            // The container's byte size alone picks its mode. With the F3009 kind, a caller Mode
            // of 1 asks for mode 16, the 160 x 120 picture.
            const PictureGeometry g = pictureGeometryForSize(c.size);
            if (g.mode != mode)
                return false;
            const auto pixels = file_.read(c.offset, c.size);
            // picture stays empty here, so a failed read gives nothing, just as no match does.
            if (!pixels)
                return true;  // stop, as failed
            if (g.mode == kind_.decodeMode) {
                picture = decodeRgb565Picture(reinterpret_cast<const uchar*>(pixels->constData()),
                                              g.rowStride, g.width, g.height);
            } else {
                // A matching picture of another kind only gives the bitmap its size.
                QImage sized(g.width, g.height, QImage::Format_RGB888);
                sized.fill(Qt::black);
                picture = std::move(sized);
            }
            return true;
        });
    return picture;
}

CameraRollSlotFile::CameraRollSlotFile(const QString& path, const CameraRollSlotKind& kind)
    : path_(path), file_(path), kind_(kind) {}

QImage CameraRollSlotFile::read(qint64 slot) const {
    if (!file_.isOpen())
        throw ThumbnailError("cannot open " + path_.toStdString());
    // The second test is needed because truncating division lets a too-short file pass the first.
    // With kSlot120 and a 1000-byte file, (1000 - 28828) / 28828 is 0, so slot 0 would pass. With
    // a 57656-byte file, only slots 0 and 1 pass.
    if (slot < 0 || slot > (file_.size() - kind_.slotSize) / kind_.slotSize ||
        file_.size() < kind_.slotSize)
        throw ThumbnailError("slot " + std::to_string(slot) + " lies past the end of " +
                             path_.toStdString());
    const auto bytes = file_.read(slot * kind_.slotSize, kind_.slotSize);
    if (!bytes)
        throw ThumbnailError("cannot read slot " + std::to_string(slot) + " of " +
                             path_.toStdString());
    return decodeRgb565Picture(reinterpret_cast<const uchar*>(bytes->constData()), kind_.stride,
                               kind_.side, kind_.side);
}

}  // namespace lumidrop
