#pragma once

#include <cstdint>

namespace lumidrop {

// Geometry of a stored Photo Library picture, chosen by its byte size. Mode numbers are the names
// the rest of the program uses for picture kinds; rowStride is 0 for modes that are never decoded.
struct PictureGeometry {
    int width = 0;
    int height = 0;
    int mode = 0;
    int rowStride = 0;  // bytes per stored row; 0 when the mode is not decoded

    bool decodable() const { return rowStride > 0; }
};

// Mode numbers with a decoder.
inline constexpr int kMode55x55 = 14;
inline constexpr int kMode76x76 = 15;
inline constexpr int kMode160x120 = 16;
inline constexpr int kMode640x480 = 17;

// Looks a picture's byte size up in the size table; unknown sizes give all zeros.
PictureGeometry pictureGeometryForSize(std::uint64_t size);

}  // namespace lumidrop
