#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include <optional>

namespace lumidrop {

class DecodeBudget;

// Pictures larger than this many pixels are refused before decoding: a hostile header must not
// make the decoder ask for gigabytes. The largest phone pictures have 48 million.
inline constexpr qint64 kMaxDecodedPixels = qint64(64) << 20;
// Tiles are not worth more: a picture that must be held whole to be decoded (a HEIC's primary
// picture, a PNG, a progressive JPEG) is not decoded for a tile beyond this many pixels; it gets
// the placeholder. A baseline JPEG decoded at an eighth of its size is held at that size.
inline constexpr qint64 kMaxTilePixels = qint64(16) << 20;

// What a JPEG's header says, read without decoding it.
struct JpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
    bool progressive = false;  // decoding holds every coefficient of the picture at once
    qint64 pixels() const { return qint64(width) * height; }
};
std::optional<JpegHeader> readJpegHeader(QByteArrayView jpeg);

// The size that fits in a square of maxSide pixels keeping the aspect ratio; never larger than
// the picture itself.
QSize fitWithin(QSize size, int maxSide);

// Decodes a JPEG through libjpeg-turbo at the smallest DCT scale (1/8 to 8/8) whose result still
// covers what a tile of maxSide needs; maxSide 0 decodes at full size. RGB888; null when the data
// is not a JPEG it can decode.
// Grey JPEGs come out grey, CMYK (and YCCK) ones as the colours they print. A progressive JPEG
// of more than maxWholePixels is refused. With a budget, the decode first reserves the memory it
// will hold (waiting for other decodes to end); one larger than the budget is refused.
QImage decodeJpegScaled(QByteArrayView jpeg, int maxSide, qint64 maxPixels = kMaxDecodedPixels,
                        DecodeBudget* budget = nullptr, qint64 maxWholePixels = kMaxDecodedPixels);

// Decodes any other picture Qt reads (PNG, GIF), at a size that covers maxSide, in 32-bit colour
// (a palette or 16-bit picture is converted before it is scaled); null on failure. The budget as
// above.
QImage decodeWithQt(QByteArrayView bytes, int maxSide, qint64 maxPixels = kMaxDecodedPixels,
                    DecodeBudget* budget = nullptr);
// The size of a picture Qt reads, without decoding it; empty when it reads none.
QSize pictureSizeWithQt(QByteArrayView bytes);
// The memory a decode of a Qt-read picture of that size holds at once.
qint64 qtDecodeBytes(QSize size);

// The tile: the picture scaled to fit in maxSide, as a baseline JPEG. Empty on failure.
QByteArray encodeTile(const QImage& picture, int maxSide);

}  // namespace lumidrop
