/*
 * Turns decoded images into JPEG or BMP bytes in memory. The JPEG path drives libjpeg with an
 * error manager whose exit handler jumps back into compress instead of returning. The BMP path
 * uses Qt's writer with a QBuffer. Both paths convert the image to packed RGB888 first, and the
 * BMP path also sets fixed resolution fields.
 */
#include "iPhonecomponent/PhotoEncoders.h"

#include <QBuffer>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace lumidrop {
namespace {

// base must be the first member, because onJpegError casts the jpeg_error_mgr pointer that libjpeg
// holds back to the whole struct.
struct JpegErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires error_exit not to return, so the formatted message is stored for encode and
// control jumps back to the setjmp in compress.
[[noreturn]] void onJpegError(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Holds only trivially destructible state, so the longjmp of the error handler skips no destructor.
bool compress(const QImage& img, int quality, unsigned char** out, unsigned long* outSize,
              JpegErrorManager& err) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onJpegError;
    // setjmp returns 0 when first called and nonzero when onJpegError jumps back; that second path
    // releases the compressor and reports failure.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // jpeg_mem_dest allocates and grows the output buffer itself, and encode frees it with
    // std::free.
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(img.width());
    cinfo.image_height = static_cast<JDIMENSION>(img.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);  // baseline-compatible quantisation tables
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 0;  // an aspect ratio, no unit
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // Rows are passed straight from the image: RGB888 scanlines are packed R,G,B triples, which
    // matches JCS_RGB with three components. The const_cast is there only because libjpeg's row
    // type is non-const.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(img.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

QByteArray JpegEncoder::encode(const QImage& image, int quality, QString* error) {
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("empty picture");
        return {};
    }
    // Conversion makes every pixel three bytes, as compress declares to libjpeg.
    const QImage rgb = image.format() == QImage::Format_RGB888
                           ? image
                           : image.convertToFormat(QImage::Format_RGB888);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    JpegErrorManager err{};
    const bool ok = compress(rgb, quality, &buffer, &size, err);
    QByteArray result;
    if (ok)
        result = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    // The buffer is freed on both paths; std::free on a null pointer does nothing.
    std::free(buffer);
    if (!ok && error)
        *error = QStringLiteral("JPEG encoder: ") + QString::fromLocal8Bit(err.message);
    return result;
}

QByteArray BmpEncoder::encode(const QImage& image) {
    // Qt's BMP writer stores a 24-bit image as 24-bit rows padded to four bytes.
    QImage rgb = image.format() == QImage::Format_RGB888
                     ? image
                     : image.convertToFormat(QImage::Format_RGB888);
    // Qt writes the picture's own resolution, which follows the display it was made on.
    rgb.setDotsPerMeterX(kBmpPixelsPerMetre);
    rgb.setDotsPerMeterY(kBmpPixelsPerMetre);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // Callers treat the empty array returned on failure as an encoder failure.
    if (!rgb.save(&buffer, "BMP"))
        return {};
    return out;
}

}  // namespace lumidrop
