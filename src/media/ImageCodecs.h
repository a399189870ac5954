#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

namespace lumidrop {

// Pictures larger than this many pixels are refused before decoding: a hostile header must not
// make the decoder ask for gigabytes. The largest phone pictures have 48 million.
inline constexpr qint64 kMaxDecodedPixels = qint64(64) << 20;

// The size that fits in a square of maxSide pixels keeping the aspect ratio; never larger than
// the picture itself.
QSize fitWithin(QSize size, int maxSide);

// Decodes a JPEG through libjpeg-turbo at the smallest DCT scale (1/8 to 8/8) whose result still
// covers what a tile of maxSide needs; maxSide 0 decodes at full size. RGB888; null when the data
// is not a JPEG it can decode.
QImage decodeJpegScaled(QByteArrayView jpeg, int maxSide, qint64 maxPixels = kMaxDecodedPixels);

// Decodes any other picture Qt reads (PNG), at a size that covers maxSide; null on failure.
QImage decodeWithQt(QByteArrayView bytes, int maxSide, qint64 maxPixels = kMaxDecodedPixels);

// The tile: the picture scaled to fit in maxSide, as a baseline JPEG. Empty on failure.
QByteArray encodeTile(const QImage& picture, int maxSide);

}  // namespace lumidrop
