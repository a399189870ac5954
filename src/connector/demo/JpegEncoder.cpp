/*
 * Encodes a QImage as JPEG bytes through libjpeg. encode converts the image to 24-bit RGB, copies
 * each scan line into one packed buffer and hands it to compress, which writes into a memory
 * buffer that libjpeg allocates. A libjpeg error jumps back through the ErrorManager's jmp_buf, so
 * compress returns false and encode returns an empty array; encode frees the buffer in both cases.
 */
#include "connector/demo/JpegEncoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace lumidrop {

namespace {

// base must stay the first member: libjpeg holds a pointer to it in info->err, and onError casts
// that pointer back to the whole struct to reach jump.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Takes the place of libjpeg's default error exit, which ends the process, with a jump back to the
// setjmp in compress; it never returns.
void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

// Runs libjpeg over prepared RGB rows; kept free of objects with destructors
// because a libjpeg error leaves it through longjmp.
bool compress(const unsigned char* rgb, int width, int height, int quality, unsigned char** buffer,
              unsigned long* size) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    // setjmp gives 0 on the first pass; a libjpeg error comes back here with 1, and the compressor
    // is then destroyed and failure reported.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows *buffer as output arrives and stores the final length in *size
    // when compression finishes.
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // One row per call; rows are packed, so scanline n starts at n * width * 3, e.g. width 100
    // puts scanline 2 at byte 600.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<unsigned char*>(rgb + std::size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

QByteArray JpegEncoder::encode(const QImage& image, int quality) {
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    // QImage scan lines may carry padding at their ends, so each is copied into a tightly packed
    // buffer that compress indexes by width * 3.
    std::vector<unsigned char> rows(std::size_t(rgb.width()) * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y) {
        std::copy_n(rgb.constScanLine(y), std::size_t(rgb.width()) * 3,
                    rows.data() + std::size_t(y) * rgb.width() * 3);
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = compress(rows.data(), rgb.width(), rgb.height(), quality, &buffer, &size);
    QByteArray out;
    // buffer can still be null when compression failed before libjpeg allocated it; std::free on
    // null does nothing.
    if (ok && buffer != nullptr)
        out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

}  // namespace lumidrop
