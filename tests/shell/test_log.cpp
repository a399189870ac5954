/*
 * Tests two writers of INI-style files: WritePrivateProfileString, which sets one key in one
 * section of a file, and TLogClass::CreateErrorLog, which adds an entry under a time-derived key
 * to the log file in a given folder. Each test works in its own QTemporaryDir, so no run sees
 * another's files. readFile and readIni from the shell test support read the results back, either
 * as raw bytes or as ordered sections and entries. The profile tests compare exact bytes; the log
 * tests compare parsed entries, file permissions and which files exist afterwards.
 */
#include "ShellTestSupport.h"

#include "platform/ProfileWriter.h"
#include "shell/LogClass.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace lumidrop {
namespace {

using test::readFile;
using test::readIni;
using test::writeFile;

TEST(ProfileWriter, FirstWriteCreatesSectionAndKey) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("a.ini"));
    // The key holds a space and a slash, and the file does not exist yet; the expected bytes show
    // that both the new section header and the key line end in CRLF.
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Access Log"), QStringLiteral("k 1/2"),
                                          QStringLiteral("v"), ini));
    EXPECT_EQ(readFile(ini), QByteArray("[Access Log]\r\nk 1/2=v\r\n"));
}

TEST(ProfileWriter, ReplacesKeyCaseInsensitivelyAndKeepsEverythingElse) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("a.ini"));
    // The seed uses LF endings and holds a comment, another section with a same-named key, the
    // wanted section in other case, a spaced "key = old" and a 0xff byte, so each way the writer
    // could disturb other lines is covered.
    writeFile(ini,
              "; comment\n[Other]\nKey=other\n\n[ACCESS log]\nkey = old\n"
              "second=2\n\n[Tail]\nx=\xff\n");

    // "[ACCESS log]" and "key = old" match despite case and spaces; only that one line is
    // rewritten, with the caller's spelling of the key and a CRLF ending.
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Access Log"), QStringLiteral("KEY"),
                                          QStringLiteral("new"), ini));
    // A key missing from an existing section goes after that section's last entry, ahead of its
    // trailing blank line, not to the end of the file.
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("access log"), QStringLiteral("third"),
                                          QStringLiteral("3"), ini));
    // A section found nowhere is appended at the end. Each CR/LF run in the value becomes one
    // space, so "line\r\nbreaks\nhere" is stored as "line breaks here".
    ASSERT_TRUE(WritePrivateProfileString(QStringLiteral("Fresh"), QStringLiteral("f"),
                                          QStringLiteral("line\r\nbreaks\nhere"), ini));

    // Untouched lines keep their bytes (even ones that are not UTF-8); the new key closes its
    // section before the blank line; the new section goes to the end.
    EXPECT_EQ(readFile(ini), QByteArray("; comment\n[Other]\nKey=other\n\n[ACCESS log]\nKEY=new\r\n"
                                        "second=2\nthird=3\r\n\n[Tail]\nx=\xff\n"
                                        "[Fresh]\r\nf=line breaks here\r\n"));
}

TEST(ProfileWriter, MissingFolderIsNotCreated) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("missing/a.ini"));
    EXPECT_FALSE(WritePrivateProfileString(QStringLiteral("S"), QStringLiteral("k"),
                                           QStringLiteral("v"), ini));
    // The writer fails instead of creating the missing parent folder, and the folder is still
    // absent afterwards.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

TEST(LogClass, FirstEntryCreatesOneSectionWithOneKey) {
    QTemporaryDir dir;
    // A fixed time keeps the key stable; EntryKey computes the expected key, so the test does not
    // depend on its format.
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    TLogClass::CreateErrorLog(dir.path(), QStringLiteral("ReadRegistry:boom"), when);

    // The log always has this name inside the given folder.
    const QString file = dir.filePath(QStringLiteral("Bpcesp.cnt"));
    const auto sections = readIni(file);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, QStringLiteral("Access Log"));
    ASSERT_EQ(sections[0].entries.size(), 1);
    EXPECT_EQ(sections[0].entries[0].first, TLogClass::EntryKey(when));
    EXPECT_EQ(sections[0].entries[0].second, QStringLiteral("ReadRegistry:boom"));
    // Keys differ one second apart; the next test shows that times within one second share a key.
    EXPECT_NE(TLogClass::EntryKey(when), TLogClass::EntryKey(when.addSecs(1)));
}

TEST(LogClass, EntriesOfTheSameSecondAreAllKeptUnderNumberedKeys) {
    QTemporaryDir dir;
    // first and sameSecond differ only in milliseconds, so EntryKey gives both the same key.
    const QDateTime first(QDate(2024, 3, 5), QTime(14, 7, 9, 100));
    const QDateTime sameSecond(QDate(2024, 3, 5), QTime(14, 7, 9, 900));
    const QDateTime later(QDate(2024, 3, 5), QTime(14, 7, 10));
    // The folder is given with a trailing and a doubled separator: still the same file.
    TLogClass::CreateErrorLog(dir.path(), QStringLiteral("ReadRegistry:first"), first);
    TLogClass::CreateErrorLog(dir.path() + QStringLiteral("//"), QStringLiteral("FormShow:second"),
                              sameSecond);
    // Reusing first's exact time is a third entry in the same second, so it gets " (3)".
    TLogClass::CreateErrorLog(dir.path(), QStringLiteral("FormShow:again"), first);
    TLogClass::CreateErrorLog(dir.path() + QStringLiteral("/"), QStringLiteral("FormShow:third"),
                              later);

    const auto sections = readIni(dir.filePath(QStringLiteral("Bpcesp.cnt")));
    ASSERT_EQ(sections.size(), 1u);
    const QString second = TLogClass::EntryKey(first);
    const QList<QPair<QString, QString>> expected{
        {second, QStringLiteral("ReadRegistry:first")},
        {second + QStringLiteral(" (2)"), QStringLiteral("FormShow:second")},
        {second + QStringLiteral(" (3)"), QStringLiteral("FormShow:again")},
        {TLogClass::EntryKey(later), QStringLiteral("FormShow:third")},
    };
    // File order follows call order. Entries that share a second get " (2)" and " (3)" and never
    // overwrite the first one.
    EXPECT_EQ(sections[0].entries, expected);
    // Only the log file exists: the differently spelled folder paths led to one file, and no
    // temporary file was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Bpcesp.cnt")});
}

// The entries name photos and folders: the file is for the user alone whatever the umask, also
// when an earlier version made it readable by others.
TEST(LogClass, TheFileIsForTheUserAlone) {
    // Under umask 022 a new file would be 0644, so this makes the check meaningful; the old umask
    // is restored at the end.
    const mode_t umaskBefore = ::umask(022);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bpcesp.cnt"));
    const auto mode = [&] {
        struct stat st {};
        // Masks to the permission bits, including setuid, setgid and sticky; a failed stat gives
        // 0, which fails the comparison.
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    TLogClass::CreateErrorLog(dir.path(), QStringLiteral("ReadRegistry:first"));
    EXPECT_EQ(mode(), 0600u);
    // Makes the file readable by others, as an existing file might be; the next entry must bring
    // it back to 0600.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    TLogClass::CreateErrorLog(dir.path(), QStringLiteral("FormShow:second"));
    EXPECT_EQ(mode(), 0600u);
    ::umask(umaskBefore);
}

TEST(LogClass, CurrentTimeEntryLands) {
    QTemporaryDir dir;
    // Without a time argument the current time is used, so only the value is checked, not the key.
    TLogClass::CreateErrorLog(dir.path(), QStringLiteral("OpenDirClick:x"));
    const auto sections = readIni(dir.filePath(QStringLiteral("Bpcesp.cnt")));
    ASSERT_EQ(sections.size(), 1u);
    ASSERT_EQ(sections[0].entries.size(), 1);
    EXPECT_EQ(sections[0].entries[0].second, QStringLiteral("OpenDirClick:x"));
}

TEST(LogClass, MissingOrEmptyFolderLogsNothing) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("gone"));
    // A missing folder throws nothing and is not created.
    EXPECT_NO_THROW(TLogClass::CreateErrorLog(missing, QStringLiteral("ReadRegistry:x")));
    EXPECT_FALSE(QFileInfo::exists(missing));
    // An empty folder must not resolve to the root folder; no log file appears at the root.
    EXPECT_NO_THROW(TLogClass::CreateErrorLog(QString(), QStringLiteral("ReadRegistry:x")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Bpcesp.cnt")));
}

TEST(LogClass, ReadOnlyFolderLogsNothing) {
    // A folder that takes no new file whoever asks, root included (a read-only folder's
    // permission bits do not stop root).
    const QString folder = QStringLiteral("/proc");
    // /proc is used because no one can create files there, whatever their permissions.
    ASSERT_TRUE(QFileInfo(folder).isDir());
    EXPECT_NO_THROW(TLogClass::CreateErrorLog(folder, QStringLiteral("ReadRegistry:x")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Bpcesp.cnt")));
}

}  // namespace
}  // namespace lumidrop
