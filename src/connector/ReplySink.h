#pragma once

#include "platform/MessageTransport.h"

#include <QString>

#include <cstdint>

namespace lumidrop {

// What the connector tells the application.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    virtual void text(const QString& text) = 0;
    virtual void progressTotal(std::int64_t bytes) = 0;
    virtual void progressPosition(std::int64_t bytes) = 0;
};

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
