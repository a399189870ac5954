/*
 * Checks that ImportSettings keeps the import choices in a JSON settings file that other keys
 * share. A missing file reads as the default ImportOptions, and a write replaces only its own
 * keys. Each bad value falls back to its own default while read reports why. A write that cannot
 * reach its file returns false with a reason.
 */
#include "common/TestFiles.h"
#include "imports/ImportOptions.h"
#include "platform/RegistryStore.h"

#include <QTemporaryDir>

#include "browser/QtPrinters.h"

#include <gtest/gtest.h>

using namespace lumidrop;

namespace {

TEST(ImportSettings, ChoicesAreKeptBesideTheOtherSettings) {
    QTemporaryDir dir;
    const QString file = dir.filePath("orvell-lumidrop/settings.json");
    EXPECT_EQ(ImportSettings::read(file), ImportOptions());  // no file yet: the defaults

    {
        // The store ends with this block, before ImportSettings writes the same file.
        RegistryStore store(file);
        ASSERT_TRUE(store.open(true));
        store.writeString("SP", "/home/u/Pictures");
        store.writeInteger("RS", 2);
    }
    // Writing true and then false shows that each write replaces the stored flag rather than
    // keeping the first one.
    for (const bool keepLocation : {true, false}) {
        const ImportOptions chosen{OutputNames::DateTime, OutputFolders::YearMonth, true,
                                   keepLocation};
        ASSERT_TRUE(ImportSettings::write(file, chosen));
        EXPECT_EQ(ImportSettings::read(file), chosen);
    }
    RegistryStore store(file);
    ASSERT_TRUE(store.open(false));
    EXPECT_EQ(store.readString("SP"), "/home/u/Pictures");
    EXPECT_EQ(store.readInteger("RS"), 2);
    // YearMonth is stored as the integer 2, beside the keys the store wrote.
    EXPECT_EQ(store.readInteger("ImportFolders"), 2);
}

TEST(ImportSettings, AValueOutOfRangeOrOfTheWrongTypeTakesItsDefault) {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.json");
    const struct {
        QByteArray json;
        ImportOptions expected;
    } cases[] = {
        {R"({"ImportNames": 1, "ImportFolders": 9, "ConvertHeicToJpeg": 1})",
         {OutputNames::DateTime, OutputFolders::None, true}},
        {R"({"ImportNames": "1", "ImportFolders": 3, "ConvertHeicToJpeg": 2})",
         {OutputNames::AsOnPhone, OutputFolders::Album, false}},
        {R"({"ImportNames": -1, "ImportFolders": 1.5})", {}},
        {R"(not json)", {}},
    };
    // Each case must still give options and a non-empty problem; a bad field such as 9 or the
    // string "1" falls back alone while a valid neighbour such as ImportFolders 3 is kept.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        test::writeFile(file, c.json);
        QString problem;
        EXPECT_EQ(ImportSettings::read(file, &problem), c.expected);
        EXPECT_FALSE(problem.isEmpty());
    }
    // A file that cannot be written: false and why.
    QString problem;
    // A folder cannot be created under /proc, so this write has to fail.
    EXPECT_FALSE(ImportSettings::write("/proc/orvell-lumidrop/settings.json", {}, &problem));
    EXPECT_FALSE(problem.isEmpty());
}

}  // namespace
