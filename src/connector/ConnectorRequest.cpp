#include "connector/ConnectorRequest.h"

namespace lumidrop {

namespace {

// A plain decimal number without sign or spaces that fits in 63 bits.
std::optional<std::int64_t> parseDecimal(QStringView text) {
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

std::optional<ConnectorRequest> ConnectorRequest::fromCopyData(std::uint64_t dwData,
                                                               const QByteArray& data) {
    if (dwData != 5 && dwData != 6)
        return std::nullopt;
    ConnectorRequest request;
    request.command = Command(dwData);

    if (data.size() < 2 || data.size() % 2 != 0 || data.at(data.size() - 1) != 0 ||
        data.at(data.size() - 2) != 0) {
        request.error = QStringLiteral("the request text is not UTF-16 ended by one NUL");
        return request;
    }
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()),
                                            data.size() / 2 - 1);
    if (text.contains(QChar(u'\0'))) {
        request.error = QStringLiteral("the request text holds a NUL");
        return request;
    }
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        request.error = QStringLiteral("the request text has no \"|\"");
        return request;
    }
    // Device paths never hold "|"; a local path may, so the first one separates them.
    const QString input = text.left(bar);
    const QString output = text.mid(bar + 1);
    // Only a real absolute path: Qt would also take ":/..." (its resources) for one.
    if (output.startsWith(QLatin1Char('/')))
        request.outputPath = output;

    if (request.command == Command::CopyRange) {
        const qsizetype open = input.lastIndexOf(QLatin1Char('<'));
        const qsizetype close = open < 0 ? -1 : input.indexOf(QLatin1Char('>'), open);
        const auto offset = close < 0
                                ? std::nullopt
                                : parseDecimal(QStringView(input).mid(open + 1, close - open - 1));
        const auto count =
            close < 0 ? std::nullopt : parseDecimal(QStringView(input).mid(close + 1));
        if (!offset || !count) {
            request.error = QStringLiteral("the range of \"%1\" is not <offset>count").arg(input);
            return request;
        }
        request.devicePath = input.left(open);
        request.offset = *offset;
        request.count = *count;
    } else {
        request.devicePath = input;
    }
    if (request.devicePath.isEmpty())
        request.error = QStringLiteral("the request names no device file");
    else if (request.outputPath.isEmpty())
        request.error = QStringLiteral("the request names no absolute local path");
    return request;
}

}  // namespace lumidrop
