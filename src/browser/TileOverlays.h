#pragma once

#include "browser/TileMarks.h"

#include <QImage>
#include <QRect>

class QPainter;

namespace lumidrop {

// The two images of a selected tile's look: the veil stretched over the tile but for a 4-pixel
// strip along its right and bottom edges, and the check badge 5 pixels in from the bottom-right
// corner. The application loads them from its artwork ("MASKBACKPNG", "MASKPNG").
struct TileOverlays {
    QImage veil;   // "MASKBACKPNG": one white pixel with alpha 151
    QImage badge;  // "MASKPNG": a 22 x 22 red round badge with a white check mark

    // The same two images drawn by code (tests, benchmarks, and artwork that fails to load).
    static TileOverlays drawn();

    // The marks of a tile of a phone of today over its picture in `tile`: the Live Photo rings at
    // the top left, the cloud of an original kept in iCloud at the top right, and along the
    // bottom of a video a shaded strip with a film mark and its length (m:ss). Drawn as shapes and
    // text at paint time, so they are as sharp as the screen whatever its scale. A photo copied
    // before shows a small green disc with a check at the top right (left of a cloud).
    static void paintMarks(QPainter& painter, const QRect& tile, const TileMarks& marks);

    // The height of a video's strip along the bottom of its tile.
    static constexpr int kVideoStrip = 14;
    // Where the selection's badge of that size goes on a tile: 5 pixels in from the bottom-right
    // corner, above a video's strip so its length stays readable.
    static QRect badgeArea(const QRect& tile, const TileMarks& marks, QSize badge);
};

// A video's length as the tile shows it: "m:ss", or "h:mm:ss" from an hour on.
QString durationText(int seconds);

}  // namespace lumidrop
