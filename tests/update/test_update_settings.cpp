/*
 * Tests ReadUpdateSettings, which takes the update host, key and automatic-check flag from the
 * JSON store named in SettingsPlaces and falls back to the built-in default one value at a time.
 * Each bad value is logged as one entry in the log file that TLogClass places by the install
 * folder. Reading alone creates no log file. Each test works in a fresh temporary root holding
 * install and docs folders. The last test checks that the window's own RegistrySettings read and
 * write cycle keeps these update values.
 */
#include "UpdateTestSupport.h"

#include "platform/RegistryStore.h"
#include "shell/LogClass.h"
#include "update/UpdateSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

class UpdateSettingsTest : public ::testing::Test {
protected:
    // The config folder is not created here, so a test that never calls store has no store file at
    // all.
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(QDir().mkpath(FRoot.filePath(QStringLiteral("install"))));
        ASSERT_TRUE(QDir().mkpath(FRoot.filePath(QStringLiteral("docs"))));
    }
    // The fields are the store file, the install folder and the docs folder, in that order.
    SettingsPlaces places() const {
        return {FRoot.filePath(QStringLiteral("config/settings.json")),
                FRoot.filePath(QStringLiteral("install")), FRoot.filePath(QStringLiteral("docs"))};
    }
    // Creates the config folder if needed and replaces the store file with the object written as
    // JSON.
    void store(const QJsonObject& values) {
        ASSERT_TRUE(QDir().mkpath(FRoot.filePath(QStringLiteral("config"))));
        test::writeFile(places().storeFile, QJsonDocument(values).toJson());
    }
    // The log's entry values.
    QStringList logged() const {
        // Only entry values are gathered, not keys or section names. The first test relies on a
        // missing log giving an empty list.
        QStringList values;
        for (const auto& section : test::readIni(TLogClass::LogFilePath(places().installedPath)))
            for (const auto& entry : section.entries) values << entry.second;
        return values;
    }
    QTemporaryDir FRoot;
};

TEST_F(UpdateSettingsTest, AbsentStoreOrValuesGiveTheBuiltInDefaults) {
    // The first pass has no store file; the second has a store with only "LA". Both must give the
    // same defaults.
    for (bool withStore : {false, true}) {
        if (withStore)
            store({{QStringLiteral("LA"), QStringLiteral("de")}});
        const UpdateSettings settings = ReadUpdateSettings(places());
        EXPECT_EQ(settings.host, QStringLiteral("orvell-lumidrop.example"));
        EXPECT_EQ(settings.key, UpdateSettings::kDefaultKey);
        EXPECT_TRUE(settings.automaticCheck);
    }
    // Reading creates nothing and logs nothing.
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(TLogClass::LogFilePath(places().installedPath)));
}

TEST_F(UpdateSettingsTest, StoredValuesAreUsed) {
    store({{QStringLiteral("UpdateHost"), QStringLiteral("updates.orvell.example")},
           {QStringLiteral("UpdateKey"), QStringLiteral("00112233445566ff")},
           {QStringLiteral("AutoUpdateCheck"), 0}});
    const UpdateSettings settings = ReadUpdateSettings(places());
    EXPECT_EQ(settings.host, QStringLiteral("updates.orvell.example"));
    // The sixteen hex digits become eight key bytes in order, lower case accepted; AutoUpdateCheck
    // 0 turns the automatic check off.
    EXPECT_EQ(settings.key, (UpdateKey{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xFF}));
    EXPECT_FALSE(settings.automaticCheck);
    EXPECT_TRUE(logged().isEmpty());
}

// The bad values are: a wrong JSON type, a key that is not exactly sixteen hex digits (14 digits,
// a 'G', a trailing newline), and a host with a path, user info, nothing at all or a trailing
// newline. Each row gives the exact log line expected.
TEST_F(UpdateSettingsTest, BadValuesFallBackToDefaultsOneByOneAndAreLogged) {
    const struct {
        QJsonObject values;
        const char* logged;
    } cases[] = {
        {{{QStringLiteral("AutoUpdateCheck"), QStringLiteral("0")}},
         "ReadRegistry:Invalid data type for 'AutoUpdateCheck'"},
        {{{QStringLiteral("AutoUpdateCheck"), 1.5}},
         "ReadRegistry:Invalid data type for 'AutoUpdateCheck'"},
        {{{QStringLiteral("UpdateKey"), 12345}}, "ReadRegistry:Invalid data type for 'UpdateKey'"},
        {{{QStringLiteral("UpdateKey"), QStringLiteral("5A3C96E1278BD4")}},
         "ReadRegistry:Invalid update key in 'UpdateKey' (16 hexadecimal digits)"},
        {{{QStringLiteral("UpdateKey"), QStringLiteral("5A3C96E1278BD44G")}},
         "ReadRegistry:Invalid update key in 'UpdateKey' (16 hexadecimal digits)"},
        {{{QStringLiteral("UpdateHost"), true}}, "ReadRegistry:Invalid data type for 'UpdateHost'"},
        {{{QStringLiteral("UpdateHost"), QStringLiteral("evil.example/x?")}},
         "ReadRegistry:Invalid host name in 'UpdateHost'"},
        {{{QStringLiteral("UpdateHost"), QStringLiteral("user@evil.example")}},
         "ReadRegistry:Invalid host name in 'UpdateHost'"},
        {{{QStringLiteral("UpdateHost"), QString()}},
         "ReadRegistry:Invalid host name in 'UpdateHost'"},
        {{{QStringLiteral("UpdateHost"), QStringLiteral("good.example\n")}},
         "ReadRegistry:Invalid host name in 'UpdateHost'"},
        {{{QStringLiteral("UpdateKey"), QStringLiteral("5A3C96E1278BD44F\n")}},
         "ReadRegistry:Invalid update key in 'UpdateKey' (16 hexadecimal digits)"},
    };
    for (const auto& c : cases) {
        // The log is removed before each row, so logged() shows only that row's entry.
        QFile::remove(TLogClass::LogFilePath(places().installedPath));
        // A good value beside the bad one is still taken.
        QJsonObject values = c.values;
        // One good value of another kind is added: AutoUpdateCheck 0, or a good host when the row
        // is about AutoUpdateCheck. The checks below then show the good value survives beside the
        // bad one.
        if (!values.contains(QStringLiteral("AutoUpdateCheck")))
            values.insert(QStringLiteral("AutoUpdateCheck"), 0);
        else
            values.insert(QStringLiteral("UpdateHost"), QStringLiteral("good.example"));
        store(values);
        const UpdateSettings settings = ReadUpdateSettings(places());
        // A default-constructed UpdateSettings supplies the values a bad entry must fall back to.
        const UpdateSettings defaults;
        if (c.values.contains(QStringLiteral("AutoUpdateCheck"))) {
            EXPECT_TRUE(settings.automaticCheck);
            EXPECT_EQ(settings.host, QStringLiteral("good.example"));
        } else {
            EXPECT_FALSE(settings.automaticCheck);
        }
        if (c.values.contains(QStringLiteral("UpdateKey"))) {
            EXPECT_EQ(settings.key, defaults.key);
        }
        if (c.values.contains(QStringLiteral("UpdateHost"))) {
            EXPECT_EQ(settings.host, defaults.host);
        }
        // Exactly one entry must be logged, so the good value adds none.
        EXPECT_EQ(logged(), QStringList{QString::fromLatin1(c.logged)}) << c.logged;
    }
}

TEST_F(UpdateSettingsTest, KeyTextRoundTripsAndTheDefaultIsTheBuiltInKey) {
    // Formatting writes upper case, while parsing accepts lower case. A leading blank or two extra
    // digits make the text invalid.
    EXPECT_EQ(FormatUpdateKey(UpdateSettings::kDefaultKey), QStringLiteral("5A3C96E1278BD44F"));
    EXPECT_EQ(ParseUpdateKey(QStringLiteral("5a3c96e1278bd44f")), UpdateSettings::kDefaultKey);
    EXPECT_FALSE(ParseUpdateKey(QStringLiteral(" 5A3C96E1278BD44F")).has_value());
    EXPECT_FALSE(ParseUpdateKey(QStringLiteral("5A3C96E1278BD44F00")).has_value());
}

TEST_F(UpdateSettingsTest, TheWindowsOwnSettingsKeepTheUpdateValues) {
    store({{QStringLiteral("AutoUpdateCheck"), 0},
           {QStringLiteral("UpdateHost"), QStringLiteral("updates.orvell.example")}});
    RegistrySettings window(places());
    window.ReadRegistry();
    // Read followed by write must leave the stored flag and host as they were.
    window.WriteRegistry();
    const UpdateSettings settings = ReadUpdateSettings(places());
    EXPECT_FALSE(settings.automaticCheck);
    EXPECT_EQ(settings.host, QStringLiteral("updates.orvell.example"));
    RegistryStore key(places().storeFile);
    ASSERT_TRUE(key.open(false));
    // No language of the user's own: it follows the desktop.
    EXPECT_EQ(key.readString(QStringLiteral("LA")), QString());
}

}  // namespace
}  // namespace lumidrop
