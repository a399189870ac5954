// The shipped language files against the code: every text id the code uses has its English
// default in en.lng and a translation in every other language file, with the same placeholders.
// A text id added to the code fails here until each language file has a line for it.

#include "common/UsedTextIds.h"

#include "shell/LanguageText.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

const QString kSources = QStringLiteral(LUMIDROP_SOURCE_DIR "/src");
const QString kResources = QStringLiteral(LUMIDROP_SOURCE_DIR "/resources");

QStringList linesOf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return LanguageTable::DecodeLines(f.readAll());
}

QStringList languageFiles() {
    return QDir(kResources).entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name);
}

TEST(LanguageFiles, TheCodesTextIdsAreFound) {
    const auto ids = test::usedTextIds(kSources);
    // A few of every kind: one default, two defaults on one id, a default over several lines.
    ASSERT_TRUE(ids.count(0));
    EXPECT_EQ(ids.at(0), QStringList{QStringLiteral("File")});
    ASSERT_TRUE(ids.count(27));
    EXPECT_EQ(ids.at(27).size(), 2);
    ASSERT_TRUE(ids.count(175));
    EXPECT_TRUE(ids.at(175).front().endsWith(QStringLiteral("sudo systemctl start usbmuxd")));
    EXPECT_GE(languageFiles().size(), 8) << languageFiles().join(QLatin1Char(' ')).toStdString();
}

TEST(LanguageFiles, EnglishHoldsEveryDefault) {
    const QStringList english = linesOf(kResources + QStringLiteral("/en.lng"));
    for (const auto& [id, defaults] : test::usedTextIds(kSources)) {
        const QString line = id < english.size() ? english[id] : QString();
        if (defaults.size() == 1) {
            EXPECT_EQ(line, defaults.front())
                << "en.lng line " << id + 1 << " (text id " << id << ") must read \""
                << defaults.front().toStdString() << "\"";
        } else {
            // An id fetched with different defaults stays empty, so each place keeps its own.
            EXPECT_TRUE(line.isEmpty() || defaults.contains(line))
                << "en.lng line " << id + 1 << " (text id " << id << ") reads \""
                << line.toStdString() << "\"";
        }
    }
}

TEST(LanguageFiles, EveryLanguageTranslatesEveryId) {
    const auto ids = test::usedTextIds(kSources);
    for (const QString& name : languageFiles()) {
        if (name == QLatin1String("en.lng"))
            continue;
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = [&] {
            QFile f(kResources + QLatin1Char('/') + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        // Without a byte-order mark a file is read in the locale's encoding.
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << name.toStdString() << " needs a UTF-8 BOM";
        const QStringList lines = LanguageTable::DecodeLines(bytes);
        for (const auto& [id, defaults] : ids) {
            const QString line = id < lines.size() ? lines[id] : QString();
            EXPECT_FALSE(line.trimmed().isEmpty())
                << name.toStdString() << " has no text for id " << id << " (\""
                << defaults.front().toStdString() << "\"): add its translation on line " << id + 1;
            if (!line.isEmpty()) {
                EXPECT_EQ(test::placeholdersOf(line).toStdString(),
                          test::placeholdersOf(defaults.front()).toStdString())
                    << name.toStdString() << " line " << id + 1 << " has other placeholders than \""
                    << defaults.front().toStdString() << "\"";
            }
        }
        // Nothing on a line the code does not use: such a text sits one line off.
        for (qsizetype id = 0; id < lines.size(); ++id)
            if (!lines[id].isEmpty() && !ids.count(int(id)))
                ADD_FAILURE() << name.toStdString() << " line " << id + 1 << " holds \""
                              << lines[id].toStdString() << "\", but no text uses id " << id;
    }
}

}  // namespace
}  // namespace lumidrop
