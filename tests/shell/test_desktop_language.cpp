/*
 * Tests the three steps that pick the window's language from the desktop: desktopLanguages turns
 * the locale variables of an environment into language tags, chooseLanguage picks the nearest
 * shipped language for a list of wanted tags, and availableLanguages lists the codes of the .lng
 * files found in a set of folders. Each test runs a table of cases through one function and traces
 * the input, so a failure names its case.
 */
#include "shell/DesktopLanguage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace lumidrop {
namespace {

// The environment holds only the given variables, so the process's own locale cannot leak into a
// case.
QProcessEnvironment environment(std::initializer_list<std::pair<const char*, const char*>> vars) {
    QProcessEnvironment env;
    for (const auto& [name, value] : vars)
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    return env;
}

// The cases show the conversion: underscore becomes a hyphen and the encoding and modifier are
// dropped, so "sr_RS@latin" gives "sr-RS". LANGUAGE's colon list comes first and the locale
// variable's language follows it, so "pt_BR:fr" with LANG "en_US.UTF-8" gives pt-BR, fr, en-US;
// LANGUAGE with no locale set gives nothing.
TEST(DesktopLanguage, ReadsTheVariablesAsGettextDoes) {
    const struct {
        QProcessEnvironment env;
        QStringList languages;
    } cases[] = {
        {environment({{"LANG", "de_DE.UTF-8"}}), {"de-DE"}},
        {environment({{"LANGUAGE", "pt_BR:fr"}, {"LANG", "en_US.UTF-8"}}),
         {"pt-BR", "fr", "en-US"}},
        // LC_ALL before LC_MESSAGES before LANG.
        {environment({{"LC_ALL", "ja_JP.UTF-8"}, {"LC_MESSAGES", "it_IT"}, {"LANG", "de_DE"}}),
         {"ja-JP"}},
        {environment({{"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "fr_FR"}}), {"zh-TW"}},
        {environment({{"LANG", "sr_RS@latin"}}), {"sr-RS"}},
        {environment({{"LANG", "es"}}), {"es"}},
        // The C locale: no language at all, and LANGUAGE is not looked at.
        {environment({{"LANGUAGE", "de"}, {"LANG", "C.UTF-8"}}), {}},
        {environment({{"LANGUAGE", "de"}, {"LC_ALL", "POSIX"}, {"LANG", "fr_FR"}}), {}},
        {environment({{"LANGUAGE", "de"}}), {}},
        {environment({}), {}},
        // Nothing that is not a language code: a path, a number.
        {environment({{"LANG", "../../etc"}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env.toStringList().join(QLatin1Char(' ')).toStdString());
        EXPECT_EQ(desktopLanguages(c.env), c.languages);
    }
}

// Matching ignores case and falls back from a region or script to a shipped language of the same
// primary code, so "pt-PT" and "pt" both reach "pt-BR". Wanted tags are tried in order and the
// first with any match wins: "nl-NL, fr-BE" gives "fr". No match gives an empty string.
TEST(DesktopLanguage, ChoosesTheNearestLanguageWithAFile) {
    const QStringList shipped = {"de", "en", "es", "fr", "it", "ja", "pt-BR", "zh-CN"};
    const struct {
        QStringList wanted;
        const char* chosen;
    } cases[] = {
        {{"de-AT"}, "de"},
        {{"de"}, "de"},
        {{"pt-BR"}, "pt-BR"},
        {{"PT-br"}, "pt-BR"},
        {{"pt-PT"}, "pt-BR"},
        {{"pt"}, "pt-BR"},
        {{"zh-CN"}, "zh-CN"},
        {{"zh-Hans-CN"}, "zh-CN"},
        {{"zh-SG"}, "zh-CN"},
        {{"zh"}, "zh-CN"},
        // Traditional Chinese is not given the simplified script.
        {{"zh-TW"}, ""},
        {{"zh-HK", "ja"}, "ja"},
        {{"zh-Hant"}, ""},
        {{"nl-NL", "fr-BE"}, "fr"},
        {{"en-GB", "de"}, "en"},
        {{"nl-NL"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(chooseLanguage(c.wanted, shipped), QString::fromLatin1(c.chosen));
    }
}

// Two folders are searched: en.lng lies in both yet "en" appears once, notes.txt and the folder
// fr.lng are skipped, the empty path in the list is ignored, and the result comes sorted.
TEST(DesktopLanguage, FindsTheLanguageFilesOfEveryFolder) {
    QTemporaryDir data;
    QTemporaryDir shipped;
    for (const auto& [dir, name] : {std::pair{&shipped, "en.lng"},
                                    {&shipped, "pt-BR.lng"},
                                    {&data, "de.lng"},
                                    {&data, "en.lng"},
                                    {&data, "notes.txt"}}) {
        QFile file(dir->filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder named like a language file is none.
    ASSERT_TRUE(QDir(data.path()).mkdir(QStringLiteral("fr.lng")));
    EXPECT_EQ(availableLanguages({data.path(), QString(), shipped.path()}),
              (QStringList{"de", "en", "pt-BR"}));
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(availableLanguages({data.filePath(QStringLiteral("missing"))}).isEmpty());
}

}  // namespace
}  // namespace lumidrop
