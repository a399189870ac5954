#pragma once

#include "shell/TextIds.h"

#include <QString>
#include <QStringList>

namespace lumidrop {

// The language table: one text per line of the language file, the line number being the text id.
// Empty until loaded, then fixed; the main window owns one and every window reads it.
class LanguageTable {
public:
    // FInstalledPath + FLanguage + ".lng"; empty when the language code is not a plain code
    // (letters, digits, "-", "_"), so a stored value can never point at another file.
    static QString LanguageFilePath(const QString& installedPath, const QString& language);

    // Fills the table from the file when it exists. The encoding follows the byte-order mark
    // (UTF-8, UTF-16LE, UTF-16BE), else the locale's encoding; lines end in CR LF, LF or CR.
    // A file that cannot be read leaves the table empty, so every text takes its default.
    // Returns whether the file was read.
    bool LoadLanguageFile(const QString& path);

    // Line id when it exists and is not empty, else the default.
    QString GetLangText(int id, const QString& def) const;
    QString GetLangText(TextId text) const { return GetLangText(text.id, text.def.toString()); }

    qsizetype lineCount() const { return FLanguageStrings.size(); }

    // The lines of a language file's bytes (exposed for tests and tools).
    static QStringList DecodeLines(const QByteArray& bytes);

private:
    QStringList FLanguageStrings;
};

}  // namespace lumidrop
