#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

namespace lumidrop {

struct Message;

// The request frame of the message transport, little-endian: u32 magic "LMDR", u32 msg,
// u64 wParam, u64 lParam, u64 dwData, u32 cbData, then cbData bytes. Pure functions, so that the
// receiver's reading of untrusted bytes can be tested and fuzzed without sockets.
inline constexpr std::uint32_t kFrameMagic = 0x52444D4C;
inline constexpr qsizetype kFrameHeaderSize = 4 + 4 + 8 + 8 + 8 + 4;
// A frame announcing more data than this is refused.
inline constexpr std::uint32_t kFrameMaxData = 64u * 1024 * 1024;

QByteArray encodeRequestFrame(const Message& message);

// The size of the whole frame a header announces, or std::nullopt when the header is refused
// (wrong magic, data over the limit). header must hold at least kFrameHeaderSize bytes.
std::optional<qsizetype> requestFrameSize(QByteArrayView header);

// What the bytes received so far make.
struct ParsedFrame {
    enum class State { Incomplete, Refused, Complete };
    State state = State::Incomplete;
    qsizetype size = 0;  // bytes of the frame, when Complete
};
// Reads one frame from the start of bytes; the message is filled when it is Complete.
ParsedFrame parseRequestFrame(QByteArrayView bytes, Message* message);

// The 8-byte result frame.
QByteArray encodeResultFrame(std::int64_t result);
std::optional<std::int64_t> parseResultFrame(QByteArrayView bytes);

}  // namespace lumidrop
