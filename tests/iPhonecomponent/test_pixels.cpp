/*
 * Tests the size table that maps a stored picture's byte count to width, height and mode, and
 * tests the RGB565 to 8-bit-per-channel conversion for one pixel and for a whole row.
 */
#include "iPhonecomponent/Rgb565.h"
#include "iPhonecomponent/SizeTable.h"
#include "iPhonecomponent/TiPhone.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace lumidrop;

TEST(SizeTable, GivesEveryRowAndZerosForOtherSizes) {
    struct Case {
        qint64 size;
        int width, height, mode;
    };
    const Case cases[] = {
        {691200, 720, 480, 1},
        {153600, 320, 240, 2},
        {80000, 200, 200, 3},
        {77440, 220, 176, 4},
        {46464, 176, 132, 5},
        {39200, 140, 140, 6},
        {22880, 130, 88, 7},
        {20000, 100, 100, 8},
        {6272, 56, 56, 9},
        {4100, 50, 41, 10},
        {3528, 42, 42, 11},
        {3108, 42, 37, 12},
        {2520, 42, 30, 13},
        {6160, 55, 55, 14},
        {12640, 76, 76, 15},
        {38400, 160, 120, 16},
        {614400, 640, 480, 17},
        // 55 x 55 x 2 and 76 x 76 x 2 are not stored sizes: the rows carry extra pixels.
        {6050, 0, 0, 0},
        {11552, 0, 0, 0},
        {0, 0, 0, 0},
        {-1, 0, 0, 0},
        {614401, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int h = -1, w = -1, m = -1;
        // The out parameters come in the order height, width, mode. They start at -1, so a size
        // that is not in the table must actively write zeros.
        TiPhone::GetWidthHeightMode(c.size, h, w, m);
        EXPECT_EQ(w, c.width) << c.size;
        EXPECT_EQ(h, c.height) << c.size;
        EXPECT_EQ(m, c.mode) << c.size;
    }
}

TEST(Rgb565, ConvertsFieldsWithLowBitsZero) {
    // Each field is shifted up and its low bits are left zero: 31 << 3 = 248 for red and blue, 63
    // << 2 = 252 for green.
    EXPECT_EQ(rgb565ToRgb888(0xF800), (Rgb888{248, 0, 0}));
    EXPECT_EQ(rgb565ToRgb888(0x07E0), (Rgb888{0, 252, 0}));
    EXPECT_EQ(rgb565ToRgb888(0x001F), (Rgb888{0, 0, 248}));
    EXPECT_EQ(rgb565ToRgb888(0xFFFF), (Rgb888{248, 252, 248}));
    EXPECT_EQ(rgb565ToRgb888(0x0000), (Rgb888{0, 0, 0}));
}

TEST(Rgb565, RowConverterMatchesThePixelRuleForEveryLength) {
    std::mt19937 rng(7);
    // The lengths cover zero, small odd counts, values on both sides of 4, the 55/56 row widths
    // and 641.
    for (int count : {0, 1, 3, 4, 5, 55, 56, 160, 641}) {
        std::vector<std::uint8_t> src(2 * count + 8);
        for (auto& b : src) b = std::uint8_t(rng());
        // The destination is prefilled with 0xAB. The byte just after the row must still hold it,
        // which proves the converter writes exactly 3 x count bytes.
        std::vector<std::uint8_t> dst(3 * count + 8, 0xAB);
        convertRgb565Row(src.data(), dst.data(), count);
        for (int i = 0; i < count; ++i) {
            // Each source pixel is little-endian: low byte first.
            const Rgb888 p = rgb565ToRgb888(std::uint16_t(src[2 * i] | (src[2 * i + 1] << 8)));
            ASSERT_EQ((Rgb888{dst[3 * i], dst[3 * i + 1], dst[3 * i + 2]}), p) << count << " " << i;
        }
        EXPECT_EQ(dst[3 * count], 0xAB) << "wrote past the row of " << count;
    }
}
