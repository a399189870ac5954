#pragma once

#include "connector/ReplySink.h"
#include "platform/MessageTransport.h"

namespace lumidrop {

// The WM_COPYDATA of one reply: dwData 0 text, 1 progress total, 2 progress position; the text in
// the locale's encoding followed by one NUL.
Message replyMessage(std::uint64_t kind, const QString& text);

// Sends replies to the application's window "TFormMain"/"orvelllumidrop" from a thread that owns
// no window; replies are dropped while that window does not exist.
class TransportReplySink : public ReplySink {
public:
    void text(const QString& text) override { send(replyMessage(0, text)); }
    void progressTotal(std::int64_t bytes) override {
        send(replyMessage(1, QString::number(bytes)));
    }
    void progressPosition(std::int64_t bytes) override {
        send(replyMessage(2, QString::number(bytes)));
    }

private:
    void send(const Message& message);
    WindowHandle window_;
};

}  // namespace lumidrop
