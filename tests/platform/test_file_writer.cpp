/*
 * Checks the atomic file writers, which write to a temporary beside the target and then commit it
 * under a final name. Placement::Replace replaces the target, and Placement::KeepExisting takes
 * the first free numbered name, where a file already holding the same bytes counts as written. The
 * tests cover modes under any umask, taken names and their inodes left untouched, concurrent
 * writers each getting a name, and failures leaving only the old file. They also cover how
 * temporaries are named, owned by a process id and swept, and the bounds rule of readFileRange.
 */
#include "common/TestFiles.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ReadOnlyFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <thread>
#include <vector>

using namespace lumidrop;
using lumidrop::test::folderEntries;
using lumidrop::test::patternBytes;
using lumidrop::test::readFile;
using lumidrop::test::writeFile;

namespace {

// Uses lstat, so a link gives its own inode, and returns 0 when the path cannot be read. Tests
// compare inodes to prove a file was not replaced, since a rename over it would bring a new inode.
ino_t inodeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// Permission bits plus setuid, setgid and sticky, read without following links; 0 on failure.
unsigned modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Sets the umask for one scope.
class UmaskGuard {
public:
    // umask returns the previous mask, which is kept so the destructor restores it even when an
    // assertion leaves the scope early.
    explicit UmaskGuard(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskGuard() { ::umask(saved_); }

private:
    mode_t saved_;
};

class FileWriterTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// "archive.tar.gz" splits at its last dot into "archive.tar (3).gz". A name whose only dot leads,
// ".profile", takes the number at its end. A trailing dot keeps the number before it.
TEST(NumberedFileName, NumberGoesBeforeTheLastDot) {
    const std::pair<const char*, const char*> cases[] = {
        {"IMG_0001.JPG", "IMG_0001 (3).JPG"},
        {"archive.tar.gz", "archive.tar (3).gz"},
        {"README", "README (3)"},
        {".profile", ".profile (3)"},
        {"ends with dot.", "ends with dot (3)."},
        {"a b.c d", "a b (3).c d"},
    };
    for (const auto& [name, numbered] : cases)
        EXPECT_EQ(numberedFileName(name, 3), numbered) << name;
}

TEST_F(FileWriterTest, ReplaceWritesAndReplacesWholeFiles) {
    const QString target = path("settings.json");
    WrittenFile written = AtomicFileWriter::write(target, "first", Placement::Replace);
    ASSERT_TRUE(written) << written.error.toStdString();
    EXPECT_EQ(written.path, target);
    EXPECT_FALSE(written.alreadyThere);
    EXPECT_EQ(readFile(target), "first");

    // A replaced file keeps the permissions it was given.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // Replacing must carry over the 0640 set just above rather than apply a fresh default mode.
    written = AtomicFileWriter::write(target, "second, longer", Placement::Replace);
    ASSERT_TRUE(written);
    EXPECT_EQ(readFile(target), "second, longer");
    EXPECT_EQ(modeOf(target), 0640u);
    // The single entry shows the temporary used by each write is gone after commit.
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"settings.json"});
}

// An explicit 0600 holds under every mask. A write without an explicit mode gets 0666 minus the
// umask: 0666 with mask 0, 0644 with 022, 0400 with 0277.
TEST_F(FileWriterTest, ExactModeHoldsWhateverTheUmask) {
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        const UmaskGuard guard(mask);
        const QString target = path(QString("private-%1").arg(mask));
        ASSERT_TRUE(AtomicFileWriter::write(target, "x", Placement::Replace, 0600));
        EXPECT_EQ(modeOf(target), 0600u);
        const QString usual = path(QString("usual-%1").arg(mask));
        ASSERT_TRUE(AtomicFileWriter::write(usual, "x", Placement::KeepExisting));
        EXPECT_EQ(modeOf(usual), 0666u & ~mask);
    }
}

TEST_F(FileWriterTest, KeepExistingNeverTouchesATakenName) {
    struct Case {
        const char* target;
        QStringList before;  // files present, each holding its own name as content
        const char* expected;
    };
    const QByteArray content = "new photo";
    // The lowest free number wins, not one past the highest: with "0 (2).jpg" present but no "0
    // (1).jpg", the new file takes "0 (1).jpg". In the last case "0" itself is taken and "0.jpg"
    // is a different name, so the result is "0 (1)".
    const Case cases[] = {
        {"0.jpg", {}, "0.jpg"},
        {"0.jpg", {"0.jpg"}, "0 (1).jpg"},
        {"0.jpg", {"0.jpg", "0 (1).jpg", "0 (2).jpg"}, "0 (3).jpg"},
        {"0.jpg", {"0.jpg", "0 (2).jpg"}, "0 (1).jpg"},
        {"0", {"0.jpg", "0"}, "0 (1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.join(", ").toStdString());
        QTemporaryDir folder;
        std::map<QString, ino_t> inodes;
        for (const QString& existing : c.before) {
            writeFile(folder.filePath(existing), existing.toUtf8());
            // Inodes are recorded so that a rename over an existing file shows up even if its
            // content matched.
            inodes[existing] = inodeOf(folder.filePath(existing));
        }
        const WrittenFile written =
            AtomicFileWriter::write(folder.filePath(c.target), content, Placement::KeepExisting);
        ASSERT_TRUE(written) << written.error.toStdString();
        EXPECT_EQ(written.path, folder.filePath(c.expected));
        EXPECT_FALSE(written.alreadyThere);
        EXPECT_EQ(readFile(written.path), content);
        for (const QString& existing : c.before) {
            EXPECT_EQ(readFile(folder.filePath(existing)), existing.toUtf8());
            EXPECT_EQ(inodeOf(folder.filePath(existing)), inodes[existing]);
        }
        QStringList expected = c.before;
        expected << c.expected;
        expected.sort();
        // The folder must hold exactly the old files plus the one new name; a leftover temporary
        // would add an entry.
        EXPECT_EQ(folderEntries(folder.path()), expected);
    }
}

TEST_F(FileWriterTest, IdenticalContentCountsAsAlreadyWritten) {
    const QByteArray photo = patternBytes(200'000, 1);
    const QByteArray other = patternBytes(200'000, 2);  // same size, other bytes
    // a.jpg has the same size but other bytes, so it must not count as the same file; a (1).jpg
    // holds the identical bytes.
    writeFile(path("a.jpg"), other);
    writeFile(path("a (1).jpg"), photo);
    const ino_t before = inodeOf(path("a (1).jpg"));

    // The writer walks the numbered names and stops at the file with identical content. It reports
    // alreadyThere with that file's path instead of writing a new copy.
    const WrittenFile written =
        AtomicFileWriter::write(path("a.jpg"), photo, Placement::KeepExisting);
    ASSERT_TRUE(written);
    EXPECT_TRUE(written.alreadyThere);
    EXPECT_EQ(written.path, path("a (1).jpg"));
    EXPECT_EQ(inodeOf(path("a (1).jpg")), before);  // not written again
    EXPECT_EQ(folderEntries(dir.path()), QStringList({"a (1).jpg", "a.jpg"}));

    // A folder or a link with the name is not the same content; the link is never followed.
    QDir().mkpath(path("b.jpg"));
    // b (1).jpg is a symbolic link to the identical file. Links are not followed, so it is only a
    // taken name and the result must be b (2).jpg.
    ASSERT_TRUE(QFile::link(path("a (1).jpg"), path("b (1).jpg")));
    const WrittenFile beside =
        AtomicFileWriter::write(path("b.jpg"), photo, Placement::KeepExisting);
    ASSERT_TRUE(beside);
    EXPECT_FALSE(beside.alreadyThere);
    EXPECT_EQ(beside.path, path("b (2).jpg"));
}

TEST_F(FileWriterTest, ConcurrentWritersToOneNameLoseNothing) {
    // Eight threads write different bytes to one name at once. Each must get its own numbered file
    // holding its own bytes, and none counts as a duplicate. The folder must hold exactly those
    // eight names and no temporaries.
    constexpr int kWriters = 8;
    std::vector<WrittenFile> results(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i)
        threads.emplace_back([&, i] {
            results[i] = AtomicFileWriter::write(path("IMG.JPG"), patternBytes(100'000, 10 + i),
                                                 Placement::KeepExisting);
        });
    for (auto& t : threads) t.join();
    QStringList paths;
    for (int i = 0; i < kWriters; ++i) {
        ASSERT_TRUE(results[i]) << results[i].error.toStdString();
        EXPECT_FALSE(results[i].alreadyThere);
        EXPECT_EQ(readFile(results[i].path), patternBytes(100'000, 10 + i));
        paths << QFileInfo(results[i].path).fileName();
    }
    paths.sort();
    EXPECT_EQ(folderEntries(dir.path()), paths);
    EXPECT_EQ(paths.size(), kWriters);
}

TEST_F(FileWriterTest, FailuresLeaveTheOldFileAndNoTemporary) {
    // A writer destroyed without commit must remove its temporary, and commit after discard must
    // fail. A missing folder and a path ending in a slash fail with an error and no path.
    // Afterwards only the untouched original remains.
    writeFile(path("keep.jpg"), "user's photo");
    {
        // Written in part, never committed.
        StreamedFileWriter out(path("keep.jpg"), Placement::Replace);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("partial", 7));
        // While open, the temporary sits in the target's own folder, beside keep.jpg.
        EXPECT_EQ(folderEntries(dir.path()).size(), 2);  // the temporary beside it
    }
    {
        StreamedFileWriter out(path("keep.jpg"), Placement::KeepExisting);
        ASSERT_TRUE(out.open());
        out.discard();
        EXPECT_FALSE(out.commit());
    }
    const WrittenFile missing =
        AtomicFileWriter::write(path("no folder/x.jpg"), "x", Placement::KeepExisting);
    EXPECT_FALSE(missing);
    EXPECT_TRUE(missing.path.isEmpty());
    EXPECT_FALSE(missing.error.isEmpty());
    EXPECT_FALSE(AtomicFileWriter::write(dir.path() + "/", "x", Placement::Replace));
    EXPECT_EQ(readFile(path("keep.jpg")), "user's photo");
    EXPECT_EQ(folderEntries(dir.path()), QStringList{"keep.jpg"});
}

TEST_F(FileWriterTest, StreamedWriterTakesKernelCopiesAndLongNames) {
    const QString source = path("source");
    writeFile(source, patternBytes(300'000, 3));
    // A name near the file system's limit still gets a temporary beside it.
    const QString target = path(QString(240, QChar(u'n')) + ".JPG");
    StreamedFileWriter out(target, Placement::KeepExisting);
    ASSERT_TRUE(out.open()) << out.errorText().toStdString();
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    loff_t from = 0;
    // copy_file_range writes through the writer's descriptor and bypasses write(), so commit must
    // keep bytes it never saw. All 300,000 must arrive in one call.
    ASSERT_EQ(::copy_file_range(in.handle(), &from, out.handle(), nullptr, 300'000, 0), 300'000);
    const WrittenFile written = out.commit();
    ASSERT_TRUE(written) << written.error.toStdString();
    EXPECT_EQ(written.path, target);
    EXPECT_EQ(readFile(target), patternBytes(300'000, 3));
}

TEST_F(FileWriterTest, StaleTemporariesAreThoseOfEndedProcesses) {
    // The child exits at once and is reaped, so its pid names an ended process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);

    // Temporaries are named ".<target>.<pid>.<8 hex digits>.part". "mine" carries this process's
    // pid and "running" the parent's, which is still alive.
    const QString ended = QString(".Pdbb.ant.%1.0123abcd.part").arg(child);
    const QString mine = QString(".IMG 1.JPG.%1.89ABCDEF.part").arg(::getpid());
    const QString running = QString(".Pdsq.ant.%1.00000000.part").arg(::getppid());
    // Each of these breaks the form: no suffix, seven hex digits, a non-hex digit, no leading dot,
    // an empty target name, or a pid that is not decimal.
    const QStringList others = {"Pdbb.ant",
                                ".Pdbb.ant.12.0123abc.part",
                                ".x.12.0123abcg.part",
                                "Pdbb.ant.12.0123abcd.part",
                                "..12.0123abcd.part",
                                ".x.1a.0123abcd.part"};
    for (const QString& name : QStringList{ended, mine, running} + others)
        writeFile(path(name), "x");

    qint64 owner = 0;
    EXPECT_TRUE(isWriterTemporary(ended, &owner));
    EXPECT_EQ(owner, child);
    for (const QString& name : others) EXPECT_FALSE(isWriterTemporary(name)) << name.toStdString();

    // Two are removed: the ended child's and this process's own. The parent's survives because it
    // is running, and names outside the form are left alone.
    EXPECT_EQ(removeStaleTemporaries(dir.path()), 2);
    QStringList expected = others;
    expected << running;
    expected.sort();
    EXPECT_EQ(folderEntries(dir.path()), expected);
}

TEST_F(FileWriterTest, OwnTemporaryNamesAreRecognised) {
    // An open writer's temporary starts with a dot and the full target name, and it records the
    // current pid as owner.
    StreamedFileWriter out(path("IMG_0001.JPG"), Placement::KeepExisting);
    ASSERT_TRUE(out.open());
    const QStringList entries = folderEntries(dir.path());
    ASSERT_EQ(entries.size(), 1);
    qint64 owner = 0;
    EXPECT_TRUE(isWriterTemporary(entries.first(), &owner)) << entries.first().toStdString();
    EXPECT_EQ(owner, ::getpid());
    EXPECT_TRUE(entries.first().startsWith(".IMG_0001.JPG."));
}

TEST_F(FileWriterTest, ReadFileRangeTakesExactlyTheRangeInside) {
    const QByteArray bytes = patternBytes(1000, 4);
    writeFile(path("f"), bytes);
    struct Case {
        std::int64_t offset, count;
        bool inside;
    };
    // A range fits when offset and count are non-negative and offset + count does not pass the
    // size without overflow. {1000, 0} is an empty range at the end and fits, {1001, 0} starts
    // past the end, and {1, INT64_MAX} would overflow. readFileRange returns a value exactly when
    // the range fits.
    const Case cases[] = {{0, 1000, true},      {999, 1, true},   {1000, 0, true},
                          {10, 20, true},       {1000, 1, false}, {1001, 0, false},
                          {-1, 2, false},       {2, -1, false},   {1, INT64_MAX, false},
                          {INT64_MAX, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.count));
        EXPECT_EQ(isRangeInside(c.offset, c.count, 1000), c.inside);
        const auto range = readFileRange(path("f"), c.offset, c.count);
        ASSERT_EQ(range.has_value(), c.inside);
        if (c.inside) {
            EXPECT_EQ(*range, bytes.mid(c.offset, c.count));
        }
    }
    // A missing file and a folder give no value even for an empty range at 0.
    EXPECT_FALSE(readFileRange(path("missing"), 0, 0));
    EXPECT_FALSE(readFileRange(dir.path(), 0, 0));  // not a regular file
}

}  // namespace
