// The connector's request parser on arbitrary bytes: one byte chooses the command (dwData), the
// rest is the COPYDATA text, UTF-16 "InputPath|OutputPath" with "path<offset>count" for
// command 5, then fields "key=value" (the phone, the capture time), each ended by a NUL.
// Commands 5 to 8 are the requests about the phone's files (8 a preview); every other command
// parses to nothing here.

#include "FuzzSeeds.h"
#include "connector/ConnectorRequest.h"

#include <cstdlib>

using namespace lumidrop;

namespace {

QByteArray withCommand(char command, const QByteArray& text) {
    return QByteArray(1, command) + text;
}

// The request the application would send for a parsed one, written by the protocol's own encoder.
Message requestOf(const ConnectorRequest& r) {
    protocol::Request request;
    request.command = r.command;
    request.inputPath = r.command == ConnectorRequest::Command::CopyRange
                            ? protocol::rangeInput(r.devicePath, r.offset, r.count)
                            : r.devicePath;
    request.outputPath = r.outputPath;
    request.number = r.number;
    request.phone = r.phone;
    if (r.command == ConnectorRequest::Command::RenderFile) {
        request.parameter = protocol::encodeRenderParameter(r.render);
        request.capturedMs = r.capturedMs;
    } else if (r.command == ConnectorRequest::Command::Preview) {
        request.parameter = std::uint64_t(r.render.maxSide);
    } else {
        request.parameter = protocol::encodeCaptureTime(r.capturedMs);
    }
    return protocol::requestMessage(request);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::writeSeedsIfAsked({
        withCommand(5, fuzz::utf16WithNul(
                           QStringLiteral("/Photos/Thumbs/F3008_1.ithmb<4096>1200|/d/Pdbb.ant"))),
        withCommand(6,
                    fuzz::utf16WithNul(QString::fromUtf8(
                        "DCIM/100APPLE/IMG_0001|/home/u/\xd0\xa4\xd0\xbe\xd1\x82\xd0\xbe|a.JPG"))),
        withCommand(5, fuzz::utf16WithNul(QStringLiteral("a<99999999999999999999>2|/out"))),
        withCommand(6, fuzz::utf16WithNul(QStringLiteral("a|relative/out"))),
        withCommand(7, fuzz::utf16WithNul(QStringLiteral("a|/b"))),
        withCommand(7, fuzz::utf16WithNul(QStringLiteral("DCIM/100APPLE/IMG_1.HEIC|/o/a.jpg")) +
                           fuzz::utf16WithNul(QStringLiteral("phone=00008030-001A")) +
                           fuzz::utf16WithNul(QStringLiteral("captured=-86400000"))),
        withCommand(6, fuzz::utf16WithNul(QStringLiteral("a|/b")) +
                           fuzz::utf16WithNul(QStringLiteral("colour=blue"))),
        withCommand(8, fuzz::utf16WithNul(QStringLiteral("DCIM/101APPLE/IMG_0017.MOV|/p/v.jpg")) +
                           fuzz::utf16WithNul(QStringLiteral("phone=00008030-001A"))),
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint64_t command = data[0];
    const QByteArray text(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const auto request = ConnectorRequest::fromCopyData(command, text);
    if (command < 5 || command > 8) {
        if (request)
            std::abort();
        return 0;
    }
    if (!request || std::uint64_t(request->command) != command)
        std::abort();
    if (!request->isValid())
        return 0;
    // A request the connector serves names a device file and an absolute local path, and a
    // range that cannot be negative.
    const bool range = request->command == ConnectorRequest::Command::CopyRange;
    if (request->devicePath.isEmpty() || !request->outputPath.startsWith(QLatin1Char('/')) ||
        (range && (request->offset < 0 || request->count < 0)) || (!range && request->count != -1))
        std::abort();
    // The same request, written as the application writes it, reads back the same.
    const auto again = ConnectorRequest::fromMessage(requestOf(*request));
    if (!again || !again->isValid() || again->devicePath != request->devicePath ||
        again->outputPath != request->outputPath || again->offset != request->offset ||
        again->count != request->count || again->phone != request->phone ||
        again->capturedMs != request->capturedMs)
        std::abort();
    return 0;
}
