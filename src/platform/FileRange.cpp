/*
 * Reads an exact byte range of a file. The range is checked against the file's size before
 * anything is allocated or read. The path form opens the file unbuffered and passes it to the
 * QFileDevice form.
 */
#include "platform/FileRange.h"

#include <QFile>

namespace lumidrop {

namespace {

std::optional<QByteArray> fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return std::nullopt;
}

}  // namespace

std::optional<QByteArray> readFileRange(QFileDevice& file, std::int64_t offset, std::int64_t count,
                                        QString* why) {
    const std::int64_t size = file.size();
    // Checked first, so a bad count never sizes the buffer: with size 100, offset 90 and count 20,
    // the check fails because 20 > 100 − 90.
    if (!isRangeInside(offset, count, size))
        return fail(why, QStringLiteral("%1 bytes at offset %2 lie past the end of %3 (%4 bytes)")
                             .arg(count)
                             .arg(offset)
                             .arg(file.fileName())
                             .arg(size));
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    // A short read counts as a failure, so a result always holds exactly count bytes.
    if (!file.seek(offset) || file.read(bytes.data(), count) != count)
        return fail(why,
                    QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    return bytes;
}

std::optional<QByteArray> readFileRange(const QString& path, std::int64_t offset,
                                        std::int64_t count, QString* why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(why, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    return readFileRange(file, offset, count, why);
}

}  // namespace lumidrop
