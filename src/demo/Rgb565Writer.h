#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace lumidrop {

// RGB 5:6:5 pixels as the device's thumbnail files hold them (little-endian).
struct Rgb565 {
    static std::uint16_t pack(QRgb rgb);
    // The 24-bit colour a decoder gives back for a packed pixel (low bits zero).
    static QRgb unpack(std::uint16_t value);
    // `image` as a decoder would show it after a round trip through 5:6:5 (RGB888).
    static QImage quantized(const QImage& image);
    // Writes `content` into a stored picture at byte `base` of `out`: rows of
    // `rowPixels` pixels, the content shifted by the paddings. Pixels outside the
    // content keep what `out` holds (zero: black).
    static void store(QByteArray& out, qsizetype base, const QImage& content, int rowPixels,
                      int verticalPadding, int horizontalPadding);
};

}  // namespace lumidrop
