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
    if (!window_)
        window_ = FindWindow(QStringLiteral("TFormMain"), QStringLiteral("orvelllumidrop"));
    if (!window_)
        return;
    if (SendMessage(window_, message))
        return;
    // Nobody answered at the remembered address: the application may have restarted.
    window_ = FindWindow(QStringLiteral("TFormMain"), QStringLiteral("orvelllumidrop"));
    if (window_)
        SendMessage(window_, message);
}

}  // namespace lumidrop
