/*
 * Turns a WM_COPYDATA message into a copy request or a control request. A message of another
 * command gives nothing. A copy request that fails a later check is still returned, with its error
 * set, so the caller can still answer it.
 */
#include "connector/ConnectorRequest.h"

namespace lumidrop {

std::optional<ConnectorRequest> ConnectorRequest::fromMessage(const Message& message) {
    if (message.msg != WM_COPYDATA || !protocol::isCopyCommand(message.dwData))
        return std::nullopt;
    const auto received = protocol::receiveRequest(message);
    if (!received)
        return std::nullopt;
    ConnectorRequest request;
    request.command = received->command;
    request.number = received->number;
    // RenderFile decodes its render settings and keeps the sent capture time. Preview puts the
    // parameter's low 16 bits in the first render field, always as JPEG. Other commands read the
    // parameter as a capture time.
    if (request.command == Command::RenderFile) {
        request.render = protocol::decodeRenderParameter(received->parameter);
        request.capturedMs = received->capturedMs;
    } else if (request.command == Command::Preview) {
        request.render = {int(received->parameter & 0xFFFF), OutputFormat::Jpeg, true};
    } else {
        request.capturedMs = protocol::decodeCaptureTime(received->parameter);
    }
    request.phone = received->phone;
    request.error = received->error;
    // A request already in error leaves devicePath and outputPath empty.
    if (!request.isValid())
        return request;
    // Only a real absolute path: Qt would also take ":/..." (its resources) for one.
    if (received->outputPath.startsWith(QLatin1Char('/')))
        request.outputPath = received->outputPath;
    // An unparsable range ends the request here, before the empty-path checks.
    if (request.command == Command::CopyRange) {
        const auto range = protocol::parseRangeInput(received->inputPath);
        if (!range) {
            request.error =
                QStringLiteral("the range of \"%1\" is not <offset>count").arg(received->inputPath);
            return request;
        }
        request.devicePath = range->devicePath;
        request.offset = range->offset;
        request.count = range->count;
    } else {
        request.devicePath = received->inputPath;
    }
    // The device path is checked first, so a request lacking both reports only that. An output
    // path refused above, such as a relative one, reports as missing.
    if (request.devicePath.isEmpty())
        request.error = QStringLiteral("the request names no device file");
    else if (request.outputPath.isEmpty())
        request.error = QStringLiteral("the request names no absolute local path");
    return request;
}

std::optional<ControlRequest> ControlRequest::fromMessage(const Message& message) {
    if (message.msg != WM_COPYDATA || !protocol::isControlCommand(message.dwData))
        return std::nullopt;
    const auto received = protocol::receiveRequest(message);
    if (!received || !received->error.isEmpty())
        return std::nullopt;
    return ControlRequest{received->command, received->inputPath};
}

// Raw copy data takes the same parsing as a window message.
std::optional<ConnectorRequest> ConnectorRequest::fromCopyData(std::uint64_t dwData,
                                                               const QByteArray& data) {
    Message message;
    message.msg = WM_COPYDATA;
    message.dwData = dwData;
    message.data = data;
    return fromMessage(message);
}

}  // namespace lumidrop
