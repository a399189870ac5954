#pragma once

#include <cstdint>

namespace lumidrop {

struct Rgb888 {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb888&, const Rgb888&) = default;
};

// One little-endian RGB 5:6:5 pixel as 24-bit colour; the low bits stay 0 (0xFFFF is 248,252,248).
constexpr Rgb888 rgb565ToRgb888(std::uint16_t v) {
    return {static_cast<std::uint8_t>((v >> 11) << 3),
            static_cast<std::uint8_t>(((v >> 5) & 0x3F) << 2),
            static_cast<std::uint8_t>((v & 0x1F) << 3)};
}

// Converts `count` stored pixels (2 bytes each, little-endian) into `count` R,G,B byte triples.
void convertRgb565Row(const std::uint8_t* src, std::uint8_t* dst, int count);

}  // namespace lumidrop
