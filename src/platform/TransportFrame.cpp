/*
 * Encodes and decodes the transport's frames: a request is a fixed 36-byte little-endian header
 * followed by cbData payload bytes, and a result is exactly 8 bytes. requestFrameSize judges a
 * header alone, and parseRequestFrame builds on it to tell a receiver whether its buffered bytes
 * are too few, a refused header or one whole frame.
 */
#include "platform/TransportFrame.h"

#include "platform/LeReader.h"
#include "platform/MessageTransport.h"

namespace lumidrop {

QByteArray encodeRequestFrame(const Message& m) {
    QByteArray frame;
    frame.reserve(kFrameHeaderSize + m.data.size());
    LeWriter w(frame);
    w.u32(kFrameMagic);
    w.u32(m.msg);
    w.u64(m.wParam);
    w.u64(m.lParam);
    w.u64(m.dwData);
    w.u32(static_cast<std::uint32_t>(m.data.size()));
    w.bytes(m.data);
    return frame;
}

std::optional<qsizetype> requestFrameSize(QByteArrayView header) {
    LeReader r(header);
    const std::uint32_t magic = r.u32(0);
    // cbData sits at offset 32, after magic, msg and the three 64-bit fields.
    const std::uint32_t cbData = r.u32(32);
    if (!r.ok() || magic != kFrameMagic || cbData > kFrameMaxData)
        return std::nullopt;
    return kFrameHeaderSize + qsizetype(cbData);
}

ParsedFrame parseRequestFrame(QByteArrayView bytes, Message* message) {
    if (bytes.size() < kFrameHeaderSize)
        return {};
    const auto size = requestFrameSize(bytes.first(kFrameHeaderSize));
    if (!size)
        return {ParsedFrame::State::Refused, 0};
    // For example, cbData 10 announces 46 bytes, so 40 buffered bytes leave the frame Incomplete.
    if (bytes.size() < *size)
        return {};
    if (message) {
        LeReader r(bytes);
        message->msg = r.u32(4);
        message->wParam = r.u64(8);
        message->lParam = r.u64(16);
        message->dwData = r.u64(24);
        message->data = bytes.sliced(kFrameHeaderSize, *size - kFrameHeaderSize).toByteArray();
    }
    return {ParsedFrame::State::Complete, *size};
}

QByteArray encodeResultFrame(std::int64_t result) {
    QByteArray frame;
    LeWriter(frame).u64(static_cast<std::uint64_t>(result));
    return frame;
}

std::optional<std::int64_t> parseResultFrame(QByteArrayView bytes) {
    if (bytes.size() != 8)
        return std::nullopt;
    return LeReader(bytes).i64(0);
}

}  // namespace lumidrop
