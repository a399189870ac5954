// The transport's frame reader on arbitrary bytes: what a receiver makes of a request frame from
// any sender, and of a result frame.

#include "FuzzSeeds.h"
#include "platform/MessageTransport.h"
#include "platform/TransportFrame.h"

#include <cstdlib>

using namespace lumidrop;

// Each seed is built by the encoders themselves: a destroy message with no data, copy-data
// requests with text, one request frame cut seven bytes short so it can only read as incomplete,
// and a result frame.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    auto frame = [](std::uint32_t msg, std::uint64_t dwData, const QByteArray& data) {
        return encodeRequestFrame(Message{msg, 1, 1, dwData, data});
    };
    const QByteArray request = fuzz::utf16WithNul(
        QStringLiteral("/Photos/Thumbs/F3008_1.ithmb<4096>1200|/home/u/.lumidrop/Pdbb.ant"));
    fuzz::writeSeedsIfAsked({
        frame(WM_DESTROY, 0, {}),
        frame(WM_COPYDATA, 5, request),
        frame(WM_COPYDATA, 0, QByteArray("filelist1#8#3#4#\0", 17)),
        frame(WM_COPYDATA, 2, QByteArray("123456\0", 7)),
        frame(WM_COPYDATA, 6, request).chopped(7),
        encodeResultFrame(-1),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Message message;
    const ParsedFrame parsed = parseRequestFrame(bytes, &message);
    // The announced size comes from the header alone; with fewer bytes than a header there is
    // none, and a full header with no size is one the reader refuses.
    const auto announced = bytes.size() >= kFrameHeaderSize
                               ? requestFrameSize(bytes.first(kFrameHeaderSize))
                               : std::nullopt;
    switch (parsed.state) {
        case ParsedFrame::State::Incomplete:
            // Incomplete is right only while the header is short or announces more bytes than are
            // held; a full frame already present must not wait.
            if (bytes.size() >= kFrameHeaderSize && (!announced || *announced <= bytes.size()))
                std::abort();
            break;
        case ParsedFrame::State::Refused:
            // Refused needs a full header that announces no size; a short input must read as
            // incomplete instead.
            if (bytes.size() < kFrameHeaderSize || announced)
                std::abort();
            break;
        case ParsedFrame::State::Complete:
            // Exactly the frame announced, and what it holds makes the same frame again.
            if (!announced || parsed.size != *announced || parsed.size > bytes.size() ||
                message.data.size() > qsizetype(kFrameMaxData) ||
                encodeRequestFrame(message) != bytes.first(parsed.size))
                std::abort();
            break;
    }
    // A result frame is read from the same bytes on its own, and any it accepts must encode back
    // to the whole input.
    if (const auto result = parseResultFrame(bytes))
        if (encodeResultFrame(*result) != bytes)
            std::abort();
    return 0;
}
