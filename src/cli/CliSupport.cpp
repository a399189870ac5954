#include "cli/CliSupport.h"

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
        throw CliError(QStringLiteral("usage: lumidrop %1").arg(usage));
}

qint64 parseNumber(const QString& text, qint64 min, qint64 max, const QString& what) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        throw CliError(QStringLiteral("%1 must be a number from %2 to %3, not \"%4\"")
                           .arg(what)
                           .arg(min)
                           .arg(max)
                           .arg(text));
    return value;
}

void printJson(const QJsonObject& object) {
    const QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

void printLine(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

QString deviceFile(const QString& deviceDir, const QString& devicePath) {
    const auto segments = deviceSegments(devicePath);
    if (!segments || segments->isEmpty())
        throw CliError(QStringLiteral("refusing device path \"%1\"").arg(devicePath));
    const auto file = resolveInsideFolder(deviceDir, devicePath);
    if (!file)
        throw CliError(QStringLiteral("device file \"%1\" is missing or lies outside %2")
                           .arg(devicePath, QDir(deviceDir).absolutePath()));
    return *file;
}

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

}  // namespace lumidrop::cli
