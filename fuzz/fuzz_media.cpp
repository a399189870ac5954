// Tile making from the files of a phone of today on arbitrary bytes: one byte chooses the
// container (a JPEG with its EXIF block, a HEIF file through libheif, a bare EXIF block, a HEIF
// EXIF payload) or a copy written as JPEG with its EXIF rewritten upright (from a HEIC, from a
// JPEG), the rest is the file.

#include "FuzzSeeds.h"
#include "demo/ExifWriter.h"
#include "demo/HeicWriter.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "media/Exif.h"
#include "media/PictureRender.h"
#include "media/Thumbnailer.h"

#include <QImage>

#include <cstdlib>

using namespace lumidrop;

namespace {

enum Route : char { Jpeg = 0, Heif = 1, Tiff = 2, HeifExif = 3, HeifAsJpeg = 4, JpegAsJpeg = 5 };
constexpr int kRoutes = 6;

QByteArray withRoute(Route route, const QByteArray& bytes) {
    return QByteArray(1, char(route)) + bytes;
}

QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 2, y * 3, (x ^ y) & 0xFF));
    return image;
}

QList<QByteArray> seeds() {
    QString error;
    ExifFields fields;
    fields.orientation = 6;
    fields.dateTimeOriginal = QStringLiteral("2024:06:01 11:00:00");
    fields.offsetTimeOriginal = QStringLiteral("+02:00");
    fields.thumbnailJpeg = JpegEncoder::encode(picture(32, 24), 70, &error);
    const QByteArray bigEndian = ExifWriter::tiff(fields);
    fields.order = ByteOrder::Little;
    const QByteArray littleEndian = ExifWriter::tiff(fields);
    const QByteArray jpeg = JpegEncoder::encode(picture(96, 64), 80, &error);
    HeicWriter::Options heic;
    heic.exifOrientation = 6;
    heic.exifTiff = bigEndian;
    heic.thumbnailSide = 64;
    QList<QByteArray> made = {
        withRoute(Jpeg, ExifWriter::insertIntoJpeg(jpeg, bigEndian)),
        withRoute(JpegAsJpeg, ExifWriter::insertIntoJpeg(jpeg, littleEndian)),
        withRoute(Jpeg, ExifWriter::insertIntoJpeg(jpeg, littleEndian)),
        withRoute(Jpeg, jpeg),
        withRoute(Tiff, bigEndian),
        withRoute(Tiff, littleEndian),
        withRoute(HeifExif, QByteArray("\0\0\0\x06"
                                       "Exif\0\0",
                                       10) +
                                bigEndian),
    };
    if (HeicWriter::canEncode()) {
        made << withRoute(Heif, HeicWriter::encode(picture(128, 96), heic, &error));
        made << withRoute(HeifAsJpeg, HeicWriter::encode(picture(96, 64), heic, &error));
        heic.thumbnailSide = 0;
        made << withRoute(Heif, HeicWriter::encode(picture(64, 64), heic, &error));
    }
    return made;
}

void checkExif(QByteArrayView tiff) {
    const ExifInfo info = parseExifTiff(tiff);
    if (info.orientation < 0 || info.orientation > 8)
        std::abort();
    if (info.hasThumbnail() &&
        (info.thumbnailOffset < 0 || info.thumbnailOffset + info.thumbnailLength > tiff.size()))
        std::abort();
    (void)info.captureTime();
}

// A copy written as JPEG with the original's EXIF: a JPEG that decodes, small as asked, whose
// EXIF (when it kept one) now says upright.
void checkRendered(RangedSource& file, MediaType type) {
    RenderOptions how;
    how.maxSide = 48;
    how.keepExif = true;
    const RenderedPicture rendered = renderPicture(file, type, how, 1 << 20);
    if (!rendered)
        return;
    const QImage shown = QImage::fromData(rendered.bytes, "JPEG");
    if (shown.isNull() || shown.width() > 48 || shown.height() > 48)
        std::abort();
    MemorySource written(rendered.bytes);
    if (const auto exif = readJpegExif(written)) {
        const int orientation = parseExifTiff(exif->tiff).orientation;
        if (orientation != 0 && orientation != 1)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The HEIC seeds are encoded only when asked for (x265 keeps some memory until exit).
    if (!qEnvironmentVariableIsEmpty("LUMIDROP_FUZZ_WRITE_SEEDS"))
        fuzz::writeSeedsIfAsked(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Small tiles and small pictures keep each run short; the limits are what is fuzzed, not the
    // decoders' speed on large pictures.
    const ThumbnailMaker maker(64, 1 << 20);
    std::optional<Thumbnail> tile;
    switch (data[0] % kRoutes) {
        case Jpeg: {
            MemorySource source(bytes);
            if (const auto exif = readJpegExif(source)) {
                if (exif->tiffOffset < 0 || exif->tiffOffset + exif->tiff.size() > bytes.size())
                    std::abort();
                checkExif(exif->tiff);
            }
            MemorySource again(bytes);
            tile = maker.fromFile(again, MediaType::Jpeg);
            break;
        }
        case Heif: {
            MemorySource source(bytes);
            tile = maker.fromFile(source, MediaType::Heif);
            break;
        }
        case Tiff:
            checkExif(bytes);
            break;
        case HeifExif:
            checkExif(heifExifTiff(bytes));
            break;
        case HeifAsJpeg: {
            MemorySource source(bytes);
            checkRendered(source, MediaType::Heif);
            break;
        }
        case JpegAsJpeg: {
            MemorySource source(bytes);
            checkRendered(source, MediaType::Jpeg);
            break;
        }
    }
    if (tile) {
        const QImage shown = QImage::fromData(tile->jpeg, "JPEG");
        if (shown.isNull() || shown.width() > 64 || shown.height() > 64)
            std::abort();
    }
    return 0;
}
