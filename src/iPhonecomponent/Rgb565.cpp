#include "iPhonecomponent/Rgb565.h"

#include <bit>
#include <cstring>

namespace lumidrop {

static_assert(std::endian::native == std::endian::little,
              "the row converter packs pixels as little-endian words");

void convertRgb565Row(const std::uint8_t* src, std::uint8_t* dst, int count) {
    int i = 0;
    // Four pixels (8 bytes) become three 32-bit stores (12 bytes); the thumbnails' widths are
    // multiples of four except the 55-pixel rows, which the scalar tail finishes.
    for (; i + 4 <= count; i += 4) {
        std::uint64_t in;
        std::memcpy(&in, src + 2 * i, 8);
        std::uint32_t c[4];
        for (int k = 0; k < 4; ++k) {
            const auto v = static_cast<std::uint32_t>((in >> (16 * k)) & 0xFFFF);
            c[k] = ((v >> 11) << 3) | ((((v >> 5) & 0x3F) << 2) << 8) | (((v & 0x1F) << 3) << 16);
        }
        const std::uint32_t w0 = c[0] | (c[1] << 24);
        const std::uint32_t w1 = (c[1] >> 8) | (c[2] << 16);
        const std::uint32_t w2 = (c[2] >> 16) | (c[3] << 8);
        std::memcpy(dst + 3 * i, &w0, 4);
        std::memcpy(dst + 3 * i + 4, &w1, 4);
        std::memcpy(dst + 3 * i + 8, &w2, 4);
    }
    for (; i < count; ++i) {
        const auto v = static_cast<std::uint16_t>(src[2 * i] | (src[2 * i + 1] << 8));
        const Rgb888 p = rgb565ToRgb888(v);
        dst[3 * i] = p.r;
        dst[3 * i + 1] = p.g;
        dst[3 * i + 2] = p.b;
    }
}

}  // namespace lumidrop
