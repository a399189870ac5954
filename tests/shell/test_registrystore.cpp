/*
 * Tests RegistryStore, a JSON file of named string and integer values. A store is built with a
 * file path and must be opened before use. open(false) succeeds only on an existing, well-formed
 * file. open(true) also creates the file with its folder, or replaces a corrupt file after copying
 * it to a ".corrupt" file beside it. Each write is saved at once. Type mismatches and failed saves
 * throw RegistryError, and errorOf captures its message.
 */
#include "ShellTestSupport.h"

#include "platform/RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace lumidrop {
namespace {

using test::writeFile;

// Runs the action and returns the RegistryError message, or an empty string if nothing was thrown;
// any other exception leaves the function and fails the test.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RegistryError& error) {
        return error.message();
    }
    return {};
}

TEST(RegistryStore, DefaultFileFollowsXdgConfigHome) {
    QTemporaryDir dir;
    test::EnvGuard env;
    // EnvGuard restores the environment afterwards; the default file is a fixed subfolder and file
    // name under XDG_CONFIG_HOME.
    env.set("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(RegistryStore::defaultFileName(),
              dir.path() + QStringLiteral("/orvell-lumidrop/settings.json"));
}

TEST(RegistryStore, OpenCreatesOnlyWhenAsked) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("cfg/settings.json"));
    RegistryStore store(file);
    // Without create, a missing file and its missing "cfg" folder make open fail, and nothing
    // appears on disk.
    EXPECT_FALSE(store.open(false));
    EXPECT_FALSE(QFileInfo::exists(file));
    // With create, the "cfg" folder is made as well, and the new store holds no values.
    EXPECT_TRUE(store.open(true));
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(store.valueExists(QStringLiteral("LA")));
    store.close();
    // A fresh store opens the created file without create, so that file is well-formed.
    EXPECT_TRUE(RegistryStore(file).open(false));
}

TEST(RegistryStore, ValuesKeepTheirType) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    {
        RegistryStore store(file);
        ASSERT_TRUE(store.open(true));
        store.writeString(QStringLiteral("S"), QStringLiteral("1"));
        store.writeInteger(QStringLiteral("I"), 1);
        // Both ends of the qint32 range must survive the round trip through JSON.
        store.writeInteger(QStringLiteral("Min"), std::numeric_limits<qint32>::min());
        store.writeInteger(QStringLiteral("Max"), std::numeric_limits<qint32>::max());
        // Saved at once: a second store sees the values before the first closes.
        RegistryStore other(file);
        ASSERT_TRUE(other.open(false));
        EXPECT_EQ(other.readString(QStringLiteral("S")), QStringLiteral("1"));
    }
    RegistryStore store(file);
    ASSERT_TRUE(store.open(false));
    EXPECT_EQ(store.readString(QStringLiteral("S")), QStringLiteral("1"));
    EXPECT_EQ(store.readInteger(QStringLiteral("I")), 1);
    EXPECT_EQ(store.readInteger(QStringLiteral("Min")), std::numeric_limits<qint32>::min());
    EXPECT_EQ(store.readInteger(QStringLiteral("Max")), std::numeric_limits<qint32>::max());
    // Reading a value as the other type throws, and the message names the value.
    EXPECT_EQ(errorOf([&] { store.readInteger(QStringLiteral("S")); }),
              QStringLiteral("Invalid data type for 'S'"));
    EXPECT_EQ(errorOf([&] { store.readString(QStringLiteral("I")); }),
              QStringLiteral("Invalid data type for 'I'"));
}

TEST(RegistryStore, NumbersThatAreNotInt32AreOfTheWrongType) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    // Each value is present but is either a number outside qint32 (fractional, one past either
    // end, huge) or not a number, so readInteger rejects every one.
    writeFile(file, R"({"A": 1.5, "B": 2147483648, "C": -2147483649, "D": true,
                                   "E": null, "F": [1], "G": 1e300})");
    RegistryStore store(file);
    ASSERT_TRUE(store.open(false));
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) {
        EXPECT_TRUE(store.valueExists(QString::fromLatin1(name)));
        EXPECT_FALSE(errorOf([&] { store.readInteger(QString::fromLatin1(name)); }).isEmpty())
            << name;
    }
}

TEST(RegistryStore, CorruptFileCountsAsAbsentAndIsKeptAside) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    for (const QByteArray& bad :
         {QByteArray("{\"LA\": \"de\""), QByteArray("[1,2]"), QByteArray("\x00\xff\xfe", 3)}) {
        writeFile(file, bad);
        RegistryStore store(file);
        EXPECT_FALSE(store.open(false));
        EXPECT_FALSE(store.problem().isEmpty());
        EXPECT_EQ(test::readFile(file), bad);  // never overwritten without create

        // With create, the bad file is copied aside and the store starts empty; problem still says
        // what went wrong.
        EXPECT_TRUE(store.open(true));
        EXPECT_FALSE(store.problem().isEmpty());
        EXPECT_FALSE(store.valueExists(QStringLiteral("LA")));
        EXPECT_EQ(test::readFile(file + QStringLiteral(".corrupt")), bad);
        EXPECT_TRUE(RegistryStore(file).open(false));
    }
}

TEST(RegistryStore, WritingWithoutAnOpenKeyOrFailingToSaveThrows) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.json"));
    RegistryStore store(file);
    // Writing before any successful open throws and does not create the file.
    EXPECT_EQ(errorOf([&] { store.writeString(QStringLiteral("LA"), QStringLiteral("en")); }),
              QStringLiteral("Failed to set data for 'LA'"));

    ASSERT_TRUE(store.open(true));
    store.writeString(QStringLiteral("LA"), QStringLiteral("en"));
    // The file's place taken by a folder: saving fails, the earlier value stays readable.
    ASSERT_TRUE(QFile::remove(file));
    // A folder at the file's path makes the next save fail. The failed value is not kept in
    // memory, but the earlier one is.
    ASSERT_TRUE(QDir().mkdir(file));
    EXPECT_EQ(errorOf([&] { store.writeInteger(QStringLiteral("RS"), 1); }),
              QStringLiteral("Failed to set data for 'RS'"));
    EXPECT_EQ(store.readString(QStringLiteral("LA")), QStringLiteral("en"));
    EXPECT_FALSE(store.valueExists(QStringLiteral("RS")));
}

}  // namespace
}  // namespace lumidrop
