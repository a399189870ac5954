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

QStringList fileListCodes(QString text) {
    text.remove(QStringLiteral("filelist"), Qt::CaseInsensitive);
    QStringList codes = text.split(QLatin1Char('#'));
    codes.removeLast();  // the part after the last "#" (or the whole text without one)
    return codes;
}

ConnectorReply decodeConnectorReply(std::uint64_t dwData, const QByteArray& data) {
    ConnectorReply reply;
    const qsizetype nul = data.indexOf('\0');
    QStringDecoder decoder(QStringConverter::System);
    reply.text = decoder.decode(nul < 0 ? QByteArrayView(data) : QByteArrayView(data).first(nul));
    reply.text.truncate(std::max<qsizetype>(data.size() - 1, 0));

    if (dwData == 1 || dwData == 2) {
        const auto value = decimal(reply.text);
        if (!value)
            return reply;  // Ignored
        reply.kind = dwData == 1 ? ConnectorReply::Kind::ProgressTotal
                                 : ConnectorReply::Kind::ProgressPosition;
        reply.value = *value;
        return reply;
    }
    if (reply.text == QLatin1String("4"))
        reply.kind = ConnectorReply::Kind::Connected;
    else if (reply.text == QLatin1String("2"))
        reply.kind = ConnectorReply::Kind::PhotoDone;
    else if (reply.text == QLatin1String("3"))
        reply.kind = ConnectorReply::Kind::ConnectionLost;
    else if (reply.text == QLatin1String("9"))
        reply.kind = ConnectorReply::Kind::NotAuthorized;
    else if (reply.text.startsWith(QLatin1String("filelist"))) {
        reply.kind = ConnectorReply::Kind::FileList;
        reply.codes = fileListCodes(reply.text);
    }
    return reply;
}

}  // namespace lumidrop
