#include "iPhonecomponent/ThumbnailDecoder.h"

#include "iPhonecomponent/ImageRecord.h"
#include "iPhonecomponent/Rgb565.h"
#include "iPhonecomponent/SizeTable.h"

#include <QFile>

namespace lumidrop {

void decodeRgb565Picture(const uchar* data, int stride, int width, int height, QImage& bitmap) {
    if (bitmap.width() != width || bitmap.height() != height ||
        bitmap.format() != QImage::Format_RGB888)
        bitmap = QImage(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        convertRgb565Row(data + qsizetype(y) * stride, bitmap.scanLine(y), width);
}

namespace {

// Reads exactly `size` bytes at `offset`; an empty result means the file is missing or short.
bool readRange(const QString& file, qint64 offset, qint64 size, QByteArray& out) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    if (offset < 0 || size < 0 || offset > f.size() || size > f.size() - offset)
        return false;
    if (!f.seek(offset))
        return false;
    out.resize(size);
    return f.read(out.data(), size) == size;
}

}  // namespace

bool LibraryThumbnailReader::read(QByteArrayView db, const QStringList& ids,
                                  const QStringList& positions, qint64 id, int mode,
                                  const LibraryThumbnailKind& kind, const QString& thumbnailFile,
                                  QImage& bitmap) {
    const auto record = ImageRecord::find(ids, positions, id);
    if (!record)
        return false;
    if (!QFile::exists(thumbnailFile))
        return false;
    if (!bitmap.isNull() && bitmap.format() != QImage::Format_RGB888)
        bitmap.convertTo(QImage::Format_RGB888);

    bool matched = false;
    ImageRecord::walk(
        db, *record, [](const PictureContainer& c) { return c.type32 == 5; },
        [&](const PictureContainer& c) {
            const PictureGeometry g = pictureGeometryForSize(c.size);
            if (g.mode != mode)
                return false;
            QByteArray pixels;
            if (!readRange(thumbnailFile, c.offset, c.size, pixels))
                return true;  // stop, as failed
            matched = true;
            if (g.mode == kind.decodeMode) {
                decodeRgb565Picture(reinterpret_cast<const uchar*>(pixels.constData()), g.rowStride,
                                    g.width, g.height, bitmap);
            } else {
                // A matching picture of another kind only gives the bitmap its size.
                bitmap = QImage(g.width, g.height, QImage::Format_RGB888);
                bitmap.fill(Qt::black);
            }
            return true;
        });
    return matched;
}

void CameraRollSlotReader::read(const QString& file, qint64 slot, const CameraRollSlotKind& kind,
                                QImage& bitmap) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ThumbnailError("cannot open " + file.toStdString());
    if (!bitmap.isNull() && bitmap.format() != QImage::Format_RGB888)
        bitmap.convertTo(QImage::Format_RGB888);
    if (slot < 0 || slot > (f.size() - kind.slotSize) / kind.slotSize || f.size() < kind.slotSize)
        throw ThumbnailError("slot " + std::to_string(slot) + " lies past the end of " +
                             file.toStdString());
    QByteArray bytes(kind.slotSize, Qt::Uninitialized);
    if (!f.seek(slot * kind.slotSize) || f.read(bytes.data(), kind.slotSize) != kind.slotSize)
        throw ThumbnailError("cannot read slot " + std::to_string(slot) + " of " +
                             file.toStdString());
    decodeRgb565Picture(reinterpret_cast<const uchar*>(bytes.constData()), kind.stride, kind.side,
                        kind.side, bitmap);
}

}  // namespace lumidrop
