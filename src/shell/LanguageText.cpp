/*
 * Turns a language file into the table of texts that windows read by id. LanguageFilePath builds
 * the path from a checked code, LoadLanguageFile reads the bytes, DecodeLines splits them into
 * lines, and GetLangText looks a line up with its English default. The line's index in
 * FLanguageStrings is the text id.
 */
#include "shell/LanguageText.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace lumidrop {
namespace {

// A language file is a few kilobytes; a far larger file is refused rather than held in memory.
constexpr qint64 kMaxLanguageFileSize = 16 * 1024 * 1024;

}  // namespace

QString LanguageTable::LanguageFilePath(const QString& installedPath, const QString& language) {
    // Anchored, so the whole code must match: "pt-BR" passes, while "" and "../x" fail, because
    // "." and "/" are outside the set.
    static const QRegularExpression plainCode(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,32}")));
    if (!plainCode.match(language).hasMatch())
        return {};
    return installedPath + language + QStringLiteral(".lng");
}

QStringList LanguageTable::DecodeLines(const QByteArray& bytes) {
    QString text;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        text = decoder.decode(bytes.mid(2));
    } else if (bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(QStringConverter::Utf16BE);
        text = decoder.decode(bytes.mid(2));
    } else {
        QStringDecoder decoder(QStringConverter::System);
        text = decoder.decode(bytes);
    }
    // CR LF is replaced first. Replacing lone CR first would turn each CR LF into two breaks,
    // adding empty lines and moving every later text to the wrong id.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool LanguageTable::LoadLanguageFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // A path that is not a file returns above with the table untouched. From here on, any failure
    // leaves the table empty.
    FLanguageStrings.clear();
    if (info.size() > kMaxLanguageFileSize)
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    FLanguageStrings = DecodeLines(bytes);
    return true;
}

QString LanguageTable::GetLangText(int id, const QString& def) const {
    // An empty line counts as untranslated, so a translator may leave lines blank.
    if (id >= 0 && id < FLanguageStrings.size() && !FLanguageStrings[id].isEmpty())
        return FLanguageStrings[id];
    return def;
}

}  // namespace lumidrop
