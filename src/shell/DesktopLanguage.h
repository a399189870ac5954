#pragma once

#include <QProcessEnvironment>
#include <QStringList>

namespace lumidrop {

// The languages the desktop asks for, most wanted first, as language codes with a region where
// one is named ("de", "pt-BR"). Read as gettext reads them: the list in LANGUAGE (unless the
// locale is C or POSIX), then the locale of messages (LC_ALL, else LC_MESSAGES, else LANG).
QStringList desktopLanguages(const QProcessEnvironment& environment);

// The codes of the language files ("de" for de.lng) in the folders, each once, sorted.
QStringList availableLanguages(const QStringList& folders);

// The first wanted language a file exists for: its code as it is ("de-AT"), else its language
// alone ("de"), else the one file of that language with a region ("pt-BR" for "pt-PT"). Chinese
// keeps to its script: a Traditional Chinese desktop (Taiwan, Hong Kong, Macau, "Hant") is never
// given Simplified Chinese. Empty when no wanted language has a file.
QString chooseLanguage(const QStringList& wanted, const QStringList& available);

}  // namespace lumidrop
