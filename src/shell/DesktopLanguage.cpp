/*
 * Picks the interface language from the POSIX locale environment and the .lng files found in
 * folders. desktopLanguages turns LANGUAGE's colon-separated list, followed by the messages
 * locale, into language[-Script][-REGION] codes without duplicates. availableLanguages lists file
 * names without their extension, sorted, and chooseLanguage walks the wanted names against them.
 * parseCode splits a locale name into its parts for both sides of that match.
 */
#include "shell/DesktopLanguage.h"

#include <QDir>
#include <QRegularExpression>

#include <optional>

namespace lumidrop {
namespace {

// A language code taken apart: "zh_TW.UTF-8" is zh, no script, TW.
struct LanguageCode {
    QString language;  // lower case, 2 or 3 letters
    QString script;    // "Hant", or empty
    QString region;    // upper case, or empty

    QString withRegion() const {
        return region.isEmpty() ? language : language + QLatin1Char('-') + region;
    }
    // Chinese in its traditional script, which a reader of the simplified one may not read.
    bool traditionalChinese() const {
        return language == QLatin1String("zh") &&
               (script == QLatin1String("Hant") || region == QLatin1String("TW") ||
                region == QLatin1String("HK") || region == QLatin1String("MO"));
    }
};

// Returns nothing when the first part is not 2 or 3 letters. Example: "sr_RS@latin" becomes
// "sr_RS", then sr with region RS; "zh-Hant-TW" gives zh, Hant, TW; a four-letter part after a
// region is ignored.
std::optional<LanguageCode> parseCode(QString text) {
    // A locale name: language[_territory][.codeset][@modifier].
    text = text.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0);
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[-_]")));
    static const QRegularExpression letters(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,3}")));
    if (parts.isEmpty() || !letters.match(parts.front()).hasMatch())
        return std::nullopt;
    LanguageCode code{parts.front().toLower(), {}, {}};
    for (const QString& part : parts.mid(1)) {
        if (part.size() == 4 && code.script.isEmpty() && code.region.isEmpty())
            code.script = part.left(1).toUpper() + part.mid(1).toLower();
        else if ((part.size() == 2 || part.size() == 3) && code.region.isEmpty())
            code.region = part.toUpper();
    }
    return code;
}

bool isCLocale(const QString& locale) {
    return locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX") ||
           locale.startsWith(QLatin1String("C."));
}

}  // namespace

QStringList desktopLanguages(const QProcessEnvironment& environment) {
    QString messages;
    // The first non-empty variable gives the messages locale, so LC_ALL overrides LC_MESSAGES,
    // which overrides LANG.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = environment.value(QString::fromLatin1(name));
        if (!messages.isEmpty())
            break;
    }
    // With a C or POSIX messages locale, LANGUAGE is ignored too and the list is empty.
    if (isCLocale(messages))
        return {};
    // An unset LANGUAGE splits into one empty name, which the C-locale check below skips.
    QStringList names = environment.value(QStringLiteral("LANGUAGE")).split(QLatin1Char(':'));
    names << messages;
    QStringList codes;
    for (const QString& name : names) {
        if (isCLocale(name))
            continue;
        if (const auto code = parseCode(name)) {
            QString text = code->language;
            if (!code->script.isEmpty())
                text += QLatin1Char('-') + code->script;
            if (!code->region.isEmpty())
                text += QLatin1Char('-') + code->region;
            if (!codes.contains(text))
                codes << text;
        }
    }
    return codes;
}

QStringList availableLanguages(const QStringList& folders) {
    QStringList codes;
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QStringList files =
            QDir(folder).entryList({QStringLiteral("*.lng")}, QDir::Files | QDir::Readable);
        for (const QString& file : files) {
            // Drops ".lng": "pt-BR.lng" gives "pt-BR"; a code already met in an earlier folder is
            // kept only once.
            const QString code = file.chopped(4);
            if (!code.isEmpty() && !codes.contains(code))
                codes << code;
        }
    }
    codes.sort();
    return codes;
}

QString chooseLanguage(const QStringList& wanted, const QStringList& available) {
    // Compares without regard to case and returns the file's own spelling.
    const auto find = [&](const QString& code) -> QString {
        for (const QString& file : available)
            if (file.compare(code, Qt::CaseInsensitive) == 0)
                return file;
        return {};
    };
    // For each wanted name in order: its language with region (any script is dropped), then the
    // bare language, then any file of the same language whose traditional-Chinese status matches.
    // Example: zh_HK with files zh and zh-TW finds no zh-HK, so it takes zh.
    for (const QString& name : wanted) {
        const auto code = parseCode(name);
        if (!code)
            continue;
        if (const QString exact = find(code->withRegion()); !exact.isEmpty())
            return exact;
        if (const QString language = find(code->language); !language.isEmpty())
            return language;
        for (const QString& file : available) {
            const auto other = parseCode(file);
            if (other && other->language == code->language &&
                other->traditionalChinese() == code->traditionalChinese())
                return file;
        }
    }
    return {};
}

}  // namespace lumidrop
