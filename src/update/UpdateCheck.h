#pragma once

#include "update/UpdateSettings.h"
#include "update/WebLinks.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace lumidrop {

// The product's own programs, the only files of the program folder the request reports.
QStringList ProductPrograms();

// The file's MD5 digest as 32 lower-case hexadecimal digits; empty when it cannot be read.
// The file is only opened for reading, so others may go on reading it.
std::optional<QString> FileMD5(const QString& fileName);

// Name + "*" + MD5 + "?" for each product program present in programFolder, in the order the
// folder lists them. Empty when the folder or one of those programs cannot be read.
std::optional<QString> ProgramList(const QString& programFolder);

// The request before scrambling: "a1=a&a2=t&a3=4&a4=" ("a2=w" for the manual check) + list +
// "&a5=1&a6=&a7=&a8=" + language.
QString UpdateQuery(bool automatic, const QString& programList, const QString& language);

// Each character's low 8 bits XOR key[i mod 8], as two upper-case hexadecimal digits.
QString ScrambleToHex(const QString& text, const UpdateKey& key);

// The whole update request address for one check; pure, so it may run on any thread.
class UpdateCheck {
public:
    UpdateCheck(WebLinks links, UpdateKey key, QString programFolder, QString language);

    // base + "update.php" + "??=" + ScrambleToHex(query). Empty when the program list cannot be
    // built; the check is then skipped, as if it had not been asked for.
    std::optional<QString> address(bool automatic) const;

private:
    WebLinks FLinks;
    UpdateKey FKey;
    QString FProgramFolder;
    QString FLanguage;
};

}  // namespace lumidrop
