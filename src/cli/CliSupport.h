#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace lumidrop::cli {

// A bad argument or an unusable input; main prints its message on stderr and exits with 1.
class CliError : public std::runtime_error {
public:
    explicit CliError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Throws CliError unless `args` has exactly `count` entries.
void requireArgumentCount(const QStringList& args, qsizetype count, const char* usage);

// Parses a decimal number in [min, max]; `what` names the argument in the error.
qint64 parseNumber(const QString& text, qint64 min, qint64 max, const QString& what);

// Prints one JSON object, compact UTF-8, and a newline on stdout.
void printJson(const QJsonObject& object);

// One progress or diagnostic line on stderr.
void printLine(const QString& line);

// The local file for a device path ("/Photos/Thumbs/F3009_1.ithmb") inside a folder laid out like
// the device's media folder. Throws CliError for a path with ".." components or one that leads
// outside the folder.
QString deviceFile(const QString& deviceDir, const QString& devicePath);

// Exactly `size` bytes at `offset` of `file`, as the connector fetches a byte range.
QByteArray readRange(const QString& file, qint64 offset, qint64 size);

// The Photo Database and thumbnail files of a device folder.
QString devicePhotoDatabase(const QString& deviceDir);

}  // namespace lumidrop::cli
