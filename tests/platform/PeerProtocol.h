#pragma once

// What the transport tests and their peer process agree on.

#include "platform/MessageTransport.h"

#include <cstdint>

namespace lumidrop::testpeer {

// dwData of a WM_COPYDATA sent to the peer's window.
inline constexpr std::uint64_t kDigest = 1;  // answer digest(message)
inline constexpr std::uint64_t kCallBack =
    2;  // send the bytes back to the host, answer its result + 1
inline constexpr std::uint64_t kEchoed = 3;       // dwData of the bytes the peer sends back
inline constexpr std::uint64_t kNeverAnswer = 4;  // the handler blocks until the peer is killed

inline const char* const kHostClass = "TransportHost";

// FNV-1a over every field and byte, so a result proves the whole message arrived unchanged.
inline std::int64_t digest(const Message& m) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            h ^= (v >> (8 * i)) & 0xFF;
            h *= 1099511628211ull;
        }
    };
    mix(m.msg, 4);
    mix(m.wParam, 8);
    mix(m.lParam, 8);
    mix(m.dwData, 8);
    mix(std::uint64_t(m.data.size()), 4);
    for (char c : m.data) mix(static_cast<unsigned char>(c), 1);
    return static_cast<std::int64_t>(h);
}

}  // namespace lumidrop::testpeer
