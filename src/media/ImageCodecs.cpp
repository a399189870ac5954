#include "media/ImageCodecs.h"

#include "iPhonecomponent/PhotoEncoders.h"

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

struct Decoded {
    std::vector<unsigned char> pixels;
    int width = 0;
    int height = 0;
};

// Only trivially destructible state lives in this frame, so the error handler's longjmp skips no
// destructor; the pixels belong to the caller.
bool decompress(const unsigned char* data, unsigned long size, int maxSide, qint64 maxPixels,
                Decoded* out) {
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
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        qint64(cinfo.image_width) * cinfo.image_height > maxPixels || cinfo.image_width == 0 ||
        cinfo.image_height == 0) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 8;
    cinfo.scale_denom = 8;
    if (maxSide > 0) {
        // The smallest eighth that still gives the longer side maxSide pixels.
        const unsigned longer = std::max(cinfo.image_width, cinfo.image_height);
        const unsigned eighths = (unsigned(maxSide) * 8 + longer - 1) / longer;
        cinfo.scale_num = std::clamp(eighths, 1u, 8u);
    }
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out->width = int(cinfo.output_width);
    out->height = int(cinfo.output_height);
    const size_t stride = size_t(out->width) * 3;
    out->pixels.resize(stride * size_t(out->height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out->pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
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

QImage decodeJpegScaled(QByteArrayView jpeg, int maxSide, qint64 maxPixels) {
    if (jpeg.size() < 4)
        return {};
    Decoded decoded;
    if (!decompress(reinterpret_cast<const unsigned char*>(jpeg.data()),
                    static_cast<unsigned long>(jpeg.size()), maxSide, maxPixels, &decoded))
        return {};
    QImage image(decoded.width, decoded.height, QImage::Format_RGB888);
    if (image.isNull())
        return {};
    for (int y = 0; y < decoded.height; ++y)
        std::copy_n(decoded.pixels.data() + size_t(y) * decoded.width * 3, decoded.width * 3,
                    image.scanLine(y));
    return image;
}

QImage decodeWithQt(QByteArrayView bytes, int maxSide, qint64 maxPixels) {
    QByteArray copy = bytes.toByteArray();
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isEmpty() || qint64(size.width()) * size.height() > maxPixels)
        return {};
    // Decoding at the tile's size where the format can do so cheaply; twice the tile keeps the
    // final scaling smooth.
    if (maxSide > 0 && reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(fitWithin(size, maxSide * 2));
    return reader.read();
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
