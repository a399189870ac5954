#pragma once

#include "devicelink/ConnectorProtocol.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumidrop {

// One request of the application: "InputPath|OutputPath" in UTF-16LE with one NUL.
struct ConnectorRequest {
    using Command = protocol::Command;

    Command command = Command::CopyFile;
    // The application's number for the request, carried back on its replies (0: unnumbered).
    std::uint64_t number = 0;
    // RenderFile and Preview: how the photo is written.
    protocol::RenderParameter render;
    QString devicePath;
    std::int64_t offset = 0;
    std::int64_t count = -1;  // -1: the whole file
    // Empty when the text names no usable local path.
    QString outputPath;
    // When the photo was taken (ms since 1970 UTC): the modification time of a new copy.
    std::optional<std::int64_t> capturedMs;
    // The phone the request is for; empty: whichever is served (older senders).
    QString phone;
    // Why the request cannot be served; empty when it can.
    QString error;

    bool isValid() const { return error.isEmpty(); }

    // Nothing for commands other than 5 to 8; a request with error set for a malformed text.
    static std::optional<ConnectorRequest> fromMessage(const Message& message);
    static std::optional<ConnectorRequest> fromCopyData(std::uint64_t dwData,
                                                        const QByteArray& data);
};

// A request about the connection (commands 20 to 23): which phone, and what to do with it.
struct ControlRequest {
    protocol::Command command = protocol::Command::WatchStates;
    QString serial;  // may be empty for WatchStates

    // Nothing for other commands and for a text that is not UTF-16 with one NUL and a "|".
    static std::optional<ControlRequest> fromMessage(const Message& message);
};

}  // namespace lumidrop
