#include "media/PictureRender.h"

#include "iPhonecomponent/PhotoEncoders.h"
#include "media/DecodeBudget.h"
#include "media/Exif.h"
#include "media/HeifFile.h"

namespace lumidrop {

namespace {

// A whole original is read for a full decode; beyond this a file is not a photo of a phone.
constexpr std::int64_t kMaxPictureFile = std::int64_t(256) << 20;

// What a render holds beside its decode, a pixel: the RGB picture it encodes (and its scaled
// copy, smaller) and the encoder's output.
constexpr qint64 kEncodeBytesPerPixel = 4;
constexpr qint64 kHeifBytesPerPixel = 8;

struct DecodedPicture {
    QImage picture;  // upright
    QByteArray exifTiff;
    QString error;
    // The budget's share for the whole render, held until the picture is written.
    std::optional<DecodeBudget::Reservation> held;

    // Reserves what the render of a picture of that many pixels holds; false (with the error)
    // when it is more than the whole budget.
    bool reserve(DecodeBudget* budget, qint64 pixels, qint64 decodeBytes) {
        DecodeAdmission admitted = admitDecode(budget, decodeBytes + pixels * kEncodeBytesPerPixel);
        if (!admitted) {
            error = QStringLiteral("the picture is too large to convert (%1 pixels)").arg(pixels);
            return false;
        }
        if (admitted.reservation)
            held.emplace(std::move(*admitted.reservation));
        return true;
    }
};

std::optional<QByteArray> wholeFile(RangedSource& file, QString* error) {
    if (file.size() > kMaxPictureFile) {
        *error = QStringLiteral("the file is too large for a photo (%1 bytes)").arg(file.size());
        return std::nullopt;
    }
    auto bytes = file.read(0, file.size());
    if (!bytes)
        *error = QStringLiteral("the file could not be read");
    return bytes;
}

DecodedPicture decode(RangedSource& file, MediaType type, int maxSide, qint64 maxPixels,
                      DecodeBudget* budget) {
    DecodedPicture d;
    switch (type) {
        case MediaType::Heif: {
            const auto heif = HeifFile::open(file, maxPixels);
            if (!heif) {
                d.error = QStringLiteral("not a HEIF file libheif can read");
                return d;
            }
            const QSize size = heif->primarySize();
            const qint64 pixels = qint64(size.width()) * size.height();
            if (pixels > maxPixels) {
                d.error = QStringLiteral("the picture is too large (%1 pixels)").arg(pixels);
                return d;
            }
            if (!d.reserve(budget, pixels, pixels * kHeifBytesPerPixel))
                return d;
            // libheif has turned it as the file says; its EXIF orientation says the same.
            d.picture = heif->primary();
            d.exifTiff = heif->exifTiff();
            break;
        }
        case MediaType::Jpeg: {
            const auto exif = readJpegExif(file);
            const ExifInfo info = exif ? parseExifTiff(exif->tiff) : ExifInfo{};
            const auto bytes = wholeFile(file, &d.error);
            if (!bytes)
                return d;
            if (const auto header = readJpegHeader(*bytes))
                if (!d.reserve(budget, header->pixels(),
                               header->pixels() *
                                   (6 + (header->progressive ? header->components * 2 : 0))))
                    return d;
            d.picture = applyExifOrientation(decodeJpegScaled(*bytes, maxSide, maxPixels),
                                             info.orientation);
            if (exif)
                d.exifTiff = exif->tiff;
            break;
        }
        case MediaType::Png:
        case MediaType::Other: {
            const auto bytes = wholeFile(file, &d.error);
            if (!bytes)
                return d;
            const QSize size = pictureSizeWithQt(*bytes);
            if (!d.reserve(budget, qint64(size.width()) * size.height(), qtDecodeBytes(size)))
                return d;
            d.picture = decodeWithQt(*bytes, maxSide, maxPixels);
            break;
        }
        case MediaType::Video:
            d.error = QStringLiteral("videos are copied as they are, never rendered");
            return d;
    }
    if (d.picture.isNull() && d.error.isEmpty())
        d.error = QStringLiteral("the picture could not be decoded");
    return d;
}

}  // namespace

RenderedPicture renderPicture(RangedSource& file, MediaType type, const RenderOptions& how,
                              qint64 maxPixels, DecodeBudget* budget) {
    DecodedPicture d = decode(file, type, how.maxSide, maxPixels, budget);
    if (d.picture.isNull())
        return {{}, d.error, {}};
    QImage picture = d.picture.convertToFormat(QImage::Format_RGB888);
    if (how.maxSide > 0) {
        const QSize size = fitWithin(picture.size(), how.maxSide);
        if (size != picture.size())
            picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    RenderedPicture out;
    if (!d.exifTiff.isEmpty()) {
        const ExifInfo exif = parseExifTiff(d.exifTiff);
        // The model usually names its maker already ("Apple" and "iPhone 15 Pro").
        out.camera = exif.model.startsWith(exif.make) ? exif.model
                                                      : (exif.make + QLatin1Char(' ') + exif.model);
        out.camera = out.camera.trimmed();
    }
    if (how.format == RenderOptions::Format::Bmp) {
        out.bytes = BmpEncoder::encode(picture);
    } else {
        out.bytes = JpegEncoder::encode(picture, 90, &out.error);
        if (!out.bytes.isEmpty() && how.keepExif && !d.exifTiff.isEmpty()) {
            // The pixels stand upright now: the copy's EXIF says so, and keeps the date and
            // camera fields, or everything when the location is to be kept too.
            const QByteArray upright =
                how.keepLocation ? uprightExifTiff(d.exifTiff) : dateAndCameraExifTiff(d.exifTiff);
            const QByteArray withExif =
                upright.isEmpty() ? QByteArray() : insertExifIntoJpeg(out.bytes, upright);
            if (!withExif.isEmpty())
                out.bytes = withExif;
        }
    }
    if (out.bytes.isEmpty() && out.error.isEmpty())
        out.error = QStringLiteral("the picture could not be encoded");
    return out;
}

}  // namespace lumidrop
