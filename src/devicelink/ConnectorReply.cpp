#include "devicelink/ConnectorReply.h"

#include <QStringDecoder>

#include <algorithm>

namespace lumidrop {

namespace {

// A progress value: a plain decimal number of up to 64 bits (a sign allowed). Anything else is
// not a number the bar could show.
std::optional<qint64> decimal(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || text.trimmed() != text)
        return std::nullopt;
    return value;
}

}  // namespace

ConnectorReply decodeConnectorReply(std::uint64_t dwData, const QByteArray& data) {
    ConnectorReply reply;
    const qsizetype nul = data.indexOf('\0');
    QStringDecoder decoder(QStringConverter::System);
    reply.text = decoder.decode(nul < 0 ? QByteArrayView(data) : QByteArrayView(data).first(nul));
    reply.text.truncate(std::max<qsizetype>(data.size() - 1, 0));

    using protocol::ReplyKind;
    // Tiles ready; any other text of that kind is a text reply, as every kind but 1 and 2 was.
    if (dwData == std::uint64_t(ReplyKind::ThumbnailsReady)) {
        if (const auto ranges = parseIndexRanges(reply.text)) {
            reply.kind = ConnectorReply::Kind::ThumbnailsReady;
            reply.ranges = *ranges;
            return reply;
        }
    }
    if (dwData == std::uint64_t(ReplyKind::CopyChecked)) {
        // UTF-8 whatever the locale: it names a local path. Any other text keeps the meaning every
        // other dwData gives it.
        const QString utf8 =
            QString::fromUtf8(nul < 0 ? QByteArrayView(data) : QByteArrayView(data).first(nul));
        if (const auto check = protocol::parseCopyCheck(utf8)) {
            reply.kind = ConnectorReply::Kind::CopyChecked;
            reply.text = utf8;
            reply.check = *check;
            return reply;
        }
    }
    if (dwData == std::uint64_t(ReplyKind::Refused)) {
        // UTF-8, as it may name a device folder. A text that is one of the text replies keeps
        // that meaning, as every other dwData gives it.
        const QString utf8 =
            QString::fromUtf8(nul < 0 ? QByteArrayView(data) : QByteArrayView(data).first(nul));
        if (!utf8.isEmpty() && utf8 != protocol::kReplyPhotoDone &&
            utf8 != protocol::kReplyDeviceGone && utf8 != protocol::kReplyDeviceReached &&
            utf8 != protocol::kReplyNotAuthorized && !utf8.startsWith(protocol::kFileListPrefix)) {
            reply.kind = ConnectorReply::Kind::Refused;
            reply.text = utf8;
            return reply;
        }
    }
    if (dwData == std::uint64_t(ReplyKind::ProgressTotal) ||
        dwData == std::uint64_t(ReplyKind::ProgressPosition)) {
        const auto value = decimal(reply.text);
        if (!value)
            return reply;  // Ignored
        reply.kind = dwData == std::uint64_t(ReplyKind::ProgressTotal)
                         ? ConnectorReply::Kind::ProgressTotal
                         : ConnectorReply::Kind::ProgressPosition;
        reply.value = *value;
        return reply;
    }
    if (dwData == std::uint64_t(ReplyKind::ConnectionState)) {
        // A text that is no state report is a text reply, as every other dwData gives one.
        if (const auto state = protocol::parseStateReport(reply.text)) {
            reply.kind = ConnectorReply::Kind::ConnectionState;
            reply.state = *state;
            return reply;
        }
    }
    if (reply.text == protocol::kReplyDeviceReached)
        reply.kind = ConnectorReply::Kind::Connected;
    else if (reply.text == protocol::kReplyPhotoDone)
        reply.kind = ConnectorReply::Kind::PhotoDone;
    else if (reply.text == protocol::kReplyDeviceGone)
        reply.kind = ConnectorReply::Kind::ConnectionLost;
    else if (reply.text == protocol::kReplyNotAuthorized)
        reply.kind = ConnectorReply::Kind::NotAuthorized;
    else if (reply.text.startsWith(protocol::kFileListPrefix)) {
        reply.kind = ConnectorReply::Kind::FileList;
        reply.codes = fileListCodes(reply.text);
    }
    return reply;
}

ConnectorReply decodeConnectorReply(const Message& message) {
    ConnectorReply reply = decodeConnectorReply(message.dwData, message.data);
    reply.request = message.wParam;
    return reply;
}

}  // namespace lumidrop
