#pragma once

#include "connector/ConnectorLog.h"
#include "connector/ReplySink.h"
#include "platform/MessageTransport.h"

#include <chrono>
#include <memory>

namespace lumidrop {

// The WM_COPYDATA of one reply: dwData 0 text, 1 progress total, 2 progress position; the text in
// the locale's encoding followed by one NUL.
Message replyMessage(std::uint64_t kind, const QString& text);

// Sends replies to the application's window "TFormMain"/"orvelllumidrop" from a thread that owns
// no window; replies are dropped while that window does not exist. A reply that gets no answer
// within the bound is logged and given up, never sent twice.
class TransportReplySink : public ReplySink {
public:
    explicit TransportReplySink(std::shared_ptr<ConnectorLog> log,
                                std::chrono::milliseconds timeout = kDefaultSendTimeout)
        : log_(std::move(log)), timeout_(timeout) {}

    void text(const QString& text) override { send(replyMessage(0, text)); }
    void progressTotal(std::int64_t bytes) override {
        send(replyMessage(1, QString::number(bytes)));
    }
    void progressPosition(std::int64_t bytes) override {
        send(replyMessage(2, QString::number(bytes)));
    }

private:
    void send(const Message& message);

    std::shared_ptr<ConnectorLog> log_;
    std::chrono::milliseconds timeout_;
    WindowHandle window_;
};

}  // namespace lumidrop
