/*
 * Turns fetched pictures into output bytes and files. encode copies a full-resolution file
 * unchanged. Any other picture goes through decode, which finds the geometry from the byte size,
 * trims the paddings and converts RGB565 rows to RGB888, and then through the JPEG or BMP encoder.
 * write checks the name, encodes, and places the file with AtomicFileWriter without replacing an
 * existing one. extensionFor serves both write and LibraryPhotoWriter's naming.
 */
#include "iPhonecomponent/PhotoRenderer.h"

#include "iPhonecomponent/PhotoEncoders.h"
#include "iPhonecomponent/Rgb565.h"
#include "iPhonecomponent/SizeTable.h"

#include <QDir>

namespace lumidrop {

QImage PhotoRenderer::decode(QByteArrayView raw, int verticalPadding, int horizonPadding,
                             QString* error) {
    // The geometry is chosen by exact byte size: 38400 bytes give 160 x 120 with a 320-byte row
    // stride.
    const PictureGeometry g = pictureGeometryForSize(std::uint64_t(raw.size()));
    if (!g.decodable()) {
        if (error)
            *error =
                QStringLiteral("a picture of %1 bytes is not a decodable size").arg(raw.size());
        return {};
    }
    // Padding is trimmed from both sides: a 160-pixel width with a horizontal padding of 2 leaves
    // 156.
    const int width = g.width - 2 * horizonPadding;
    const int height = g.height - 2 * verticalPadding;
    if (verticalPadding < 0 || horizonPadding < 0 || width <= 0 || height <= 0) {
        if (error)
            *error = QStringLiteral("paddings %1,%2 leave nothing of a %3 x %4 picture")
                         .arg(verticalPadding)
                         .arg(horizonPadding)
                         .arg(g.width)
                         .arg(g.height);
        return {};
    }
    QImage image(width, height, QImage::Format_RGB888);
    const auto* data = reinterpret_cast<const std::uint8_t*>(raw.data());
    for (int y = 0; y < height; ++y) {
        // The row start skips the top padding rows and the left padding pixels at two bytes each.
        // With a vertical padding of 1, a horizontal padding of 2 and a stride of 320, row 0
        // starts at byte 324.
        const std::uint8_t* row =
            data + qsizetype(y + verticalPadding) * g.rowStride + 2 * horizonPadding;
        convertRgb565Row(row, image.scanLine(y), width);
    }
    return image;
}

QString PhotoRenderer::extensionFor(const FetchedPhoto& photo, PhotoFileFormat format) {
    // A full-resolution file keeps the device file's own extension whatever format is chosen,
    // which may be empty.
    if (photo.fullResolution)
        return photo.fullResolutionExtension;
    return format == PhotoFileFormat::Jpeg ? QStringLiteral(".jpg") : QStringLiteral(".bmp");
}

bool PhotoRenderer::write(const FetchedPhoto& photo, PhotoFileFormat format, const QString& folder,
                          const QString& name, QString* writtenPath, QString* error) {
    const QString fileName = name + extensionFor(photo, format);
    // Output names come partly from the device; none may leave the chosen folder.
    if (name.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName == QLatin1String(".") ||
        fileName == QLatin1String("..")) {
        if (error)
            *error = QStringLiteral("unusable output name \"%1\"").arg(fileName);
        return false;
    }
    const QString path = QDir(folder).filePath(fileName);
    // writtenPath receives the intended path before encoding, so the caller has it even when
    // writing fails.
    if (writtenPath)
        *writtenPath = path;

    const QByteArray encoded = encode(photo, format, error);
    if (encoded.isEmpty())
        return false;
    // The user's folder: an earlier copy of that name is never replaced.
    const WrittenFile written = AtomicFileWriter::write(path, encoded, Placement::KeepExisting);
    if (!written && error)
        *error = written.error;
    if (written && writtenPath)
        *writtenPath = written.path;
    return written.ok;
}

QByteArray PhotoRenderer::encode(const FetchedPhoto& photo, PhotoFileFormat format,
                                 QString* error) {
    if (photo.fullResolution) {
        // Empty bytes are still returned, and callers treat the empty array as failure.
        if (photo.bytes.isEmpty() && error)
            *error = QStringLiteral("the fetched full-resolution file is empty");
        return photo.bytes.toByteArray();
    }
    // The format may come from stored settings as any integer, so values other than the two known
    // ones are refused.
    if (format != PhotoFileFormat::Jpeg && format != PhotoFileFormat::Bmp) {
        if (error)
            *error = QStringLiteral("unknown file format %1").arg(int(format));
        return {};
    }
    const QImage image = decode(photo.bytes, photo.verticalPadding, photo.horizonPadding, error);
    if (image.isNull())
        return {};
    if (format == PhotoFileFormat::Jpeg)
        return JpegEncoder::encode(image, kJpegQuality, error);
    QByteArray encoded = BmpEncoder::encode(image);
    if (encoded.isEmpty() && error)
        *error = QStringLiteral("BMP encoder failed");
    return encoded;
}

}  // namespace lumidrop
