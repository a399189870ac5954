#include "connector/TransportReplySink.h"

namespace lumidrop {

void TransportReplySink::send(protocol::ReplyKind kind, const QString& text,
                              std::uint64_t request) {
    const Message message = protocol::replyMessage(kind, text, request);
    const QString cls = protocol::kMainWindowClass;
    const QString title = protocol::kMainWindowTitle;
    if (!window_)
        window_ = FindWindow(cls, title);
    if (!window_)
        return;
    SendOutcome outcome = trySendMessage(window_, message, timeout_);
    if (outcome.status == SendOutcome::Status::NotConnected) {
        // Nobody took it at the remembered address, so it was not delivered: the application may
        // have restarted. Once the message went out it is never sent again.
        window_ = FindWindow(cls, title);
        if (!window_)
            return;
        outcome = trySendMessage(window_, message, timeout_);
    }
    if (outcome.status == SendOutcome::Status::NoAnswer && log_)
        log_->write(QStringLiteral("the application did not answer reply \"%1\" (kind %2) in time")
                        .arg(QString::fromLocal8Bit(message.data.chopped(1)))
                        .arg(message.dwData));
}

}  // namespace lumidrop
