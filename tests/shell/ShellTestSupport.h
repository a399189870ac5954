/*
 * Helpers shared by the shell tests. EnvGuard changes environment variables for as long as a test
 * runs and restores each one when it is destroyed. readIni parses an INI file into sections and
 * "key=value" entries kept in file order, so a test can check the order of what was written as
 * well as its content.
 */
#pragma once

#include "common/TestFiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace lumidrop::test {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvGuard {
public:
    void set(const char* name, const QByteArray& value) {
        // Only the first set of a name records the old state, so setting the same variable twice
        // still restores the value from before the guard, not the one in between.
        if (FSaved.find(name) == FSaved.end())
            FSaved.emplace(name, std::make_pair(qEnvironmentVariableIsSet(name), qgetenv(name)));
        qputenv(name, value);
    }
    ~EnvGuard() {
        for (const auto& [name, saved] : FSaved) {
            if (saved.first)
                qputenv(name.c_str(), saved.second);
            else
                qunsetenv(name.c_str());
        }
    }

private:
    // Maps each touched name to whether it was set and to its old value; the flag tells an unset
    // variable from one set to empty, restored by qunsetenv and qputenv respectively.
    std::map<std::string, std::pair<bool, QByteArray>> FSaved;
};

// An INI file as sections in file order, each with its "key=value" entries in file order.
struct IniSection {
    QString name;
    QList<QPair<QString, QString>> entries;
};

inline std::vector<IniSection> readIni(const QString& fileName) {
    std::vector<IniSection> sections;
    QFile file(fileName);
    // A missing or unreadable file gives no sections instead of an error.
    if (!file.open(QIODevice::ReadOnly))
        return sections;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (QString line : lines) {
        // Trimming drops the "\r" left by CRLF line ends and any indentation before the tests
        // below.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // "[main]" becomes a section named "main"; text inside the brackets is not trimmed again.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            sections.push_back({line.mid(1, line.size() - 2), {}});
        } else if (!sections.empty()) {
            // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c"; with no '=' the
            // index is -1, and left(-1) and mid(0) both return the whole line.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            sections.back().entries.append({line.left(eq), line.mid(eq + 1)});
        }
    }
    return sections;
}

}  // namespace lumidrop::test
