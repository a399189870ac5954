#pragma once

#include "platform/AtomicFileWriter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace lumidrop {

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
