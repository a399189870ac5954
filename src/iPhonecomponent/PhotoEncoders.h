#pragma once

#include "platform/AtomicFileWriter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace lumidrop {

// The written pictures carry fixed resolution fields, never the display's or the picture's own:
// the same photo gives the same bytes from the window and from the command line, so that a file
// already there counts as copied. JPEG: a JFIF header with an aspect ratio of 1:1 and no unit
// (what the encoder has always written). BMP: 3780 pixels per metre (96 dots per inch, the
// window's design resolution), both ways.
inline constexpr int kBmpPixelsPerMetre = 3780;

// Encodes a 24-bit bitmap as a baseline JPEG through libjpeg-turbo. Returns an empty array and
// sets `error` when the encoder fails.
class JpegEncoder {
public:
    static QByteArray encode(const QImage& rgb888, int quality, QString* error);
};

// Encodes a bitmap as an uncompressed 24-bit BMP file; empty when encoding fails.
class BmpEncoder {
public:
    static QByteArray encode(const QImage& image);
};

}  // namespace lumidrop
