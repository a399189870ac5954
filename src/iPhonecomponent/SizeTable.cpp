/*
 * Maps a picture's byte size to its geometry by searching a fixed table of 17 rows whose sizes are
 * all distinct, so the first match is the only match. A size that is not in the table gives a
 * default-constructed PictureGeometry.
 */
#include "iPhonecomponent/SizeTable.h"

#include <array>

namespace lumidrop {
namespace {

struct Row {
    std::uint32_t size;
    PictureGeometry geometry;
};

// Modes 1..13 are older device formats whose pixel layouts this program never decodes.
constexpr std::array<Row, 17> kTable{{
    {691200, {720, 480, 1, 0}},
    {153600, {320, 240, 2, 0}},
    {80000, {200, 200, 3, 0}},
    {77440, {220, 176, 4, 0}},
    {46464, {176, 132, 5, 0}},
    {39200, {140, 140, 6, 0}},
    {22880, {130, 88, 7, 0}},
    {20000, {100, 100, 8, 0}},
    {6272, {56, 56, 9, 0}},
    {4100, {50, 41, 10, 0}},
    {3528, {42, 42, 11, 0}},
    {3108, {42, 37, 12, 0}},
    {2520, {42, 30, 13, 0}},
    {6160, {55, 55, kMode55x55, 112}},
    {12640, {76, 76, kMode76x76, 160}},
    {38400, {160, 120, kMode160x120, 320}},
    {614400, {640, 480, kMode640x480, 1280}},
}};

}  // namespace

PictureGeometry pictureGeometryForSize(std::uint64_t size) {
    // The search is linear, and each stride is the stored row length: 6160 bytes give 55 x 55
    // pixels stored in 112-byte rows, since 112 × 55 = 6160.
    for (const Row& row : kTable) {
        if (row.size == size)
            return row.geometry;
    }
    // Callers see this default as an unknown size: decode rejects it through decodable(), and its
    // mode matches no wanted mode in locatePicture.
    return {};
}

}  // namespace lumidrop
