/*
 * Holds the tool's shared helpers: argument parsing that throws UsageError, escaping of characters
 * that act on a terminal, and access to a device folder's files through paths that must resolve
 * inside it. printJson and printLine are the two ways out, to stdout and stderr, and both escape
 * through actsOnTerminal. PrivatePhotosDatabase copies the Photos database and its companion files
 * into a temporary folder, so that opening them never changes the device folder.
 */
#include "cli/CliSupport.h"

#include "devicelink/LocalNames.h"
#include "platform/ContainedPath.h"
#include "platform/ReadOnlyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>

namespace lumidrop::cli {

void requireArgumentCount(const QStringList& args, qsizetype count, const char* usage) {
    if (args.size() != count)
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(usage));
}

// Only base 10 is read, so "0x10", an empty text or "4097" against a maximum of 4096 all give the
// same UsageError.
qint64 parseNumber(const QString& text, qint64 min, qint64 max, const QString& what) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        throw UsageError(QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                             .arg(what)
                             .arg(min)
                             .arg(max)
                             .arg(text));
    return value;
}

namespace {

// The resolutions of the copy job's radio buttons, in their order 1 to 4.
const QStringList kResolutionNames = {QStringLiteral("full"), QStringLiteral("120x160"),
                                      QStringLiteral("76x76"), QStringLiteral("55x55")};

}  // namespace

// Names are matched case-insensitively and give their position plus one, so "76X76" gives 3; a
// bare number must be 1 to 4.
int parseResolution(const QString& text, const QString& what) {
    const qsizetype named = kResolutionNames.indexOf(text.toLower());
    if (named >= 0)
        return int(named + 1);
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    if (!ok || number < 1 || number > 4)
        throw UsageError(QStringLiteral("%1 must be %2 or a number from 1 to 4, not \"%3\"")
                             .arg(what, resolutionNames(), text));
    return number;
}

QString resolutionNames() {
    return kResolutionNames.join(QLatin1Char('|'));
}

// The match is exact and case-sensitive. The result is the index in `choices`, which callers cast
// to an enum in the same order.
int parseChoice(const QString& text, const QStringList& choices, const QString& what) {
    const qsizetype index = choices.indexOf(text);
    if (index < 0)
        throw UsageError(QStringLiteral("%1 must be %2, not \"%3\"")
                             .arg(what, choices.join(QLatin1Char('|')), text));
    return int(index);
}

// A value that starts with "--" is parsed as an option even when it follows a value option that
// lacks "=", unless that option takes the next argument as its value.
ParsedArguments parseArguments(const QStringList& args, const QStringList& valueOptions,
                               const QStringList& flags) {
    ParsedArguments parsed;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Anything without a leading "--", a single "-x" included, counts as positional.
        if (!arg.startsWith(QLatin1String("--"))) {
            parsed.positionals << arg;
            continue;
        }
        // "--name=value" is split at the first '=', so "--out=a=b" gives the value "a=b".
        const qsizetype equals = arg.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? arg : arg.left(equals);
        // A flag written with "=value" is not a flag here: unless it is also a value option, it
        // ends as an unknown option.
        if (flags.contains(name) && equals < 0) {
            parsed.flags.insert(name);
        } else if (valueOptions.contains(name)) {
            // QHash::insert replaces, so when an option is repeated, its last value wins.
            if (equals >= 0)
                parsed.values.insert(name, arg.mid(equals + 1));
            else if (i + 1 < args.size())
                parsed.values.insert(name, args[++i]);
            else
                throw UsageError(QStringLiteral("%1 needs a value").arg(name));
        } else {
            throw UsageError(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    return parsed;
}

// Characters outside the Basic Multilingual Plane come as surrogate pairs, and no surrogate falls
// in these ranges, so they always pass.
bool actsOnTerminal(char16_t u) {
    // C0 and C1 controls, DEL, and the marks that reorder or break a line.
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F) || u == 0x2028 || u == 0x2029 ||
           (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

void printJson(const QJsonObject& object) {
    // JSON escapes C0 controls itself; DEL, C1 controls and the marks that reorder a line are
    // escaped here too (as JSON allows anywhere in a string), so no terminal acts on them.
    const QString json = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    QString safe;
    safe.reserve(json.size());
    for (const QChar c : json) {
        if (actsOnTerminal(c.unicode()) && c.unicode() >= 0x20)
            safe += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
        else
            safe += c;
    }
    const QByteArray text = safe.toUtf8() + '\n';
    // The bytes are written raw and flushed at once, so each object reaches a pipe as soon as it
    // is printed.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

QString printable(const QString& text) {
    QString safe;
    safe.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const QString hex = QString::number(u, 16).toUpper();
        if (!actsOnTerminal(u))
            safe += c;
        else if (u < 0x20 || u == 0x7F)
            safe += QStringLiteral("\\x") + hex.rightJustified(2, QLatin1Char('0'));
        else
            safe += QStringLiteral("\\u") + hex.rightJustified(4, QLatin1Char('0'));
    }
    return safe;
}

QString printableLines(const QString& text) {
    // Splitting on '\n' alone keeps the breaks; a '\r' inside a line is still escaped, as "\x0D".
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) line = printable(line);
    return lines.join(QLatin1Char('\n'));
}

void printLine(const QString& line) {
    const QByteArray text = printableLines(line).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

// A path that yields no segments, "/" for one, is refused before any file lookup.
QString deviceFile(const QString& deviceDir, const QString& devicePath) {
    const auto segments = deviceSegments(devicePath);
    if (!segments || segments->isEmpty())
        throw CliError(QStringLiteral("refusing device path \"%1\"").arg(devicePath));
    // The resolution also has to find the file, so a missing file and an escaping path share one
    // error.
    const auto file = resolveInsideFolder(deviceDir, devicePath);
    if (!file)
        throw CliError(QStringLiteral("device file \"%1\" is missing or lies outside %2")
                           .arg(devicePath, QDir(deviceDir).absolutePath()));
    return *file;
}

// No short read is returned: a range past the end of the file throws instead, with the file's real
// size in the message.
QByteArray readRange(const QString& file, qint64 offset, qint64 size) {
    const ReadOnlyFile f(file);
    if (!f.isOpen())
        throw CliError(QStringLiteral("cannot open %1").arg(file));
    const auto bytes = f.read(offset, size);
    if (!bytes)
        throw CliError(QStringLiteral("%1 bytes at offset %2 lie past the end of %3 (%4 bytes)")
                           .arg(size)
                           .arg(offset)
                           .arg(file)
                           .arg(f.size()));
    return *bytes;
}

QString devicePhotoDatabase(const QString& deviceDir) {
    return QDir(deviceDir).filePath(QStringLiteral("Photos/Photo Database"));
}

// Every failure returns early with path_ left empty; the temporary folder goes with the object
// either way.
PrivatePhotosDatabase::PrivatePhotosDatabase(const QString& deviceDir) {
    const QString device = QStringLiteral("PhotoData/Photos.sqlite");
    const auto database = resolveInsideFolder(deviceDir, device);
    // isValid fails when the temporary folder could not be created.
    if (!database || !QFileInfo(*database).isFile() || !dir_.isValid())
        return;
    const QString copy = dir_.filePath(QStringLiteral("Photos.sqlite"));
    if (!QFile::copy(*database, copy))
        return;
    // Only a log beside the database is its own; one that leads elsewhere is not applied.
    for (const localnames::DatabaseCompanion& companion : localnames::kPhotosSqliteCompanions)
        if (const auto from = resolveInsideFolder(deviceDir, device + companion.suffix);
            from && QFileInfo(*from).isFile())
            QFile::copy(*from, copy + companion.suffix);
    // path_ is set only after the database itself has been copied, so a non-empty path always
    // names a real copy.
    path_ = copy;
}

}  // namespace lumidrop::cli
