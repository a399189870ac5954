/*
 * Tests RegistrySettings, which loads and saves the application's choices through a RegistryStore
 * and writes any failure to TLogClass's log in the installation folder. SettingsTest gives each
 * test a temporary root holding an installation folder, a documents folder and a store path,
 * passed in as SettingsPlaces so that no real user folders are touched. ReadRegistry fills the
 * F-fields from the store, applies defaults and creates the default save folder when needed;
 * WriteRegistry stores the fields back. The logged helper reads the log, so each test can check
 * that exactly the expected failures were recorded.
 */
#include "ShellTestSupport.h"

#include "platform/RegistryStore.h"
#include "shell/LogClass.h"
#include "shell/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

using test::readIni;
using test::writeFile;

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        // The store's own folder is not made here, so a test that never seeds the store can check
        // that the store is not created.
        ASSERT_TRUE(QDir().mkpath(installed()));
        ASSERT_TRUE(QDir().mkpath(documents()));
    }
    QString installed() const { return FRoot.filePath(QStringLiteral("install")); }
    QString documents() const { return FRoot.filePath(QStringLiteral("docs")); }
    QString storeFile() const { return FRoot.filePath(QStringLiteral("config/settings.json")); }
    // Ends in a slash, as FSavePath does when ReadRegistry makes up the default.
    QString defaultSave() const { return documents() + QStringLiteral("/Orvell/Orvell Lumidrop/"); }
    // Aggregate order: store file, installation folder, documents folder.
    SettingsPlaces places() const { return {storeFile(), installed(), documents()}; }

    // Writes raw bytes, so a test can seed the store with any content, broken JSON included.
    void store(const QByteArray& json) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(storeFile()).absolutePath()));
        writeFile(storeFile(), json);
    }
    QJsonObject stored() const {
        return QJsonDocument::fromJson(test::readFile(storeFile())).object();
    }
    // The values of the log's entries, in file order.
    QStringList logged() const {
        QStringList values;
        // The log lives in the installation folder, not beside the store.
        for (const auto& section : readIni(TLogClass::LogFilePath(installed())))
            for (const auto& entry : section.entries) values << entry.second;
        return values;
    }

    QTemporaryDir FRoot;
};

TEST_F(SettingsTest, FirstRunUsesDefaultsCreatesKeyAndSaveFolder) {
    // The platform's own places, redirected through the environment.
    test::EnvGuard env;
    env.set("HOME", FRoot.path().toUtf8());
    env.set("XDG_CONFIG_HOME", FRoot.filePath(QStringLiteral("config")).toUtf8());
    // Points the data folder at the test's installation folder, which FInstalledPath is checked
    // against below.
    env.set("LUMIDROP_DATA_DIR", installed().toUtf8());
    // An English desktop: no language file is looked for.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) env.set(name, QByteArray());
    env.set("LANG", "en_US.UTF-8");
    const SettingsPlaces platform = SettingsPlaces::fromPlatform();
    EXPECT_EQ(platform.desktopLanguages, QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(platform.storeFile,
              FRoot.filePath(QStringLiteral("config/orvell-lumidrop/settings.json")));

    // The store does not exist yet, so the first read must create it and fall back to every
    // default.
    RegistrySettings settings(platform);
    settings.ReadRegistry();
    EXPECT_EQ(settings.FLanguage, QStringLiteral("en"));
    EXPECT_EQ(settings.FResolution, 1);
    EXPECT_EQ(settings.FFileFormat, 2);
    EXPECT_EQ(settings.UpdatedDate, QDate(2007, 4, 29));
    // The installation folder gains a trailing slash.
    EXPECT_EQ(settings.FInstalledPath, installed() + QLatin1Char('/'));
    EXPECT_EQ(settings.FSavePath,
              platform.documentsFolder + QStringLiteral("/Orvell/Orvell Lumidrop/"));
    EXPECT_TRUE(platform.documentsFolder.startsWith(FRoot.path()));
    EXPECT_TRUE(QFileInfo(settings.FSavePath).isDir());
    // The store file exists after the first read, before any write.
    EXPECT_TRUE(QFileInfo(platform.storeFile).isFile());
    EXPECT_TRUE(logged().isEmpty());

    settings.WriteRegistry();
    RegistryStore key(platform.storeFile);
    ASSERT_TRUE(key.open(false));
    // The language followed the desktop, so none is stored as the user's own.
    EXPECT_EQ(key.readString(QStringLiteral("LA")), QString());
    EXPECT_EQ(key.readString(QStringLiteral("SP")), settings.FSavePath);
    // The date is stored as text in the user's short format, so it is compared through
    // FormatShortDate.
    EXPECT_EQ(key.readString(QStringLiteral("UD")), FormatShortDate(QDate(2007, 4, 29)));
    EXPECT_EQ(key.readInteger(QStringLiteral("RS")), 1);
    EXPECT_EQ(key.readInteger(QStringLiteral("FF")), 2);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(SettingsTest, ValuesSurviveWriteAndRead) {
    const QString out = FRoot.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    store("{}");
    RegistrySettings written(places());
    written.FLanguage = QStringLiteral("de");
    written.FSavePath = out + QLatin1Char('/');  // an existing folder is kept as stored
    written.UpdatedDate = QDate(2031, 12, 1);
    written.FResolution = 7;  // out of range: kept as read
    written.FFileFormat = 1;
    written.WriteRegistry();

    RegistrySettings read(places());
    read.ReadRegistry();
    EXPECT_EQ(read.FLanguage, QStringLiteral("de"));
    EXPECT_EQ(read.FSavePath, out + QLatin1Char('/'));
    EXPECT_EQ(read.UpdatedDate, QDate(2031, 12, 1));
    EXPECT_EQ(read.FResolution, 7);
    EXPECT_EQ(read.FFileFormat, 1);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(SettingsTest, WrongTypedValueStopsReadingWithOneLogEntry) {
    const QString out = FRoot.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Keys are read in the order LA, SP, RS, FF; "RS" holds a string, so reading stops there.
    store(QStringLiteral(R"({"LA": "de", "SP": "%1", "RS": "3", "FF": 1})").arg(out).toUtf8());

    RegistrySettings settings(places());
    settings.ReadRegistry();
    EXPECT_EQ(settings.FLanguage, QStringLiteral("de"));
    // Read before the failure, so kept as stored: no trailing slash is added.
    EXPECT_EQ(settings.FSavePath, out);
    // RS and FF keep their initial 0 even though FF is valid, and no defaults are applied after
    // the failure.
    EXPECT_EQ(settings.FResolution, 0);
    EXPECT_EQ(settings.FFileFormat, 0);
    EXPECT_EQ(logged(), QStringList{QStringLiteral("ReadRegistry:Invalid data type for 'RS'")});
}

TEST_F(SettingsTest, WrongTypedLanguageLeavesEverythingInitialButTheInstallationFolder) {
    // "LA" is read first, so its wrong type leaves every other field initial, and the default save
    // folder is not made; only the installation folder is still set.
    store(R"({"LA": 5, "RS": 2})");
    RegistrySettings settings(places());
    settings.ReadRegistry();
    EXPECT_TRUE(settings.FLanguage.isEmpty());
    EXPECT_TRUE(settings.FSavePath.isEmpty());
    EXPECT_FALSE(settings.UpdatedDate.isValid());
    EXPECT_EQ(settings.FResolution, 0);
    EXPECT_EQ(settings.FInstalledPath, installed() + QLatin1Char('/'));
    EXPECT_FALSE(QFileInfo::exists(defaultSave()));
    EXPECT_EQ(logged(), QStringList{QStringLiteral("ReadRegistry:Invalid data type for 'LA'")});
}

TEST_F(SettingsTest, EmptyLanguageWithoutADesktopLanguageReadsAsEnglish) {
    // No desktop languages are given, so the empty "LA" falls back to English, and the date that
    // cannot be parsed falls back to the default one.
    store(R"({"LA": "", "UD": "not a date"})");
    RegistrySettings settings(places());
    settings.ReadRegistry();
    EXPECT_EQ(settings.FLanguage, QStringLiteral("en"));
    EXPECT_EQ(settings.UpdatedDate, QDate(2007, 4, 29));
    settings.WriteRegistry();
    // The fallback is not the user's own, so "LA" is written back empty.
    EXPECT_EQ(stored().value(QStringLiteral("LA")).toString(), QString());
}

// Without a language of the user's own the desktop's is taken when a file exists for it; the
// user's own always wins and is written back, the desktop's never is.
TEST_F(SettingsTest, LanguageIsTheUsersElseTheDesktopsWithAFileElseEnglish) {
    const QString texts = FRoot.filePath(QStringLiteral("texts"));
    ASSERT_TRUE(QDir().mkpath(texts));
    // Language files sit in a second folder, and "fr.lng" sits in the installation folder, so both
    // places are searched.
    for (const char* file : {"en.lng", "de.lng", "pt-BR.lng"})
        writeFile(texts + QLatin1Char('/') + QLatin1String(file), "x\n");
    // A translation the user dropped into the data folder counts as well.
    writeFile(installed() + QStringLiteral("/fr.lng"), "x\n");
    // Traces: "de-AT" has no file but "de" does, so de; "pt-PT" finds pt-BR before "de" is tried;
    // nl has no file but "fr-BE" finds fr; nl alone gives en; a stored "it" wins with no file for
    // it and is written back.
    const struct {
        const char* stored;  // the JSON of the store
        QStringList desktop;
        const char* language;
        const char* written;
    } cases[] = {
        {"{}", {"de-AT"}, "de", ""},
        {R"({"LA": ""})", {"pt-PT", "de"}, "pt-BR", ""},
        {"{}", {"nl-NL", "fr-BE"}, "fr", ""},
        {"{}", {"nl-NL"}, "en", ""},
        {"{}", {}, "en", ""},
        {R"({"LA": "it"})", {"de-DE"}, "it", "it"},
        {R"({"LA": "en"})", {"de-DE"}, "en", "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " " + c.desktop.join(QLatin1Char(',')).toStdString());
        store(c.stored);
        SettingsPlaces withDesktop = places();
        // Both folders are searched, the installation folder first.
        withDesktop.languageFolders = {installed(), texts};
        withDesktop.desktopLanguages = c.desktop;
        RegistrySettings settings(withDesktop);
        settings.ReadRegistry();
        EXPECT_EQ(settings.FLanguage, QString::fromLatin1(c.language));
        settings.WriteRegistry();
        EXPECT_EQ(stored().value(QStringLiteral("LA")).toString(), QString::fromLatin1(c.written));
    }
    // A language given after reading is the user's own, and is kept.
    store("{}");
    SettingsPlaces withDesktop = places();
    withDesktop.languageFolders = {texts};
    withDesktop.desktopLanguages = {QStringLiteral("de")};
    RegistrySettings chosen(withDesktop);
    chosen.ReadRegistry();
    // A language set after reading counts as the user's own, so it is stored.
    chosen.FLanguage = QStringLiteral("pt-BR");
    chosen.WriteRegistry();
    EXPECT_EQ(stored().value(QStringLiteral("LA")).toString(), QStringLiteral("pt-BR"));
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(SettingsTest, MissingStoredFolderIsReplacedByTheCreatedDefault) {
    const QString gone = FRoot.filePath(QStringLiteral("gone/deeper"));
    // A missing absolute folder, an empty path and a relative path are each rejected in favour of
    // the default.
    for (const QString& sp : {gone, QString(), QStringLiteral("relative/out")}) {
        SCOPED_TRACE(sp.toStdString());
        // Removing the documents folder each time shows that the default folder is created, not
        // just found.
        QDir(documents()).removeRecursively();
        store(QJsonDocument(QJsonObject{{QStringLiteral("SP"), sp}}).toJson());
        RegistrySettings settings(places());
        settings.ReadRegistry();
        EXPECT_EQ(settings.FSavePath, defaultSave());
        EXPECT_TRUE(QFileInfo(defaultSave()).isDir());
        // The rejected stored folder is not created.
        EXPECT_FALSE(QFileInfo::exists(gone));
    }
}

TEST_F(SettingsTest, UnknownDocumentsFolderKeepsTheStoredPath) {
    const QString gone = FRoot.filePath(QStringLiteral("gone/deeper"));
    store(QJsonDocument(QJsonObject{{QStringLiteral("SP"), gone}}).toJson());
    // With no documents folder there is no default, so the stored path is kept and, as checked
    // below, created.
    RegistrySettings stored(SettingsPlaces{storeFile(), installed(), QString()});
    stored.ReadRegistry();
    EXPECT_EQ(stored.FSavePath, gone);
    EXPECT_TRUE(QFileInfo(gone).isDir());

    store("{}");
    RegistrySettings absent(SettingsPlaces{storeFile(), installed(), QString()});
    absent.ReadRegistry();
    // Nothing stored and no default gives an empty save path, but the other defaults still apply.
    EXPECT_TRUE(absent.FSavePath.isEmpty());
    EXPECT_EQ(absent.FResolution, 1);
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(SettingsTest, CorruptStoreIsTreatedAsAbsentAndLogged) {
    // Truncated JSON: read as if no store existed, with one log entry and the file kept aside.
    store("{\"LA\": \"de\", \"RS\": ");
    RegistrySettings settings(places());
    settings.ReadRegistry();
    EXPECT_EQ(settings.FLanguage, QStringLiteral("en"));
    EXPECT_EQ(settings.FResolution, 1);
    EXPECT_EQ(settings.FFileFormat, 2);
    EXPECT_EQ(settings.FSavePath, defaultSave());
    const QStringList log = logged();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("ReadRegistry:"))) << log[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(storeFile() + QStringLiteral(".corrupt")));

    // The new key is a sound one, so closing saves the choices again.
    settings.FResolution = 3;
    // The store that replaced the corrupt file is open, so this write succeeds without a new read.
    settings.WriteRegistry();
    EXPECT_EQ(stored().value(QStringLiteral("RS")).toInt(), 3);
}

TEST_F(SettingsTest, WritingWithoutAKeyLogsAndCreatesNothing) {
    // No ReadRegistry came first, so no store is open: writing logs once and creates no file.
    RegistrySettings settings(places());
    settings.FLanguage = QStringLiteral("en");
    settings.WriteRegistry();
    EXPECT_FALSE(QFileInfo::exists(storeFile()));
    const QStringList log = logged();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith(QStringLiteral("WriteRegistry:"))) << log[0].toStdString();
}

TEST(ShortDate, RoundTripsThroughTheUsersFormat) {
    for (const QDate& date : {QDate(2007, 4, 29), QDate(1999, 1, 31), QDate(2040, 10, 2)}) {
        // Round-trips dates whose day and month differ, so a swapped field order would fail.
        EXPECT_EQ(ParseShortDate(FormatShortDate(date)), date)
            << FormatShortDate(date).toStdString();
    }
    // Text that cannot be parsed, and empty text, give an invalid date instead of a default one.
    EXPECT_FALSE(ParseShortDate(QStringLiteral("29th of April")).isValid());
    EXPECT_FALSE(ParseShortDate(QString()).isValid());
}

}  // namespace
}  // namespace lumidrop
