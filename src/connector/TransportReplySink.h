#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ReplySink.h"
#include "platform/MessageTransport.h"

#include <chrono>
#include <memory>

namespace lumidrop {

// Sends replies to the application's window "TFormMain"/"orvelllumidrop" from a thread that owns
// no window; replies are dropped while that window does not exist. A reply that gets no answer
// within the bound is logged and given up, never sent twice.
class TransportReplySink : public ReplySink {
public:
    explicit TransportReplySink(std::shared_ptr<ConnectorLog> log,
                                std::chrono::milliseconds timeout = kDefaultSendTimeout)
        : log_(std::move(log)), timeout_(timeout) {}

    void send(protocol::ReplyKind kind, const QString& text, std::uint64_t request) override;

private:
    std::shared_ptr<ConnectorLog> log_;
    std::chrono::milliseconds timeout_;
    WindowHandle window_;
};

}  // namespace lumidrop
