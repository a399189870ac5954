// Tile making from the files of a phone of today on arbitrary bytes: one byte chooses the
// container (a JPEG with its EXIF block, a HEIF file through libheif, a bare EXIF block, a HEIF
// EXIF payload), the rest is the file.

#include "FuzzSeeds.h"
#include "demo/ExifWriter.h"
#include "demo/HeicWriter.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "media/Exif.h"
#include "media/Thumbnailer.h"

#include <QImage>

#include <cstdlib>

using namespace lumidrop;

namespace {

enum Route : char { Jpeg = 0, Heif = 1, Tiff = 2, HeifExif = 3 };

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
    switch (data[0] & 3) {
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
    }
    if (tile) {
        const QImage shown = QImage::fromData(tile->jpeg, "JPEG");
        if (shown.isNull() || shown.width() > 64 || shown.height() > 64)
            std::abort();
    }
    return 0;
}
