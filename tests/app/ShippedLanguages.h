#pragma once

#include "shell/LanguageText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>

namespace lumidrop::test {

// The files that ship beside the programs: the language files, the bash completion.
inline QString shippedResources() {
    return QStringLiteral(LUMIDROP_SOURCE_DIR "/resources/");
}

// The codes of the shipped language files ("en", "de"...).
inline QStringList shippedLanguages() {
    QStringList languages;
    for (const QString& file :
         QDir(shippedResources()).entryList({QStringLiteral("*.lng")}, QDir::Files))
        languages << file.chopped(4);
    return languages;
}

// The texts of a shipped language; a file that does not load fails the test.
inline LanguageTable shippedTexts(const QString& language) {
    LanguageTable texts;
    EXPECT_TRUE(texts.LoadLanguageFile(shippedResources() + language + QStringLiteral(".lng")))
        << language.toStdString();
    return texts;
}

}  // namespace lumidrop::test
