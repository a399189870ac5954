/*
 * Builds and reads the messages between the application and the connector. A Request becomes a
 * WM_COPYDATA message, and receiveRequest turns such a message back into a ReceivedRequest.
 * Replies are built by replyMessage. The texts carried inside messages (state reports, range
 * inputs, copy checks, file lists) and the bits of lParam (render parameters, capture times) each
 * have a writer and a matching parser. Every function here is stateless. Parsers return nothing
 * for malformed text, while receiveRequest returns a request with error set, so its number is
 * still known. In "|"-separated texts the free-form part (name, path) comes last so it may hold
 * "|" itself.
 */
#include "devicelink/ConnectorProtocol.h"

#include <QStringEncoder>

#include <algorithm>
#include <iterator>

namespace lumidrop::protocol {

namespace {

// A plain decimal number without sign or spaces that fits in 63 bits.
std::optional<qint64> parseDecimal(QStringView text) {
    // At most 18 digits, so value * 10 + digit can never overflow a qint64; an empty text is
    // refused rather than read as 0.
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        // Only ASCII digits pass: a sign, a space or any other character gives nothing, so "-5"
        // and "+5" are both refused.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

}  // namespace

std::uint64_t encodeCaptureTime(std::optional<qint64> capturedMs) {
    // A negative time is kept as its two's complement bits, so -1 becomes 0xFFFFFFFFFFFFFFFF and
    // decodeCaptureTime casts it back to -1; only 0 is lost, read as unknown.
    return capturedMs ? std::uint64_t(*capturedMs) : 0;
}

std::optional<qint64> decodeCaptureTime(std::uint64_t lParam) {
    if (lParam == 0)
        return std::nullopt;
    return qint64(lParam);
}

bool isCopyCommand(std::uint64_t command) {
    return command == std::uint64_t(Command::CopyRange) ||
           command == std::uint64_t(Command::CopyFile) ||
           command == std::uint64_t(Command::RenderFile) ||
           command == std::uint64_t(Command::Preview);
}

QString previewFactsPath(const QString& picturePath) {
    return picturePath + QStringLiteral(".json");
}

bool isControlCommand(std::uint64_t command) {
    // Relies on the control commands being numbered without gaps from WatchStates to PairAgain.
    return command >= std::uint64_t(Command::WatchStates) &&
           command <= std::uint64_t(Command::PairAgain);
}

bool isPolledState(ConnectionState state) {
    return state == ConnectionState::Waiting || state == ConnectionState::Locked ||
           state == ConnectionState::TrustPending;
}

bool isRefusalState(ConnectionState state) {
    return state == ConnectionState::Locked || state == ConnectionState::TrustPending ||
           state == ConnectionState::TrustDenied || state == ConnectionState::PairingInvalid;
}

QString stateReportText(const StateReport& report) {
    QString detail = report.detail;
    // Turning "|" into "/" keeps the detail one field, so parseStateReport splits code, serial and
    // detail correctly; the name, being last, needs no such change.
    detail.replace(QLatin1Char('|'), QLatin1Char('/'));
    return QString::number(int(report.state)) + QLatin1Char('|') + report.serial +
           QLatin1Char('|') + detail + QLatin1Char('|') + report.name;
}

std::optional<StateReport> parseStateReport(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() < 4)
        return std::nullopt;
    const auto code = parseDecimal(parts[0]);
    // Codes above kLastConnectionState are refused; parseDecimal already refuses negative ones.
    if (!code || *code > kLastConnectionState)
        return std::nullopt;
    StateReport report;
    report.state = ConnectionState(*code);
    report.serial = parts[1];
    report.detail = parts[2];
    // The name is the rest, "|" and all.
    report.name = text.mid(parts[0].size() + parts[1].size() + parts[2].size() + 3);
    return report;
}

QString rangeInput(const QString& devicePath, qint64 offset, qint64 count) {
    return devicePath + QLatin1Char('<') + QString::number(offset) + QLatin1Char('>') +
           QString::number(count);
}

std::optional<RangeInput> parseRangeInput(const QString& input) {
    // The last "<" is taken, so a device path holding "<" still parses: "a<b.jpg<100>20" gives
    // path "a<b.jpg", offset 100, count 20.
    const qsizetype open = input.lastIndexOf(QLatin1Char('<'));
    const qsizetype close = open < 0 ? -1 : input.indexOf(QLatin1Char('>'), open);
    if (close < 0)
        return std::nullopt;
    const auto offset = parseDecimal(QStringView(input).mid(open + 1, close - open - 1));
    // The count runs to the end of the text, so anything after its digits makes parseDecimal fail.
    const auto count = parseDecimal(QStringView(input).mid(close + 1));
    if (!offset || !count)
        return std::nullopt;
    return RangeInput{input.left(open), *offset, *count};
}

std::uint64_t encodeRenderParameter(const RenderParameter& parameter) {
    // maxSide is clamped into 16 bits (70000 becomes 65535, a negative side 0), bit 18 is set only
    // together with bit 17, and the format code takes bits 24 to 27.
    return std::uint64_t(std::clamp(parameter.maxSide, 0, 0xFFFF)) |
           (parameter.bmp() ? std::uint64_t(1) << 16 : 0) |
           (parameter.keepExif ? std::uint64_t(1) << 17 : 0) |
           (parameter.keepExif && parameter.keepLocation ? std::uint64_t(1) << 18 : 0) |
           (std::uint64_t(parameter.format) & 0xF) << 24;
}

RenderParameter decodeRenderParameter(std::uint64_t lParam) {
    RenderParameter parameter;
    parameter.maxSide = int(lParam & 0xFFFF);
    parameter.keepExif = (lParam >> 17 & 1) != 0;
    // Bit 18 counts only when bit 17 is set, matching how encodeRenderParameter writes them.
    parameter.keepLocation = parameter.keepExif && (lParam >> 18 & 1) != 0;
    // Without a format code (older senders) the BMP bit says it; an unknown code is JPEG.
    switch (lParam >> 24 & 0xF) {
        case 0:
            parameter.format = (lParam >> 16 & 1) != 0 ? OutputFormat::Bmp : OutputFormat::Jpeg;
            break;
        case int(OutputFormat::Bmp):
            parameter.format = OutputFormat::Bmp;
            break;
        case int(OutputFormat::HeicAsJpeg):
            parameter.format = OutputFormat::HeicAsJpeg;
            break;
        default:
            parameter.format = OutputFormat::Jpeg;
            break;
    }
    return parameter;
}

namespace {

constexpr QLatin1StringView kPhoneField("phone=");
constexpr QLatin1StringView kCapturedField("captured=");

void appendUtf16WithNul(QByteArray& data, const QString& text) {
    // The raw UTF-16 code units go in host byte order, two bytes each, followed by one two-byte
    // NUL that receiveRequest splits on.
    data.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    data.append(2, '\0');
}

}  // namespace

QString refusalText(const QString& wanted, const QString& served) {
    return served.isEmpty()
               ? QStringLiteral("the request is for the phone %1, and no phone is served")
                     .arg(wanted)
               : QStringLiteral("the request is for the phone %1, and %2 is served")
                     .arg(wanted, served);
}

Message requestMessage(const Request& request) {
    Message m;
    m.msg = WM_COPYDATA;
    m.wParam = request.number;
    m.lParam = request.parameter;
    m.dwData = std::uint64_t(request.command);
    // The paths come first, so a receiver that reads only up to the first NUL still gets the whole
    // request text.
    appendUtf16WithNul(m.data, request.inputPath + QLatin1Char('|') + request.outputPath);
    // A field only when it says something, so a plain request reads as older senders write it.
    if (!request.phone.isEmpty())
        appendUtf16WithNul(m.data, kPhoneField + request.phone);
    if (request.capturedMs)
        appendUtf16WithNul(m.data, kCapturedField + QString::number(*request.capturedMs));
    return m;
}

std::optional<Message> controlMessage(Command command, const QString& serial) {
    if (!isControlCommand(std::uint64_t(command)))
        return std::nullopt;
    // Reusing requestMessage gives the text serial + "|" with an empty output path; dwData is then
    // replaced by the control command.
    Message m = requestMessage({Command::CopyFile, serial, QString(), 0});
    m.dwData = std::uint64_t(command);
    return m;
}

std::optional<ReceivedRequest> receiveRequest(const Message& message) {
    if (message.msg != WM_COPYDATA ||
        (!isCopyCommand(message.dwData) && !isControlCommand(message.dwData)))
        return std::nullopt;
    ReceivedRequest request;
    request.command = Command(message.dwData);
    request.number = message.wParam;
    request.parameter = message.lParam;
    const QByteArray& data = message.data;
    // The data must be whole UTF-16 code units ending in a zero unit; an odd length or a missing
    // terminator is an error, but the command and number are still returned.
    if (data.size() < 2 || data.size() % 2 != 0 || data.at(data.size() - 1) != 0 ||
        data.at(data.size() - 2) != 0) {
        request.error = QStringLiteral("the request text is not UTF-16 ended by one NUL");
        return request;
    }
    // The text, then its fields, each ended by a NUL.
    const QStringView all(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2 - 1);
    const QList<QStringView> parts = all.split(QChar(u'\0'));
    const QString text = parts.front().toString();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QStringView field = parts[i];
        if (field.startsWith(kPhoneField)) {
            request.phone = field.mid(kPhoneField.size()).toString();
            if (request.phone.isEmpty()) {
                request.error = QStringLiteral("the request names an empty phone");
                return request;
            }
        } else if (field.startsWith(kCapturedField)) {
            const QStringView value = field.mid(kCapturedField.size());
            // One leading minus is allowed here, unlike parseDecimal, because a capture time
            // before 1970 is negative.
            const bool negative = value.startsWith(u'-');
            const auto ms = parseDecimal(negative ? value.mid(1) : value);
            if (!ms) {
                request.error = QStringLiteral("the request's capture time is not a number");
                return request;
            }
            request.capturedMs = negative ? -*ms : *ms;
        } else if (field.isEmpty() || !field.contains(u'=')) {
            request.error = QStringLiteral("the request holds a NUL");
            return request;
        }
        // Fields of later senders that this connector does not know are left alone.
    }
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    if (bar < 0) {
        request.error = QStringLiteral("the request text has no \"|\"");
        return request;
    }
    // Device paths never hold "|"; a local path may, so the first one separates them.
    request.inputPath = text.left(bar);
    request.outputPath = text.mid(bar + 1);
    return request;
}

Message replyMessage(ReplyKind kind, const QString& text, std::uint64_t requestNumber) {
    // CopyChecked and Refused go as UTF-8 and the rest in the system encoding;
    // decodeConnectorReply decodes those two kinds as UTF-8 to match.
    QStringEncoder encoder(kind == ReplyKind::CopyChecked || kind == ReplyKind::Refused
                               ? QStringConverter::Utf8
                               : QStringConverter::System);
    QByteArray bytes = encoder.encode(text);
    // Replies end with one NUL byte, whichever encoding was used.
    bytes.append('\0');
    Message message;
    message.msg = WM_COPYDATA;
    message.wParam = requestNumber;
    message.dwData = std::uint64_t(kind);
    message.data = bytes;
    return message;
}

namespace {

// The order matches CopyOutcome, so an outcome's value is its word's index: copyCheckText indexes
// by it and parseCopyCheck takes the position found.
constexpr QLatin1StringView kOutcomeWords[] = {
    QLatin1StringView("placed"), QLatin1StringView("found"), QLatin1StringView("mismatch")};

}  // namespace

QString copyCheckText(const CopyCheck& check) {
    return QString(kOutcomeWords[int(check.outcome)]) + QLatin1Char('|') +
           QString::number(check.size) + QLatin1Char('|') +
           QString::fromLatin1(check.digest.toHex()) + QLatin1Char('|') + check.path;
}

std::optional<CopyCheck> parseCopyCheck(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() < 4)
        return std::nullopt;
    CopyCheck check;
    const auto word = std::find(std::begin(kOutcomeWords), std::end(kOutcomeWords), parts[0]);
    if (word == std::end(kOutcomeWords))
        return std::nullopt;
    check.outcome = CopyOutcome(word - std::begin(kOutcomeWords));
    // A plain decimal size, up to the 64-bit limit.
    bool sized = !parts[1].isEmpty() && std::all_of(parts[1].begin(), parts[1].end(),
                                                    [](QChar c) { return c >= u'0' && c <= u'9'; });
    // The digit check comes first because toLongLong alone would accept a sign or spaces; its ok
    // flag then refuses values beyond 64 bits.
    check.size = sized ? parts[1].toLongLong(&sized) : 0;
    const QByteArray hex = parts[2].toLatin1();
    check.digest = QByteArray::fromHex(hex);
    // fromHex skips characters it cannot read, so the digest must encode back to the same hex:
    // "abc" becomes "0abc" and is refused. Uppercase hex passes through toLower.
    if (!sized || hex.isEmpty() || check.digest.toHex() != hex.toLower())
        return std::nullopt;
    // The path is the rest, "|" and all.
    check.path = text.section(QLatin1Char('|'), 3);
    if (check.path.isEmpty())
        return std::nullopt;
    return check;
}

QString fileListText(const QStringList& codes) {
    QString text = kFileListPrefix;
    for (const QString& code : codes) text += code + kFileListCodeEnd;
    return text;
}

QStringList fileListCodes(QString text) {
    // Every "filelist" is removed wherever it appears and in any case, not only the leading one.
    text.remove(kFileListPrefix, Qt::CaseInsensitive);
    QStringList codes = text.split(kFileListCodeEnd);
    // "filelistA#B#" becomes "A#B#", which splits into "A", "B" and ""; dropping the last part
    // leaves A and B, and a bare "filelist" leaves an empty list.
    codes.removeLast();  // the part after the last "#" (or the whole text without one)
    return codes;
}

}  // namespace lumidrop::protocol
