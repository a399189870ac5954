/*
 * Edits one key of an INI-style file and leaves every other line as it was. The file is read whole
 * and split into byte lines. The target section and key are found by their decoded text. One line
 * is then replaced, inserted or appended, and the whole content is written back through
 * AtomicFileWriter. The two public functions differ only in what happens when the key is already
 * taken.
 */
#include "platform/ProfileWriter.h"

#include "platform/AtomicFileWriter.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>

namespace lumidrop {
namespace {

// A log that grows without bound is still read whole; past this size writing stops instead.
constexpr qint64 kMaxProfileSize = 64 * 1024 * 1024;

QString singleLine(QString text) {
    // CRLF is replaced first, so a Windows line break becomes one blank rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// The line without its CR, decoded for comparison only; the bytes themselves are written back.
QString lineText(const QByteArray& line) {
    QByteArray text = line;
    if (text.endsWith('\r'))
        text.chop(1);
    return QString::fromUtf8(text).trimmed();
}

// Text after the closing bracket is ignored: "[Log] ; note" names the section Log.
bool isSectionHeader(const QString& text, QString* name) {
    if (!text.startsWith(QLatin1Char('[')))
        return false;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    *name = text.mid(1, close - 1).trimmed();
    return true;
}

// Only the part before the first '=' is the key, compared case-insensitively, so "time = 1"
// matches the key "Time".
bool isKeyLine(const QString& text, const QString& key) {
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    return text.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0;
}

}  // namespace

namespace {

enum class OnTakenKey { Replace, Number };

bool writeEntry(const QString& section, const QString& key, const QString& value,
                const QString& fileName, FileMode mode, OnTakenKey onTaken) {
    const QString sectionName = singleLine(section).trimmed();
    const QString keyName = singleLine(key).trimmed();
    // Names are trimmed after flattening, so a blank section or key is refused before the file is
    // touched.
    if (sectionName.isEmpty() || keyName.isEmpty() || fileName.isEmpty())
        return false;

    QByteArray content;
    const QFileInfo info(fileName);
    if (info.exists()) {
        // A folder or an oversized file at the target path makes the write fail instead of being
        // replaced.
        if (!info.isFile() || info.size() > kMaxProfileSize)
            return false;
        QFile in(fileName);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        content = in.readAll();
        if (in.error() != QFileDevice::NoError)
            return false;
    }

    QByteArrayList lines = content.split('\n');
    // A file ending in a line break leaves an empty last piece, which is no line of its own.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    qsizetype sectionAt = -1;
    qsizetype sectionEnd = lines.size();  // the next section's header, or the end
    qsizetype insertAt = -1;              // after the section's last non-blank line
    // One pass finds the first header naming the section, the next header after it as the end, and
    // the line after the section's last non-blank line. Later headers with the same name are never
    // looked at. Example: the lines "[A]", "x=1", "", "[B]" give sectionAt 0, insertAt 2 and
    // sectionEnd 3, so a new key goes before the blank line.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = lineText(lines[i]);
        QString name;
        if (isSectionHeader(text, &name)) {
            if (sectionAt >= 0) {
                sectionEnd = i;
                break;
            }
            if (name.compare(sectionName, Qt::CaseInsensitive) == 0) {
                sectionAt = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionAt >= 0 && !text.isEmpty())
            insertAt = i + 1;
    }
    const auto keyLine = [&](const QString& name) -> qsizetype {
        for (qsizetype i = sectionAt + 1; sectionAt >= 0 && i < sectionEnd; ++i)
            if (isKeyLine(lineText(lines[i]), name))
                return i;
        return -1;
    };

    QString entryKey = keyName;
    qsizetype replaceAt = keyLine(keyName);
    // Example: with "Time" and "Time (2)" already in the section, n=2 is taken and n=3 is free, so
    // the entry becomes "Time (3)". replaceAt ends at -1, so nothing is replaced.
    if (onTaken == OnTakenKey::Number) {
        for (int n = 2; replaceAt >= 0; ++n) {
            entryKey = keyName + QStringLiteral(" (%1)").arg(n);
            replaceAt = keyLine(entryKey);
        }
    }
    // The CR is stored in the line and the LF is added when the lines are joined, so every written
    // line ends in CR LF.
    const QByteArray entry = (entryKey + QLatin1Char('=') + singleLine(value)).toUtf8() + "\r";
    if (replaceAt >= 0) {
        lines[replaceAt] = entry;
    } else if (sectionAt >= 0) {
        lines.insert(insertAt, entry);
    } else {
        // An absent section is appended at the end of the file under the trimmed name the caller
        // gave.
        lines.append(('[' + sectionName + QLatin1Char(']')).toUtf8() + "\r");
        lines.append(entry);
    }

    QByteArray text;
    for (const QByteArray& line : std::as_const(lines)) text += line + '\n';
    return AtomicFileWriter::write(fileName, text, Placement::Replace, mode).ok;
}

}  // namespace

bool WritePrivateProfileString(const QString& section, const QString& key, const QString& value,
                               const QString& fileName, FileMode mode) {
    return writeEntry(section, key, value, fileName, mode, OnTakenKey::Replace);
}

bool AddPrivateProfileEntry(const QString& section, const QString& key, const QString& value,
                            const QString& fileName, FileMode mode) {
    return writeEntry(section, key, value, fileName, mode, OnTakenKey::Number);
}

}  // namespace lumidrop
