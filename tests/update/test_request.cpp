/*
 * Tests how the update request is built. FileMD5 digests a file, ProgramList joins the product's
 * programs in a folder as "name*digest?" entries, UpdateQuery builds the fixed query text, and
 * ScrambleToHex hides that text under the 8-byte key. UpdateCheck::address places the scrambled
 * query after the host's update.php. A missing folder or an unreadable program yields no list and
 * so no address, which skips the check. ProgramFolderTest gives each test a fresh temporary folder
 * and a helper that marks added files executable.
 */
#include "UpdateTestSupport.h"

#include "update/UpdateCheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

using test::unscrambleHex;
using test::writeFile;

// Every test scrambles and unscrambles with the same built-in key, so a round trip through
// test::unscrambleHex checks ScrambleToHex.
constexpr UpdateKey kKey = UpdateSettings::kDefaultKey;

// This is a reference digest from Qt's own MD5, in lower-case hex as toHex writes it.
QString md5Of(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The empty file must still give a digest rather than no value.
TEST(FileMD5, GivesLowerCaseHexOfTheWholeFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        QByteArray content;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto& c : cases) {
        // Each row rewrites the same file, so every digest covers only that row's content.
        const QString file = dir.filePath(QStringLiteral("f"));
        writeFile(file, c.content);
        EXPECT_EQ(FileMD5(file), QString::fromLatin1(c.digest)) << c.content.constData();
    }
    // Larger than any read buffer, so the digest covers more than the first block.
    const QByteArray large(3 * 1024 * 1024 + 17, 'z');
    writeFile(dir.filePath(QStringLiteral("large")), large);
    EXPECT_EQ(FileMD5(dir.filePath(QStringLiteral("large"))), md5Of(large));
    // A missing file gives no value at all, not an empty string.
    EXPECT_FALSE(FileMD5(dir.filePath(QStringLiteral("missing"))).has_value());
}

// A second handle is opened before the digest and read after it; getting the full content back
// shows FileMD5 left the file and the other reader intact.
TEST(FileMD5, LeavesTheFileReadableByOthersMeanwhile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lumidrop"));
    writeFile(file, "program");
    QFile reader(file);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(FileMD5(file), md5Of("program"));
    EXPECT_EQ(reader.readAll(), QByteArray("program"));
}

// Each character becomes exactly two upper-case hex digits, so "a" gives 2 digits. Unscrambling
// with the same key must return the text unchanged, the empty text included.
TEST(ScrambleToHex, TwoUpperCaseDigitsPerCharacterWithTheKeyRepeatingEveryEight) {
    for (const QString& text : {QString(), QStringLiteral("a"), QStringLiteral("a1=a&a2=t"),
                                QStringLiteral("a1=a&a2=t&a3=4&a4=&a5=1&a6=&a7=&a8=en")}) {
        const QString hex = ScrambleToHex(text, kKey);
        EXPECT_EQ(hex.size(), 2 * text.size());
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]*$")).match(hex).hasMatch())
            << hex.toStdString();
        EXPECT_EQ(unscrambleHex(hex, kKey), text);
    }
    // The same character scrambles alike exactly when its places are 8 apart.
    const QString same(20, QLatin1Char('q'));
    const QString hex = ScrambleToHex(same, kKey);
    for (int i = 0; i + 8 < same.size(); ++i) {
        EXPECT_EQ(hex.mid(2 * i, 2), hex.mid(2 * (i + 8), 2)) << i;
        EXPECT_NE(hex.mid(2 * i, 2), hex.mid(2 * (i + 1), 2)) << i;
    }
    // A zero byte shows the key itself; characters above U+00FF lose their high byte.
    EXPECT_EQ(ScrambleToHex(QString(9, QChar(0)), kKey),
              FormatUpdateKey(kKey) + FormatUpdateKey(kKey).left(2));
    EXPECT_EQ(ScrambleToHex(QStringLiteral("\u0141"), kKey),
              ScrambleToHex(QStringLiteral("A"), kKey));
}

// The automatic flag picks a2=t or a2=w, the program list goes into a4 unchanged, and the language
// goes into a8; every other field is fixed.
TEST(UpdateQuery, IsBuiltFromTheFixedLiterals) {
    EXPECT_EQ(UpdateQuery(true, QString(), QStringLiteral("en")),
              QStringLiteral("a1=a&a2=t&a3=4&a4=&a5=1&a6=&a7=&a8=en"));
    EXPECT_EQ(UpdateQuery(false, QStringLiteral("lumidrop*abc?"), QStringLiteral("de")),
              QStringLiteral("a1=a&a2=w&a3=4&a4=lumidrop*abc?&a5=1&a6=&a7=&a8=de"));
}

class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString folder() const { return FDir.path(); }
    // Files are executable by default; passing false leaves the permissions as written.
    void add(const QString& name, const QByteArray& content, bool executable = true) {
        const QString file = FDir.filePath(name);
        writeFile(file, content);
        if (executable)
            QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
    }
    // The names of the folder in its own listing order, as the program list must follow it.
    QStringList listingOrder() const {
        // Unsorted keeps the file system's own order, which ProgramList must follow.
        return QDir(folder()).entryList(QDir::Files, QDir::Unsorted);
    }
    QTemporaryDir FDir;
};

// Only exact product names count. A different case, an added extension, an unrelated executable, a
// non-executable file and a subfolder all stay out.
TEST_F(ProgramFolderTest, ListsOnlyTheProductsProgramsInListingOrder) {
    add(QStringLiteral("orvelllumidrop"), "gui program");
    add(QStringLiteral("orvellpx"), "connector");
    add(QStringLiteral("lumidrop"), "command line");
    // Other files, executable or not, stay out; so do near misses of the names.
    add(QStringLiteral("other-tool"), "elsewhere");
    add(QStringLiteral("lumidrop.exe"), "windows");
    add(QStringLiteral("LUMIDROP"), "upper case");
    add(QStringLiteral("orvellpx.ini"), "Device=usb", false);
    add(QStringLiteral("en.lng"), "File", false);
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("camera")));

    // The expected text is built in listing order from ProductPrograms, one "name*digest?" entry
    // per program found.
    QString expected;
    for (const QString& name : listingOrder()) {
        if (ProductPrograms().contains(name))
            expected += name + QLatin1Char('*') + *FileMD5(FDir.filePath(name)) + QLatin1Char('?');
    }
    const std::optional<QString> list = ProgramList(folder());
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(*list, expected);
    // Three '?' marks mean exactly three programs were listed.
    EXPECT_EQ(list->count(QLatin1Char('?')), 3);
    EXPECT_TRUE(
        list->contains(QStringLiteral("orvellpx*") + md5Of("connector") + QLatin1Char('?')));
    EXPECT_FALSE(list->contains(QStringLiteral("other")));
    EXPECT_FALSE(list->contains(QStringLiteral(".exe")));
}

// With no programs the list is an empty string, not "no value", so the address is still built with
// an empty a4.
TEST_F(ProgramFolderTest, NoProgramsGiveAnEmptyList) {
    add(QStringLiteral("notes.txt"), "x", false);
    add(QStringLiteral("script.sh"), "#!/bin/sh");
    // A folder with a product's name is not a program.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("orvellpx")));
    EXPECT_EQ(ProgramList(folder()), QString());
    const UpdateCheck check(
        WebLinks(QStringLiteral("en"), QStringLiteral("h.example"), std::nullopt), kKey, folder(),
        QStringLiteral("en"));
    const std::optional<QString> address = check.address(true);
    ASSERT_TRUE(address.has_value());
    const QString prefix = QStringLiteral("http://www.h.example/update.php?\?=");
    ASSERT_TRUE(address->startsWith(prefix));
    EXPECT_EQ(unscrambleHex(address->mid(prefix.size()), kKey),
              QStringLiteral("a1=a&a2=t&a3=4&a4=&a5=1&a6=&a7=&a8=en"));
}

TEST_F(ProgramFolderTest, AMissingFolderSkipsTheCheck) {
    // A missing folder and an empty path both give no list rather than an empty one.
    EXPECT_FALSE(ProgramList(FDir.filePath(QStringLiteral("missing"))).has_value());
    EXPECT_FALSE(ProgramList(QString()).has_value());
    const UpdateCheck check(
        WebLinks(QStringLiteral("en"), QStringLiteral("h.example"), std::nullopt), kKey,
        FDir.filePath(QStringLiteral("missing")), QStringLiteral("en"));
    // Without a program list there is no address, whichever kind of check is asked for.
    EXPECT_FALSE(check.address(false).has_value());
}

TEST_F(ProgramFolderTest, AnUnreadableProgramSkipsTheCheck) {
    add(QStringLiteral("orvellpx"), "connector");
    ASSERT_TRUE(ProgramList(folder()).has_value());
    // A program no one can read, root included (permission bits do not stop root; the kernel
    // refuses to read a write-only setting even to root).
    const QString unreadable = QStringLiteral("/proc/sys/vm/drop_caches");
    ASSERT_FALSE(QFile(unreadable).open(QIODevice::ReadOnly)) << "readable here";
    // A symbolic link named like a product program points at the unreadable file; one unreadable
    // program is enough to make the whole list absent.
    ASSERT_TRUE(QFile::link(unreadable, FDir.filePath(QStringLiteral("lumidrop"))));
    EXPECT_FALSE(ProgramList(folder()).has_value());
}

// Both addresses share the host prefix and the program list; only a2 (t or w) differs between
// them.
TEST_F(ProgramFolderTest, ManualAndAutomaticAddressesDifferOnlyInTheirKind) {
    add(QStringLiteral("lumidrop"), "command line");
    const UpdateCheck check(
        WebLinks(QStringLiteral("de"), QStringLiteral("h.example"), std::nullopt), kKey, folder(),
        QStringLiteral("de"));
    const QString prefix = QStringLiteral("http://de.h.example/update.php?\?=");
    const QString list = QStringLiteral("lumidrop*") + md5Of("command line") + QLatin1Char('?');
    const struct {
        bool automatic;
        QString query;
    } cases[] = {
        {true, QStringLiteral("a1=a&a2=t&a3=4&a4=") + list + QStringLiteral("&a5=1&a6=&a7=&a8=de")},
        {false,
         QStringLiteral("a1=a&a2=w&a3=4&a4=") + list + QStringLiteral("&a5=1&a6=&a7=&a8=de")},
    };
    for (const auto& c : cases) {
        const std::optional<QString> address = check.address(c.automatic);
        ASSERT_TRUE(address.has_value());
        ASSERT_TRUE(address->startsWith(prefix)) << address->toStdString();
        EXPECT_EQ(unscrambleHex(address->mid(prefix.size()), kKey), c.query);
    }
}

}  // namespace
}  // namespace lumidrop
