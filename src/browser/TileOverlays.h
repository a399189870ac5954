#pragma once

#include <QImage>

namespace lumidrop {

// The two images of a selected tile's look: the veil stretched over the tile but for a 4-pixel
// strip along its right and bottom edges, and the check badge 5 pixels in from the bottom-right
// corner. The application loads them from its artwork ("MASKBACKPNG", "MASKPNG").
struct TileOverlays {
    QImage veil;   // "MASKBACKPNG": one white pixel with alpha 151
    QImage badge;  // "MASKPNG": a 22 x 22 red round badge with a white check mark

    // The same two images drawn by code (tests, benchmarks, and artwork that fails to load).
    static TileOverlays drawn();
};

}  // namespace lumidrop
