/*
 * Tests LanguageTable, which loads a .lng file as one text per line, the zero-based line index
 * being the text id, and answers GetLangText with that line, or with the English default carried
 * by the TextId or passed in when the line is missing or empty. The tests cover how a file's bytes
 * are decoded, how short, empty, missing and unreadable files fall back, that the shipped en.lng
 * repeats every default and keeps status texts short, and that LanguageFilePath refuses a code
 * that would name a path outside the given folder.
 */
#include "ShellTestSupport.h"

#include "shell/LanguageText.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

using test::writeFile;

// Five lines, ids 0 to 4; id 2 is left empty, and the line kTextWaitingForIPhone reads holds
// umlauts and CJK characters, so a wrong decoding cannot pass unnoticed.
const QStringList kGermanLines = {
    QStringLiteral("Datei"),
    QStringLiteral("Kopieren"),
    QString(),
    QStringLiteral("Warte auf iPhone \u00e4\u00f6\u00fc \u65e5\u672c"),
    QStringLiteral("Stopp"),
};

// The text is encoded without a byte-order mark; each case adds its own mark, so the same encoding
// can be tried with one or, for the locale case, without.
QByteArray encode(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Pairs a byte-order mark with the encoding it announces; the locale case has no mark, so the
// loader must fall back to the locale's encoding.
struct EncodingCase {
    const char* name;
    QByteArray bom;
    QStringConverter::Encoding encoding;
};

// Four encodings times three line ends give twelve files, each written over the same de.lng and
// loaded into a fresh table; all twelve must yield the same five lines, a lone "\r" included as a
// break.
TEST(LanguageTable, EveryEncodingAndLineEndGivesTheSameTexts) {
    const EncodingCase encodings[] = {
        {"UTF-8 with BOM", QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8},
        {"UTF-16LE", QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
        {"UTF-16BE", QByteArray("\xFE\xFF"), QStringConverter::Utf16BE},
        {"locale encoding", QByteArray(), QStringConverter::System},
    };
    const char* lineEnds[] = {"\r\n", "\n", "\r"};

    QTemporaryDir dir;
    for (const EncodingCase& c : encodings) {
        for (const char* end : lineEnds) {
            // Percent-encoding shows "\r\n" as "%0D%0A", so the trace prints the line end instead
            // of breaking the output.
            SCOPED_TRACE(std::string(c.name) + " with line end " +
                         QByteArray(end).toPercentEncoding().toStdString());
            // The text also ends with a line break, and lineCount must still be five: a final
            // break adds no empty sixth line.
            const QString text = kGermanLines.join(QLatin1String(end)) + QLatin1String(end);
            const QString path = dir.filePath(QStringLiteral("de.lng"));
            writeFile(path, c.bom + encode(text, c.encoding));

            LanguageTable table;
            ASSERT_TRUE(table.LoadLanguageFile(path));
            EXPECT_EQ(table.lineCount(), kGermanLines.size());
            EXPECT_EQ(table.GetLangText(kTextFile), QStringLiteral("Datei"));
            EXPECT_EQ(table.GetLangText(kTextCopy), QStringLiteral("Kopieren"));
            EXPECT_EQ(table.GetLangText(kTextWaitingForIPhone), kGermanLines[3]);
            EXPECT_EQ(table.GetLangText(kTextStop), QStringLiteral("Stopp"));
            // Past the end: the English default.
            EXPECT_EQ(table.GetLangText(kTextSelectAll), QStringLiteral("Select All"));
        }
    }
}

TEST(LanguageTable, EmptyLinesShortFilesAndMissingFilesFallBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("xx.lng"));
    // Three lines: id 3 is not there; id 2 is empty; a last line without a break still counts.
    writeFile(path, "Datei\r\n\r\nZwei");
    LanguageTable table;
    ASSERT_TRUE(table.LoadLanguageFile(path));
    EXPECT_EQ(table.lineCount(), 3);
    // The file has only three lines, so the id this text reads is past the end and the TextId's
    // own default comes back.
    EXPECT_EQ(table.GetLangText(kTextWaitingForIPhone), QStringLiteral("Waiting For iPhone"));
    EXPECT_EQ(table.GetLangText(1, QStringLiteral("Copy")), QStringLiteral("Copy"));
    EXPECT_EQ(table.GetLangText(2, QStringLiteral("d")), QStringLiteral("Zwei"));
    // A negative id reads no line and falls back to the default passed with it.
    EXPECT_EQ(table.GetLangText(-1, QStringLiteral("neg")), QStringLiteral("neg"));

    // A file that does not exist leaves the table empty, so every id gives its default.
    LanguageTable none;
    EXPECT_FALSE(none.LoadLanguageFile(dir.filePath(QStringLiteral("missing.lng"))));
    EXPECT_EQ(none.GetLangText(kTextFile), QStringLiteral("File"));

    // A path that exists but cannot be read as a file: empty table, all defaults.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dir.lng")));
    LanguageTable unreadable;
    EXPECT_FALSE(unreadable.LoadLanguageFile(dir.filePath(QStringLiteral("dir.lng"))));
    EXPECT_EQ(unreadable.lineCount(), 0);
}

TEST(LanguageTable, ShippedEnglishFileGivesEveryDefault) {
    // LUMIDROP_BIN_DIR, when set, takes the place of the compiled-in LUMIDROP_TEST_BIN_DIR, so the
    // test can look at en.lng in another folder.
    QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(LUMIDROP_TEST_BIN_DIR);
    const QString path =
        LanguageTable::LanguageFilePath(bin + QLatin1Char('/'), QStringLiteral("en"));
    // The folder is passed already ending in '/', and the code only gets ".lng" appended.
    EXPECT_EQ(path, bin + QStringLiteral("/en.lng"));
    LanguageTable table;
    ASSERT_TRUE(table.LoadLanguageFile(path));
    const TextId all[] = {
        kTextFile,
        kTextCopy,
        kTextWaitingForIPhone,
        kTextStop,
        kTextSelectAll,
        kTextInvertSelect,
        kTextClearSelect,
        kTextSelectAlbums,
        kTextCheckUpdate,
        kTextHelp,
        kTextOk,
        kTextClose,
        kTextPhotoLibrary,
        kTextCameraRoll,
        kTextBackupResolution,
        kTextBackupFormat,
        kTextRemindMeLater,
        kTextClickCameraRoll,
        kTextNoImageInCamera,
        kTextWaitingFor,
        kTextNoImageInLibrary,
        kTextReadingPhotos,
        kTextPhotosInAlbum,
        kTextPhotosInCamera,
        kTextPhotosInIPhone,
        kTextCopying,
        kTextOf,
        kTextFilesDot,
        kTextFiles,
        kTextConnectedReading,
        kTextConnectionLost,
        kTextConnectionLostBox,
        kTextCopyFinished,
        kTextCopyTerminated,
        kTextCopyFinishedOpenDir,
        kTextOpenDirectory,
        kTextNoPhotoSelected,
    };
    // Each TextId carries its id and its default; the shipped line must equal the default exactly,
    // so changing one without the other fails here.
    for (const TextId& text : all) {
        SCOPED_TRACE(text.id);
        EXPECT_EQ(table.GetLangText(text), text.def.toString());
    }
}

// The phone connection's texts: the shipped file gives each default, and a status line text
// (a phone's name aside) fits the status line's 46 characters.
TEST(LanguageTable, ShippedEnglishFileGivesTheConnectionTexts) {
    QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(LUMIDROP_TEST_BIN_DIR);
    LanguageTable table;
    ASSERT_TRUE(table.LoadLanguageFile(bin + QStringLiteral("/en.lng")));
    const TextId statusTexts[] = {
        kTextPhoneConnectedReading,
        kTextConnectCable,
        kTextPhoneWaiting,
        kTextUnlockPhone,
        kTextTapTrust,
        kTextTrustDenied,
        kTextPairingInvalid,
        kTextMediaRefused,
        kTextServiceNotRunning,
        kTextPhoneStuck,
        kTextNotAuthorized,

        kTextChoosePhone,
    };
    // Notices, buttons and the chooser's texts only have to match their defaults; they have no
    // length limit.
    const TextId otherTexts[] = {
        kTextServiceNotRunningNotice,
        kTextLockedNotice,
        kTextTrustPendingNotice,
        kTextTrustDeniedNotice,
        kTextPairingInvalidNotice,
        kTextMediaRefusedNotice,
        kTextStuckNotice,
        kTextNotAuthorizedNotice,
        kTextStartService,
        kTextTryAgain,
        kTextPairAgain,
        kTextChooserTitle,
        kTextChooserText,
        kTextYourPhone,
        kTextUseThisPhone,
    };
    for (const TextId& text : statusTexts) {
        SCOPED_TRACE(text.id);
        EXPECT_EQ(table.GetLangText(text), text.def.toString());
        // "%1" is removed before counting, so only the fixed wording is limited: a default of 50
        // characters with one "%1" counts as 48 and fails.
        EXPECT_LE(text.def.toString().remove(QStringLiteral("%1")).size(), 46);
    }
    for (const TextId& text : otherTexts) {
        SCOPED_TRACE(text.id);
        EXPECT_EQ(table.GetLangText(text), text.def.toString());
    }
}

TEST(LanguageTable, LanguageCodeCannotLeaveTheInstallationFolder) {
    EXPECT_EQ(LanguageTable::LanguageFilePath(QStringLiteral("/opt/x/"), QStringLiteral("pt-BR")),
              QStringLiteral("/opt/x/pt-BR.lng"));
    // Each code here holds a separator, is empty or a dot, or ends in a line break, and must give
    // an empty path rather than one the table could open.
    for (const char* bad : {"../../etc/passwd", "a/b", "", ".", "en.lng\n", "en\n"})
        EXPECT_TRUE(
            LanguageTable::LanguageFilePath(QStringLiteral("/opt/x/"), QString::fromUtf8(bad))
                .isEmpty())
            << bad;
}

}  // namespace
}  // namespace lumidrop
