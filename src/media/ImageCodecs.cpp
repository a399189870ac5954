#include "media/ImageCodecs.h"

#include "iPhonecomponent/PhotoEncoders.h"
#include "media/DecodeBudget.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace lumidrop {

namespace {

constexpr int kTileQuality = 85;

struct JpegErrors {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

// A damaged file's warnings are not the user's business.
void quietly(j_common_ptr) {}

struct DecodedJpeg {
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> row;  // one CMYK row on its way to RGB
    int width = 0;
    int height = 0;
};

// The smallest eighth that still gives the longer side maxSide pixels; 8 for full size.
unsigned scaleEighths(unsigned width, unsigned height, int maxSide) {
    if (maxSide <= 0)
        return 8;
    const unsigned longer = std::max(width, height);
    const unsigned eighths = (unsigned(maxSide) * 8 + longer - 1) / longer;
    return std::clamp(eighths, 1u, 8u);
}

// The memory a decode holds at once: the pixels it gives (twice: ours, then the picture's), and
// every coefficient of the picture for a progressive one.
qint64 jpegDecodeBytes(const JpegHeader& header, int maxSide) {
    const qint64 eighths = scaleEighths(unsigned(header.width), unsigned(header.height), maxSide);
    const qint64 out = ((header.width * eighths + 7) / 8) * ((header.height * eighths + 7) / 8);
    return out * 3 * 2 + (header.progressive ? header.pixels() * header.components * 2 : 0);
}

// Adobe's CMYK JPEGs store their inks inverted; one pixel of either kind as RGB.
void cmykToRgb(const unsigned char* cmyk, unsigned char* rgb, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int i = 0; i < 3; ++i) {
            const int ink = inverted ? cmyk[i] : 255 - cmyk[i];
            rgb[i] = static_cast<unsigned char>(ink * k / 255);
        }
    }
}

// Only trivially destructible state lives in this frame, so the error handler's longjmp skips no
// destructor; the pixels belong to the caller. With out null, only the header is read.
bool decompress(const unsigned char* data, unsigned long size, int maxSide, qint64 maxPixels,
                DecodedJpeg* out, JpegHeader* header) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    errors.base.output_message = quietly;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = 512L << 20;
    jpeg_mem_src(&cinfo, data, size);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 14, 0xFFFF);  // Adobe's, which says CMYK is inverted
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        qint64(cinfo.image_width) * cinfo.image_height > maxPixels || cinfo.image_width == 0 ||
        cinfo.image_height == 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    *header = {int(cinfo.image_width), int(cinfo.image_height), cinfo.num_components,
               jpeg_has_multiple_scans(&cinfo) != 0};
    if (!out) {
        jpeg_destroy_decompress(&cinfo);
        return true;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.scale_num = scaleEighths(cinfo.image_width, cinfo.image_height, maxSide);
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != (cmyk ? 4 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool inverted = cinfo.saw_Adobe_marker;
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    const size_t stride = size_t(out->width) * 3;
    out->pixels.resize(stride * size_t(out->height));
    out->row.resize(cmyk ? size_t(out->width) * 4 : 0);
    while (cinfo.output_scanline < cinfo.output_height) {
        unsigned char* rgb = out->pixels.data() + stride * cinfo.output_scanline;
        JSAMPROW row = cmyk ? out->row.data() : rgb;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            cmykToRgb(row, rgb, out->width, inverted);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace

QSize fitWithin(QSize size, int maxSide) {
    if (size.isEmpty() || maxSide <= 0)
        return {};
    if (size.width() <= maxSide && size.height() <= maxSide)
        return size;
    return size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

std::optional<JpegHeader> readJpegHeader(QByteArrayView jpeg) {
    JpegHeader header;
    if (jpeg.size() < 4 || !decompress(reinterpret_cast<const unsigned char*>(jpeg.data()),
                                       static_cast<unsigned long>(jpeg.size()), 0,
                                       kMaxDecodedPixels * 64, nullptr, &header))
        return std::nullopt;
    return header;
}

QImage decodeJpegScaled(QByteArrayView jpeg, int maxSide, qint64 maxPixels, DecodeBudget* budget,
                        qint64 maxWholePixels) {
    const auto header = readJpegHeader(jpeg);
    if (!header || header->pixels() > maxPixels ||
        (header->progressive && header->pixels() > maxWholePixels))
        return {};
    const DecodeAdmission admitted = admitDecode(budget, jpegDecodeBytes(*header, maxSide));
    if (!admitted)
        return {};
    DecodedJpeg decoded;
    JpegHeader again;
    if (!decompress(reinterpret_cast<const unsigned char*>(jpeg.data()),
                    static_cast<unsigned long>(jpeg.size()), maxSide, maxPixels, &decoded, &again))
        return {};
    QImage image(decoded.width, decoded.height, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    for (int y = 0; y < decoded.height; ++y)
        std::copy_n(decoded.pixels.data() + size_t(y) * decoded.width * 3, decoded.width * 3,
                    image.scanLine(y));
    return image;
}

qint64 qtDecodeBytes(QSize size) {
    // Decoded at up to 8 bytes a pixel (16-bit colour), then converted to 4.
    return qint64(size.width()) * size.height() * 12;
}

QSize pictureSizeWithQt(QByteArrayView bytes) {
    QByteArray copy = bytes.toByteArray();
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.size();
}

QImage decodeWithQt(QByteArrayView bytes, int maxSide, qint64 maxPixels, DecodeBudget* budget) {
    QByteArray copy = bytes.toByteArray();
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    const DecodeAdmission admitted = admitDecode(budget, qtDecodeBytes(size));
    if (!admitted)
        return {};
    // Read whole, then turned into 32-bit colour before any scaling: Qt's scaled read of a
    // palette (or 1-bit) picture mixes palette indices, not colours, and gives noise.
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    picture.convertTo(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const QSize wanted = fitWithin(picture.size(), maxSide * 2);
    if (maxSide > 0 && wanted != picture.size())
        picture = picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

QByteArray encodeTile(const QImage& picture, int maxSide) {
    if (picture.isNull())
        return {};
    const QSize size = fitWithin(picture.size(), maxSide);
    QImage tile = picture.size() == size
                      ? picture
                      : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Transparent pixels (screenshots rarely have any) shown over white, as a viewer would.
    if (tile.hasAlphaChannel()) {
        QImage flat(tile.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, tile);
        painter.end();
        tile = flat;
    }
    QString error;
    return JpegEncoder::encode(tile.convertToFormat(QImage::Format_RGB888), kTileQuality, &error);
}

}  // namespace lumidrop
