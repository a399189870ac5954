#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// Image steps of the skinned controls. Images carry their device pixel ratio: a frame cut from a
// 2x strip is a 2x frame, and the stretches work in the device pixels of the target so that
// the ends of a skin stay pixel-exact at every scale.
namespace lumidrop {

// Frame `frame` (1-based) of a strip of `frameCount` equally wide frames, in the strip's own
// device pixel ratio.
QImage cutFrame(const QImage& strip, int frameCount, int frame);

// The frame scaled to the device pixel ratio `dpr` (unchanged when it already has it).
QImage atDevicePixelRatio(const QImage& frame, qreal dpr);

// The frame stretched onto a `target` (logical size) at `dpr` with the centre-line stretch on
// both axes: only the centre column and the centre row are widened.
QImage centreLineStretched(const QImage& frame, QSize target, qreal dpr);

// The frame stretched to `targetWidth` (logical) at its own height: `edge` logical columns at each
// end unscaled, the columns between them stretched.
QImage threeSliceStretched(const QImage& frame, int targetWidth, qreal dpr, int edge);

// The image with every pixel of `colour` made transparent.
QImage keyedOut(const QImage& image, QColor colour);

// A disabled picture: the bottom-left pixel gives the background; every other-coloured pixel is
// painted in `face` (keeping its coverage), the background pixels are left out.
QImage disabledSilhouette(const QImage& picture, QColor face);

// The size of an image in logical pixels.
QSize logicalSize(const QImage& image);

}  // namespace lumidrop
