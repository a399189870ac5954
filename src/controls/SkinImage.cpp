/*
 * Does the pixel work behind the skinned faces. cutFrame takes one frame from a strip, and
 * atDevicePixelRatio rescales the frame when the strip's scale differs from the target's. The two
 * stretches then copy whole device-pixel columns and rows through applySlice, following the slices
 * that SkinRules computes. keyedOut and disabledSilhouette rework a button picture. Each result
 * carries a device pixel ratio, so callers place it in logical coordinates.
 */
#include "controls/SkinImage.h"

#include "controls/SkinRules.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace lumidrop {

namespace {

QImage premultiplied(const QImage& image) {
    QImage copy = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The ratio is set to 1 here so the stretches count raw device pixels; the real ratio is put
    // on the result at the end.
    copy.setDevicePixelRatio(1.0);
    return copy;
}

// Copies one slice of `src` into `dst` along the horizontal or the vertical axis; a slice whose
// target is longer than its source repeats its source lines (nearest neighbour).
void applySlice(const QImage& src, QImage& dst, const StretchSlice& s, bool horizontal) {
    if (s.sourceLength < 1 || s.targetLength < 1)
        return;
    const int dstLength = horizontal ? dst.width() : dst.height();
    // Target lines outside dst are skipped, and so are source lines outside src below. A slice
    // with a negative start or too great a length therefore copies only what fits.
    const int from = qMax(0, s.targetStart);
    const int to = qMin(dstLength, s.targetStart + s.targetLength);
    const int cross =
        horizontal ? qMin(src.height(), dst.height()) : qMin(src.width(), dst.width());
    // Both images are premultiplied ARGB32, so pixels are copied as they are.
    for (int t = from; t < to; ++t) {
        // The offset is rounded down to the nearest source line. For example, 3 source lines onto
        // 6 target lines give offsets 0,0,1,1,2,2. The 64-bit product keeps large sizes from
        // overflowing.
        const int offset = int(qint64(t - s.targetStart) * s.sourceLength / s.targetLength);
        const int sourceLine = s.sourceStart + offset;
        if (horizontal) {
            if (sourceLine < 0 || sourceLine >= src.width())
                continue;
            for (int y = 0; y < cross; ++y)
                reinterpret_cast<QRgb*>(dst.scanLine(y))[t] =
                    reinterpret_cast<const QRgb*>(src.constScanLine(y))[sourceLine];
        } else {
            if (sourceLine < 0 || sourceLine >= src.height())
                continue;
            const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(sourceLine));
            QRgb* out = reinterpret_cast<QRgb*>(dst.scanLine(t));
            std::copy(in, in + cross, out);
        }
    }
}

QImage blank(int width, int height) {
    QImage image(qMax(0, width), qMax(0, height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

int devicePixels(int logical, qreal dpr) {
    // lround rounds halves away from zero, so 75 logical pixels at 1.5 give 113.
    return int(std::lround(logical * dpr));
}

}  // namespace

QSize logicalSize(const QImage& image) {
    // A ratio of zero or less counts as 1. A 48 x 48 image at ratio 2 is 24 x 24.
    const qreal dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return QSize(int(std::lround(image.width() / dpr)), int(std::lround(image.height() / dpr)));
}

QImage cutFrame(const QImage& strip, int frameCount, int frame) {
    if (strip.isNull() || frameCount < 1 || frame < 1 || frame > frameCount)
        return {};
    QImage result = strip.copy(frameRect(strip.size(), frameCount, frame));
    result.setDevicePixelRatio(strip.devicePixelRatio());
    return result;
}

QImage atDevicePixelRatio(const QImage& frame, qreal dpr) {
    if (frame.isNull() || qFuzzyCompare(frame.devicePixelRatio(), dpr))
        return frame;
    const QSize logical = logicalSize(frame);
    QImage scaled =
        frame.scaled(devicePixels(logical.width(), dpr), devicePixels(logical.height(), dpr),
                     Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(dpr);
    return scaled;
}

QImage centreLineStretched(const QImage& frame, QSize target, qreal dpr) {
    if (frame.isNull() || target.isEmpty())
        return {};
    const QImage source = premultiplied(atDevicePixelRatio(frame, dpr));
    const int width = devicePixels(target.width(), dpr);
    const int height = devicePixels(target.height(), dpr);

    // Each row is first widened into an image of the target width and the source height, and that
    // image is then stretched vertically. The band is drawn first so that the end slices drawn
    // after it overwrite its ends.
    QImage wide = blank(width, source.height());
    const CentreLineStretch h = centreLineStretch(source.width(), width);
    applySlice(source, wide, h.band, true);
    applySlice(source, wide, h.leading, true);
    applySlice(source, wide, h.trailing, true);

    QImage result = blank(width, height);
    // The gap is a row of the frame as designed, so a 2x frame leaves two device rows.
    const int gap = devicePixels(verticalTrailingGap(logicalSize(frame).height()), dpr);
    const CentreLineStretch v = centreLineStretch(source.height(), height, gap);
    applySlice(wide, result, v.band, false);
    applySlice(wide, result, v.leading, false);
    applySlice(wide, result, v.trailing, false);
    result.setDevicePixelRatio(dpr);
    return result;
}

QImage threeSliceStretched(const QImage& frame, int targetWidth, qreal dpr, int edge) {
    if (frame.isNull() || targetWidth < 1)
        return {};
    const QImage source = premultiplied(atDevicePixelRatio(frame, dpr));
    QImage result = blank(devicePixels(targetWidth, dpr), source.height());
    // The edge is converted to device pixels, so 5 logical columns stay 10 columns at 2x.
    const ThreeSlice s = threeSlice(source.width(), result.width(), devicePixels(edge, dpr));
    applySlice(source, result, s.middle, true);
    applySlice(source, result, s.leading, true);
    applySlice(source, result, s.trailing, true);
    result.setDevicePixelRatio(dpr);
    return result;
}

QImage keyedOut(const QImage& image, QColor colour) {
    if (image.isNull())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    // The key is opaque, so only fully opaque pixels of that colour match, and they become fully
    // clear.
    const QRgb key = colour.rgb() | 0xFF000000u;
    for (int y = 0; y < result.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            if (line[x] == key)
                line[x] = 0;
        }
    }
    result.setDevicePixelRatio(image.devicePixelRatio());
    return result;
}

QImage disabledSilhouette(const QImage& picture, QColor face) {
    if (picture.isNull())
        return picture;
    QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb background = source.pixel(0, source.height() - 1);
    QImage result(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        QRgb* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // The comparison is on the whole ARGB value. A pixel of the background colour with a
            // different alpha is therefore painted, not dropped.
            out[x] = in[x] == background
                         ? 0
                         : qRgba(face.red(), face.green(), face.blue(), qAlpha(in[x]));
        }
    }
    result.setDevicePixelRatio(picture.devicePixelRatio());
    return result;
}

}  // namespace lumidrop
