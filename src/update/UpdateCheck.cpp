/*
 * Builds the update request address. ProgramList hashes each product program found in the program
 * folder. UpdateQuery wraps that list with the fixed query fields and the language. ScrambleToHex
 * XORs the query with the 8-byte key and writes it as hexadecimal. UpdateCheck::address hands the
 * result to WebLinks. An unreadable folder, or any unreadable program, gives no address at all.
 */
#include "update/UpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace lumidrop {

QStringList ProductPrograms() {
    return {QStringLiteral("orvelllumidrop"), QStringLiteral("orvellpx"),
            QStringLiteral("lumidrop")};
}

std::optional<QString> FileMD5(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return std::nullopt;
    // toHex gives lower-case digits, so the 16-byte MD5 becomes 32 characters.
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> ProgramList(const QString& programFolder) {
    // An empty path or a path that is not a directory gives no list, so no request can be built.
    if (programFolder.isEmpty() || !QFileInfo(programFolder).isDir())
        return std::nullopt;
    const QStringList programs = ProductPrograms();
    QString list;
    // Unsorted: the folder's own listing order.
    QDirIterator entries(programFolder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        // Names must match exactly, since QStringList::contains is case-sensitive by default. A
        // directory that carries a program's name is skipped by isFile.
        if (!programs.contains(info.fileName()) || !info.isFile())
            continue;
        const std::optional<QString> digest = FileMD5(info.filePath());
        // A single unreadable program voids the whole list instead of leaving a partial one.
        if (!digest)
            return std::nullopt;
        // For example, one program lumidrop with digest d adds "lumidrop*d?". A folder with none
        // of the programs gives an empty but present list.
        list += info.fileName() + QLatin1Char('*') + *digest + QLatin1Char('?');
    }
    return list;
}

QString UpdateQuery(bool automatic, const QString& programList, const QString& language) {
    return (automatic ? QStringLiteral("a1=a&a2=t&a3=4&a4=")
                      : QStringLiteral("a1=a&a2=w&a3=4&a4=")) +
           programList + QStringLiteral("&") + QStringLiteral("a5=") + QStringLiteral("1") +
           QStringLiteral("&") + QStringLiteral("a6=") + QStringLiteral("&") +
           QStringLiteral("a7=") + QStringLiteral("&") + QStringLiteral("a8=") + language;
}

QString ScrambleToHex(const QString& text, const UpdateKey& key) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    QString hex;
    hex.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Only the low byte of each UTF-16 unit is kept, and the key repeats every 8 characters.
        // For example, character 0x61 with key byte 0x5A gives 0x3B, written as "3B".
        const auto byte = static_cast<quint8>((text.at(i).unicode() & 0xFF) ^
                                              key[static_cast<std::size_t>(i % 8)]);
        hex += QLatin1Char(kDigits[byte >> 4]);
        hex += QLatin1Char(kDigits[byte & 0x0F]);
    }
    return hex;
}

UpdateCheck::UpdateCheck(WebLinks links, UpdateKey key, QString programFolder, QString language)
    : FLinks(std::move(links)),
      FKey(key),
      FProgramFolder(std::move(programFolder)),
      FLanguage(std::move(language)) {}

std::optional<QString> UpdateCheck::address(bool automatic) const {
    const std::optional<QString> list = ProgramList(FProgramFolder);
    if (!list)
        return std::nullopt;
    // Every call hashes the programs again, so this takes as long as reading each of them.
    return FLinks.UpdateAddress(ScrambleToHex(UpdateQuery(automatic, *list, FLanguage), FKey));
}

}  // namespace lumidrop
