#include "connector/TransportReplySink.h"

#include <QStringEncoder>

namespace lumidrop {

Message replyMessage(std::uint64_t kind, const QString& text) {
    QStringEncoder encoder(QStringConverter::System);
    QByteArray bytes = encoder.encode(text);
    bytes.append('\0');
    Message message;
    message.msg = WM_COPYDATA;
    message.dwData = kind;
    message.data = bytes;
    return message;
}

void TransportReplySink::send(const Message& message) {
    const QString cls = QStringLiteral("TFormMain");
    const QString title = QStringLiteral("orvelllumidrop");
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
