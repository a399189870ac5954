#pragma once

#include "platform/MessageTransport.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <optional>

namespace lumidrop {

// Owns the windows of one thread. Their messages are handled on that thread: from the Qt
// event loop, and also while the thread itself waits in sendMessage, so two processes that
// send to each other at the same time never deadlock. Create it, its windows and send from
// the thread that owns it; delete it outside its handlers (deleteLater from a handler is fine).
class MessageDispatcher : public QObject {
    Q_OBJECT
public:
    explicit MessageDispatcher(QObject* parent = nullptr);
    ~MessageDispatcher() override;

    // Creates a window of class cls and title title. Throws TransportError when the runtime
    // folder is unsafe or the socket cannot be created.
    WindowHandle createWindow(const QString& cls, const QString& title, MessageHandler handler);
    void destroyWindow(const WindowHandle& window);

    // How long an incoming connection may stay silent before its request is complete;
    // a stalled sender is dropped after it and never holds the receiver up meanwhile.
    void setReadTimeout(std::chrono::milliseconds timeout);

    // Blocks until the receiver's handler has returned and gives its result; std::nullopt when
    // no window takes the message at that address, or when no result comes within timeout (a
    // warning is logged and the sender goes on). Messages to this dispatcher's windows are served
    // while it waits.
    std::optional<std::int64_t> sendMessage(
        const WindowHandle& to, const Message& message,
        std::chrono::milliseconds timeout = kDefaultSendTimeout);

    // Takes and handles the messages already waiting for this dispatcher's windows, without
    // waiting and without running the rest of the event loop (for a thread busy with a long job).
    void servePending();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace lumidrop
