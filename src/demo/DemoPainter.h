#pragma once

#include "demo/DemoLayout.h"

#include <QImage>
#include <QSize>

namespace lumidrop {

enum class DemoPhotoStyle { Library, Camera };

// Draws the demo device's photos: a coloured scene with the photo's number in
// large segment digits, a white square in the top-left corner and an arrow
// pointing up, so cropping, padding and rotation faults are plain to see.
// Only shapes are drawn (no fonts), so it needs no QGuiApplication and gives the
// same pixels on every machine.
class DemoPainter {
public:
    // The photo drawn to fill exactly `size`.
    static QImage draw(int number, QSize size, DemoPhotoStyle style);
    // The photo at its shape's aspect, scaled to fit inside `box` (what a padded
    // thumbnail shows).
    static QImage fit(int number, DemoShape shape, QSize box, DemoPhotoStyle style);
    // The photo at its shape's aspect, scaled to cover `box` and cut to it (a square thumbnail).
    static QImage cover(int number, DemoShape shape, QSize box, DemoPhotoStyle style);
    // The size of a picture of `shape` that fits inside `box`.
    static QSize fittedSize(DemoShape shape, QSize box);
    // The picture with a sensor's grain (the same for the same seed): without it a drawn picture
    // compresses to far less than a photo, and what a tile costs is measured against real sizes.
    static QImage withGrain(const QImage& picture, quint32 seed);
};

}  // namespace lumidrop
