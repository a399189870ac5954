#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

namespace lumidrop::cli {

// An input that cannot be used (a missing or unreadable file, an album that is not there); main
// prints its message as one line on stderr and exits with 1.
class CliError : public std::runtime_error {
public:
    explicit CliError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// A bad argument (a missing or unknown one, a value out of range); main prints its message as
// one line on stderr and exits with 2.
class UsageError : public CliError {
public:
    explicit UsageError(const QString& message) : CliError(message) {}
};

// Exit statuses.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Throws UsageError unless `args` has exactly `count` entries.
void requireArgumentCount(const QStringList& args, qsizetype count, const char* usage);

// Parses a decimal number in [min, max]; `what` names the argument in the error (UsageError).
qint64 parseNumber(const QString& text, qint64 min, qint64 max, const QString& what);

// A resolution by name ("full", "120x160", "76x76", "55x55") or number (1 to 4), as 1 to 4.
int parseResolution(const QString& text, const QString& what);
// The names, for usage texts: "full|120x160|76x76|55x55".
QString resolutionNames();

// The value of one of `choices` (UsageError for any other); `what` names the option.
int parseChoice(const QString& text, const QStringList& choices, const QString& what);

// Command arguments: positionals, "--flag" and "--option VALUE" (or "--option=VALUE"). An
// option not named in valueOptions or flags, or a value option without its value, is a
// UsageError.
struct ParsedArguments {
    QStringList positionals;
    QHash<QString, QString> values;  // by option name, "--" included
    QSet<QString> flags;

    bool has(const QString& flag) const { return flags.contains(flag); }
    QString value(const QString& option) const { return values.value(option); }
};
ParsedArguments parseArguments(const QStringList& args, const QStringList& valueOptions,
                               const QStringList& flags);

// Prints one JSON object, compact UTF-8, and a newline on stdout; what would act on a terminal is
// written as a "\\u" escape.
void printJson(const QJsonObject& object);

// Whether a terminal acts on the character (moves the cursor, sets the title or colours,
// reorders or breaks the line) instead of showing it.
bool actsOnTerminal(char16_t c);

// Text from the phone made safe for a terminal: control characters (which could move the cursor,
// set the title or colours) are written as "\x1B", "\u009B" and the like. Every line this tool
// writes goes through it (printLine, the progress display, the error line of main), so a name
// from the phone never acts on the terminal, wherever it is quoted.
QString printable(const QString& text);

// The same for text of several lines: its line breaks stay.
QString printableLines(const QString& text);

// One progress or diagnostic line (or a few) on stderr, made printable.
void printLine(const QString& line);

// The local file for a device path ("/Photos/Thumbs/F3009_1.ithmb") inside a folder laid out like
// the device's media folder. Throws CliError for a path with ".." components or one that leads
// outside the folder.
QString deviceFile(const QString& deviceDir, const QString& devicePath);

// Exactly `size` bytes at `offset` of `file`, as the connector fetches a byte range.
QByteArray readRange(const QString& file, qint64 offset, qint64 size);

// The Photo Database and thumbnail files of a device folder.
QString devicePhotoDatabase(const QString& deviceDir);

// A private copy of a device folder's PhotoData/Photos.sqlite with its write-ahead log and index,
// for the media library to read: reading applies the log to the database, which must never
// happen to the device folder's own files. Removed with this object.
class PrivatePhotosDatabase {
public:
    explicit PrivatePhotosDatabase(const QString& deviceDir);
    // The copy; empty when the folder has no database (or it could not be copied).
    const QString& path() const { return path_; }

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace lumidrop::cli
