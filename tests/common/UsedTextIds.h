#pragma once

// The text ids the program's code uses, read from its sources: every `TextId name{id, u"..."}`
// and every GetLangText(id, ...) with a literal id. A text added to the code is found here without
// any list to keep, so the tests of the language files and the help page see it at once.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <map>

namespace lumidrop::test {

// Each id with the English defaults it is fetched with (one, or a few at different places).
inline std::map<int, QStringList> usedTextIds(const QString& sourceFolder) {
    std::map<int, QStringList> ids;
    static const QRegularExpression definition(
        QStringLiteral(R"re(TextId\s+\w+\s*\{\s*(\d+)\s*,\s*((?:u"(?:[^"\\]|\\.)*"\s*)+)\})re"));
    static const QRegularExpression call(QStringLiteral(R"re(GetLangText\(\s*(\d+)\s*,)re"));
    static const QRegularExpression piece(QStringLiteral(R"re(u"((?:[^"\\]|\\.)*)")re"));
    QDirIterator files(sourceFolder, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString source = QString::fromUtf8(file.readAll());
        for (auto m = definition.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            QString text;
            for (auto p = piece.globalMatch(match.captured(2)); p.hasNext();)
                text += p.next().captured(1).replace(QLatin1String("\\\""), QLatin1String("\""));
            QStringList& defaults = ids[match.captured(1).toInt()];
            if (!defaults.contains(text))
                defaults << text;
        }
        for (auto m = call.globalMatch(source); m.hasNext();) ids[m.next().captured(1).toInt()];
    }
    return ids;
}

// The placeholders (%1 to %9) a text holds, in order of their numbers.
inline QString placeholdersOf(const QString& text) {
    QString found;
    for (char digit = '1'; digit <= '9'; ++digit)
        if (text.contains(QStringLiteral("%") + QLatin1Char(digit)))
            found += QLatin1Char(digit);
    return found;
}

}  // namespace lumidrop::test
