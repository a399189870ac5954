/*
 * Converts between Qt's 32-bit colours and the device's packed 5:6:5 pixels, both as single values
 * and as little-endian rows inside a thumbnail buffer.
 */
#include "demo/Rgb565Writer.h"

#include "iPhonecomponent/Rgb565.h"

namespace lumidrop {

std::uint16_t Rgb565::pack(QRgb rgb) {
    // Keeps the top 5, 6 and 5 bits: (255, 128, 64) packs to 0xF800 | 0x0400 | 0x0008 = 0xFC08.
    return std::uint16_t(((qRed(rgb) >> 3) << 11) | ((qGreen(rgb) >> 2) << 5) | (qBlue(rgb) >> 3));
}

QRgb Rgb565::unpack(std::uint16_t v) {
    const Rgb888 c = rgb565ToRgb888(v);
    return qRgb(c.r, c.g, c.b);
}

QImage Rgb565::quantized(const QImage& image) {
    QImage out(image.size(), QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) out.setPixel(x, y, unpack(pack(image.pixel(x, y))));
    }
    return out;
}

void Rgb565::store(QByteArray& out, qsizetype base, const QImage& content, int rowPixels,
                   int verticalPadding, int horizontalPadding) {
    char* data = out.data();
    for (int y = 0; y < content.height(); ++y) {
        // The byte offset of pixel (horizontalPadding, y + verticalPadding) in rows of rowPixels
        // pixels, at two bytes per pixel.
        qsizetype pos = base + (qsizetype(y + verticalPadding) * rowPixels + horizontalPadding) * 2;
        for (int x = 0; x < content.width(); ++x, pos += 2) {
            const std::uint16_t v = pack(content.pixel(x, y));
            data[pos] = char(v & 0xFF);
            data[pos + 1] = char(v >> 8);
        }
    }
}

}  // namespace lumidrop
