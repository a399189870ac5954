/*
 * Tests ImportMemory, an SQLite file that records, per device and asset key, which files were
 * copied with their size and digest. The tests also check the assetkey helpers that build those
 * keys. A copy counts through isCopied and copiedKeys only while a regular file of the recorded
 * size is still at its path. The fixture makes each memory report its problems into log, and the
 * tests read them there. The tests check that the memory survives a reopen, SQL-like text, a
 * damaged file, a held lock and a folder that cannot be made, and that these failures are logged
 * rather than thrown.
 */
#include "common/TestFiles.h"
#include "imports/ImportMemory.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include "browser/QtPrinters.h"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

class MemoryTest : public ::testing::Test {
protected:
    // A memory whose problems are kept for the test to read.
    std::unique_ptr<ImportMemory> memory(const QString& file) {
        // Every problem line the memory reports is appended to log, which the tests inspect at the
        // end.
        return std::make_unique<ImportMemory>(file, [this](const QString& line) { log << line; });
    }
    QString copy(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath("out/" + name);
        writeFile(path, bytes);
        return path;
    }

    QTemporaryDir dir;
    QString file = dir.filePath("data/orvell-lumidrop/imports.sqlite");
    QStringList log;
};

TEST(AssetKey, EachKindHasItsOwnKeysAndOneAssetOneKey) {
    // UUID keys ignore surrounding spaces and letter case. File keys ignore a leading slash.
    EXPECT_EQ(assetkey::uuid(" 1a2b-3c "), assetkey::uuid("1A2B-3C"));
    EXPECT_EQ(assetkey::file("/DCIM/100APPLE/IMG_0001.JPG", 10, 5),
              assetkey::file("DCIM/100APPLE/IMG_0001.JPG", 10, 5));
    // The two numbers are part of a file key, so changing either one or the folder gives a new
    // key. A UUID key and a library-image key never collide, even for the same "12".
    const QStringList distinct = {
        assetkey::uuid("12"),
        assetkey::libraryImage(12),
        assetkey::file("DCIM/100APPLE/IMG_0001.JPG", 10, 5),
        assetkey::file("DCIM/100APPLE/IMG_0001.JPG", 11, 5),  // the file changed: a new asset
        assetkey::file("DCIM/100APPLE/IMG_0001.JPG", 10, 6),
        assetkey::file("DCIM/101APPLE/IMG_0001.JPG", 10, 5),
    };
    EXPECT_EQ(QSet<QString>(distinct.begin(), distinct.end()).size(), distinct.size());
}

TEST_F(MemoryTest, ACopyCountsWhileItIsOnDiskWithItsSize) {
    const QString a = copy("a.JPG", "aaaa");
    const QString b = copy("b.JPG", "bbbbbb");
    const QString a2 = copy("elsewhere/a.JPG", "aaaa");
    {
        const auto m = memory(file);
        ASSERT_TRUE(m->isOpen());
        // Arguments are device, key, copy path, size and digest. Recording the same key twice
        // keeps both copies.
        EXPECT_TRUE(m->record("phone-1", "uuid:A", a, 4, "digest-a"));
        EXPECT_TRUE(m->record("phone-1", "uuid:B", b, 6, "digest-b"));
        EXPECT_TRUE(m->record("phone-1", "uuid:A", a2, 4, "digest-a"));  // copied twice
        EXPECT_TRUE(m->record("phone-2", "uuid:C", b, 6, "digest-c"));
    }
    // The database file is readable and writable by its owner only.
    EXPECT_EQ(modeOf(file), 0600u);

    // Read back by a new memory, as the next run of the program does.
    const auto m = memory(file);
    EXPECT_EQ(m->copiedKeys("phone-1"), QSet<QString>({"uuid:A", "uuid:B"}));
    EXPECT_EQ(m->copiedKeys("phone-2"), QSet<QString>({"uuid:C"}));
    EXPECT_EQ(m->copiedKeys("phone-3"), QSet<QString>());
    EXPECT_FALSE(m->isCopied("phone-2", "uuid:A"));  // another device's asset of that key
    const QList<RememberedCopy> copies = m->copies("phone-1", "uuid:A");
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].digest, "digest-a");
    EXPECT_EQ(copies[0].size, 4);

    struct Step {
        const char* what;
        std::function<void()> change;
        bool aCopied;
        bool bCopied;
    };
    // The steps build on each other. b's size no longer matches after it is rewritten. By the last
    // step a is already gone, so a folder at its path still does not count.
    const Step steps[] = {
        {"one of two copies deleted: the other still counts", [&] { QFile::remove(a); }, true,
         true},
        {"the other deleted too", [&] { QFile::remove(a2); }, false, true},
        {"a copy whose size changed", [&] { writeFile(b, "edited in another program"); }, false,
         false},
        {"a folder where the copy was", [&] { QDir().mkpath(a); }, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(m->isCopied("phone-1", "uuid:A"), step.aCopied);
        EXPECT_EQ(m->isCopied("phone-1", "uuid:B"), step.bCopied);
        EXPECT_EQ(m->copiedKeys("phone-1").contains("uuid:A"), step.aCopied);
        EXPECT_EQ(m->copiedKeys("phone-1").contains("uuid:B"), step.bCopied);
    }
    // Deleted or changed copies are not problems: nothing may be logged.
    EXPECT_EQ(log, QStringList());
}

TEST_F(MemoryTest, TextsAreDataNeverSql) {
    const QString out = copy("x.JPG", "x");
    const QString hostile = "'); DROP TABLE copies; --";
    const auto m = memory(file);
    // SQL-like text as the device and key, and a digest with a NUL byte, must be stored and read
    // back exactly.
    ASSERT_TRUE(m->record(hostile, hostile + "\"", out, 1, QByteArray("\0\x01'", 3)));
    ASSERT_TRUE(m->record("d", "k", out, 1, {}));
    EXPECT_TRUE(m->isCopied(hostile, hostile + "\""));
    EXPECT_EQ(m->copies(hostile, hostile + "\"").value(0).digest, QByteArray("\0\x01'", 3));
    EXPECT_TRUE(m->isCopied("d", "k"));
    // A key of "%" must not match "k", so lookups compare keys for equality.
    EXPECT_FALSE(m->isCopied("d", "%"));  // no pattern matching either
}

TEST_F(MemoryTest, ADamagedFileIsSetAsideAndANewMemoryStarts) {
    // The file is filled with bytes that are not SQLite. Opening must set it aside as ".damaged",
    // log one line and start an empty memory that keeps later records.
    writeFile(file,
              QByteArray("this is not a database at all, only some bytes") + patternBytes(8192, 3));
    const QString out = copy("a.JPG", "aaaa");
    {
        const auto m = memory(file);
        ASSERT_TRUE(m->isOpen());
        EXPECT_TRUE(m->record("phone", "uuid:A", out, 4, {}));
        EXPECT_TRUE(m->isCopied("phone", "uuid:A"));
    }
    EXPECT_EQ(log.size(), 1);
    EXPECT_TRUE(log.value(0).contains("damaged")) << log.value(0).toStdString();
    EXPECT_TRUE(readFile(file + ".damaged").startsWith("this is not a database"));
    EXPECT_TRUE(memory(file)->isCopied("phone", "uuid:A"));
}

TEST_F(MemoryTest, ALockedOrUnreachableMemoryIsLoggedAndNeverStopsTheImport) {
    const QString out = copy("a.JPG", "aaaa");
    ASSERT_TRUE(memory(file)->record("phone", "uuid:A", out, 4, {}));

    // Another program holds the write lock for longer than the memory waits.
    sqlite3* other = nullptr;
    // A second connection holds an exclusive transaction, so the memory cannot write.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        const auto m = memory(file);
        QElapsedTimer waited;
        waited.start();
        EXPECT_FALSE(m->record("phone", "uuid:B", out, 4, {}));
        // record must give up and log within 20 seconds instead of waiting for the lock.
        EXPECT_LT(waited.elapsed(), 20000);
        EXPECT_FALSE(log.isEmpty());
    }
    // Once the lock is released, the record made before it is still there.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(memory(file)->isCopied("phone", "uuid:A"));  // nothing was lost meanwhile

    // A memory whose folder cannot be made: nothing counts, nothing is kept, nothing throws.
    writeFile(dir.filePath("blocked"), "a file where the folder should be");
    log.clear();
    const auto m = memory(dir.filePath("blocked/imports.sqlite"));
    EXPECT_FALSE(m->isOpen());
    EXPECT_FALSE(m->record("phone", "uuid:A", out, 4, {}));
    EXPECT_FALSE(m->isCopied("phone", "uuid:A"));
    EXPECT_EQ(m->copiedKeys("phone"), QSet<QString>());
    EXPECT_FALSE(log.isEmpty());
}

}  // namespace
