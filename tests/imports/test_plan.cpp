/*
 * Checks OutputPlan, which turns each PlanItem into a path relative to the chosen output folder
 * from the naming and folder options, the capture time in local time, the album and the device
 * name. relativePaths numbers names that clash so that the result does not depend on the order of
 * the input. outputPathInside joins a relative path onto the folder and returns an empty string
 * for anything that would leave it, and companionRelativePath places a Live Photo's video.
 * LocalZone pins the time zone so the dated names are predictable.
 */
#include "imports/OutputPlan.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QTimeZone>

#include "browser/QtPrinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <random>

using namespace lumidrop;

namespace {

// Local time is the capture time's time zone of choice; the tests fix it.
class LocalZone {
public:
    // Saves both the old value and whether TZ was set at all, so an unset variable is restored as
    // unset rather than as an empty zone for later tests.
    explicit LocalZone(const char* zone)
        : old_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ")) {
        // tzset makes the C library read TZ again; without it the local time used for names could
        // stay in the previous zone.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalZone() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray old_;
    bool had_;
};

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

PlanItem file(const QString& path, std::optional<QDateTime> captured = std::nullopt,
              const QString& album = {}) {
    PlanItem item;
    item.devicePath = path;
    item.captured = captured;
    item.album = album;
    return item;
}

// The fourth option is left at its default.
ImportOptions options(OutputNames names, OutputFolders folders, bool convert = false) {
    return {names, folders, convert};
}

TEST(OutputPlan, NamesAndFoldersForEachChoice) {
    const LocalZone paris("Europe/Paris");  // UTC+2 in July, UTC+1 in January
    // 10:30:05 UTC plus two hours in Paris gives the name 2026-07-04 12.30.05.
    const auto july = utc(2026, 7, 4, 10, 30, 5);
    // 23:30 UTC plus one hour is 00:30 on 1 January 2026, so both the year-month folder and the
    // name move to the new year.
    const auto newYear = utc(2025, 12, 31, 23, 30, 0);  // already 2026 in Paris
    PlanItem camera;
    camera.origin = PlanItem::Origin::CameraFolder;
    camera.devicePath = "DCIM/100APPLE/IMG_0001";
    camera.captured = july;
    PlanItem library;
    library.origin = PlanItem::Origin::LibraryPicture;
    library.gridIndex = 7;
    library.captured = july;
    PlanItem libraryJpeg = library;
    libraryJpeg.extension = ".jpg";

    const auto phone = OutputNames::AsOnPhone;
    const auto date = OutputNames::DateTime;
    const struct {
        PlanItem item;
        ImportOptions options;
        QString path;
    } cases[] = {
        {file("DCIM/100APPLE/IMG_0001.HEIC", july), options(phone, OutputFolders::None),
         "IMG_0001.HEIC"},
        {file("DCIM/100APPLE/IMG_0001.HEIC", july), options(date, OutputFolders::None),
         "2026-07-04 12.30.05.HEIC"},
        {file("DCIM/100APPLE/IMG_0001.HEIC", july), options(date, OutputFolders::Year),
         "2026/2026-07-04 12.30.05.HEIC"},
        {file("DCIM/100APPLE/IMG_0001.HEIC", july), options(phone, OutputFolders::YearMonth),
         "2026-07/IMG_0001.HEIC"},
        {file("DCIM/100APPLE/IMG_0009.MOV", newYear), options(date, OutputFolders::YearMonth),
         "2026-01/2026-01-01 00.30.00.MOV"},
        {file("DCIM/100APPLE/IMG_0001.HEIC", july, "Holidays"),
         options(phone, OutputFolders::Album), "Holidays/IMG_0001.HEIC"},
        // Without a capture time: the phone's name, in the chosen folder itself.
        {file("DCIM/100APPLE/IMG_0002.PNG"), options(date, OutputFolders::Year), "IMG_0002.PNG"},
        // Without an album: no album folder.
        {file("DCIM/100APPLE/IMG_0002.PNG", july), options(phone, OutputFolders::Album),
         "IMG_0002.PNG"},
        // HEIC to JPEG changes the extension of HEIC and HEIF originals only.
        {file("DCIM/100APPLE/IMG_0001.HEIC", july), options(date, OutputFolders::None, true),
         "2026-07-04 12.30.05.JPG"},
        {file("DCIM/100APPLE/img_0001.heif"), options(phone, OutputFolders::None, true),
         "img_0001.jpg"},
        {file("DCIM/100APPLE/IMG_0003.MOV"), options(phone, OutputFolders::None, true),
         "IMG_0003.MOV"},
        // The oldest phones' camera-folder tiles keep their older name unless dates are chosen.
        {camera, options(phone, OutputFolders::None), "100APPLEIMG_0001.JPG"},
        {camera, options(date, OutputFolders::Year), "2026/2026-07-04 12.30.05.JPG"},
        // Library pictures keep their tile number; the writer adds its extension when not given.
        {library, options(phone, OutputFolders::None), "7"},
        {library, options(date, OutputFolders::None), "2026-07-04 12.30.05"},
        {libraryJpeg, options(phone, OutputFolders::Year), "2026/7.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(OutputPlan(c.options).relativePath(c.item), c.path);
    }
}

TEST(OutputPlan, PhotosOfTheSameSecondAreNumberedTheSameWayWhateverTheOrder) {
    const LocalZone zone("UTC");
    // The three HEIC photos of 12:30:05 clash whatever the case of their extension: IMG_0011 and
    // IMG_0012 share a millisecond and IMG_0010 comes later in that second. IMG_0013 stays alone
    // because .JPG makes it another name.
    const QList<PlanItem> items = {
        file("DCIM/100APPLE/IMG_0010.HEIC", utc(2026, 7, 4, 12, 30, 5, 900)),
        file("DCIM/100APPLE/IMG_0011.HEIC", utc(2026, 7, 4, 12, 30, 5, 100)),
        file("DCIM/101APPLE/IMG_0012.heic", utc(2026, 7, 4, 12, 30, 5, 100)),  // case ignored
        file("DCIM/100APPLE/IMG_0013.JPG", utc(2026, 7, 4, 12, 30, 5, 500)),   // another extension
        file("DCIM/100APPLE/IMG_0014.HEIC", utc(2026, 7, 4, 12, 30, 6)),
        // Two camera folders with the same file name, named as on the phone.
        file("DCIM/100APPLE/IMG_0001.JPG"),
        file("DCIM/101APPLE/IMG_0001.JPG"),
    };
    // The earliest capture takes the bare name, the tie at .100 puts IMG_0011 before IMG_0012, and
    // the photo at .900 gets (2); each keeps its own extension's case.
    const QStringList expected = {
        "2026-07-04 12.30.05 (2).HEIC",
        "2026-07-04 12.30.05.HEIC",
        "2026-07-04 12.30.05 (1).heic",
        "2026-07-04 12.30.05.JPG",
        "2026-07-04 12.30.06.HEIC",
        "IMG_0001.JPG",
        "IMG_0001 (1).JPG",
    };
    const OutputPlan plan(options(OutputNames::DateTime, OutputFolders::None));
    EXPECT_EQ(plan.relativePaths(items), expected);

    // The same photos chosen in other orders get the same names.
    std::mt19937 random(7);
    std::vector<int> order(items.size());
    std::iota(order.begin(), order.end(), 0);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        QList<PlanItem> shuffled;
        for (int i : order) shuffled << items[i];
        const QStringList paths = plan.relativePaths(shuffled);
        // shuffled[k] is items[order[k]], so its path must be the expected path of that same
        // photo.
        for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(paths[k], expected[order[k]]);
    }

    // Different folders do not meet; a name that looks numbered is not taken twice.
    const OutputPlan byYear(options(OutputNames::AsOnPhone, OutputFolders::Year));
    // The same file name in two year folders needs no number.
    EXPECT_EQ(byYear.relativePaths({file("DCIM/100APPLE/IMG_0001.JPG", utc(2025, 1, 1, 12, 0, 0)),
                                    file("DCIM/101APPLE/IMG_0001.JPG", utc(2026, 1, 1, 12, 0, 0))}),
              QStringList({"2025/IMG_0001.JPG", "2026/IMG_0001.JPG"}));
    // The phone's own "IMG (1).JPG" already holds that name, so the second IMG.JPG skips to (2)
    // rather than reusing (1).
    EXPECT_EQ(OutputPlan({}).relativePaths({file("DCIM/100APPLE/IMG (1).JPG"),
                                            file("DCIM/101APPLE/IMG.JPG"),
                                            file("DCIM/102APPLE/IMG.JPG")}),
              QStringList({"IMG (1).JPG", "IMG.JPG", "IMG (2).JPG"}));
}

TEST(OutputPlan, AHundredThousandPhotosOfOneSecondAreNumberedInOnePass) {
    // A burst, or a phone whose clock was wrong: every photo has the same date name. Numbering
    // each by trying every number before it took minutes for 20,000 (and this test past any
    // time limit); each name keeps its next number instead.
    const LocalZone zone("UTC");
    constexpr int kPhotos = 100'000;
    QList<PlanItem> items;
    items.reserve(kPhotos + 1);
    // Folder and number come from i; for example, i = 1234 gives DCIM/101APPLE/IMG_0234.HEIC, so
    // every device path differs while all share one capture second.
    for (int i = 0; i < kPhotos; ++i)
        items << file(QStringLiteral("DCIM/%1APPLE/IMG_%2.HEIC")
                          .arg(100 + i / 1000)
                          .arg(i % 1000, 4, 10, QLatin1Char('0')),
                      utc(2026, 7, 4, 12, 30, 5));
    // A phone name that looks like a number handed out later is still never given twice.
    items << file("DCIM/999APPLE/2026-07-04 12.30.05 (7).HEIC");
    const QStringList paths =
        OutputPlan(options(OutputNames::DateTime, OutputFolders::None)).relativePaths(items);
    ASSERT_EQ(paths.size(), kPhotos + 1);
    // The first photo keeps the bare date name and the next gets (1); the last dated photo is
    // expected at (99999).
    EXPECT_EQ(paths[0], "2026-07-04 12.30.05.HEIC");
    EXPECT_EQ(paths[1], "2026-07-04 12.30.05 (1).HEIC");
    EXPECT_EQ(paths[kPhotos - 1], QStringLiteral("2026-07-04 12.30.05 (%1).HEIC").arg(kPhotos - 1));
    // The set is as large as the list only if no path was handed out twice.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), paths.size());
}

TEST(OutputPlan, NoNameOrAlbumTitleLeadsOutOfTheChosenFolder) {
    const LocalZone zone("UTC");
    const auto t = utc(2026, 7, 4, 12, 30, 5);
    // é takes two bytes in UTF-8, so this name is 600 bytes plus its extension, past the 200-byte
    // limit checked below.
    const QString longName = QString(300, QChar(u'é')) + ".HEIC";
    const struct {
        QString devicePath;
        QString album;
    } hostile[] = {
        {"DCIM/100APPLE/../../../etc/passwd", "../.."},
        {"DCIM/100APPLE/..", ".."},
        {"DCIM/100APPLE/.", "."},
        {"DCIM/100APPLE/", "/"},
        {"", "a/b\\c"},
        {"DCIM/100APPLE/.hidden.JPG", ".config"},
        {QString("DCIM/100APPLE/IMG") + QChar(u'\0') + "x.JPG", QString("A") + QChar(u'\n') + "B"},
        {"DCIM/100APPLE/" + longName, QString(300, QChar(u'x'))},
        {"DCIM/100APPLE/IMG_0001.JPG  ", " . "},
    };
    const QString folder = "/home/u/Pictures";
    for (const auto& h : hostile) {
        SCOPED_TRACE(h.devicePath.toStdString() + " / " + h.album.toStdString());
        for (const OutputNames names : {OutputNames::AsOnPhone, OutputNames::DateTime}) {
            // Album folders are chosen so that both the album title and the file name reach the
            // path.
            const QString relative = OutputPlan(options(names, OutputFolders::Album))
                                         .relativePath(file(h.devicePath, t, h.album));
            const QString full = outputPathInside(folder, relative);
            // An empty result would mean outputPathInside refused the path; every hostile input
            // must still yield a usable one.
            ASSERT_FALSE(full.isEmpty()) << relative.toStdString();
            // cleanPath leaving the path unchanged shows it holds no ".", ".." or doubled slash.
            EXPECT_EQ(QDir::cleanPath(full), full);
            EXPECT_TRUE(full.startsWith(folder + "/"));
            // At most one slash: the album folder and the file name, nothing deeper.
            EXPECT_LE(relative.count('/'), 1);
            for (const QString& part : relative.split('/')) {
                // No part may start with a dot, so no hidden file or folder and no "." or ".."
                // part.
                EXPECT_FALSE(part.startsWith('.')) << part.toStdString();
                EXPECT_LE(part.toUtf8().size(), 200);
                // Control characters such as the NUL and newline in the inputs must not survive.
                for (QChar c : part) EXPECT_GE(c.unicode(), 0x20);
            }
        }
    }
    // Shortening a long name keeps its extension.
    EXPECT_TRUE(OutputPlan({}).relativePath(file("DCIM/100APPLE/" + longName)).endsWith(".HEIC"));
    // Each of these would leave the folder or hold an empty part, so the answer is an empty
    // string.
    EXPECT_EQ(outputPathInside(folder, "../x"), QString());
    EXPECT_EQ(outputPathInside(folder, "a//x"), QString());
    EXPECT_EQ(outputPathInside(folder, ""), QString());
    // A trailing slash on the folder does not give a doubled slash.
    EXPECT_EQ(outputPathInside(folder + "/", "2026/x.JPG"), folder + "/2026/x.JPG");
}

// The video takes the photo's output path, folder and number included, and keeps only its own
// extension with its case, as .mov shows.
TEST(OutputPlan, ALivePhotosVideoGoesBesideItsPhoto) {
    EXPECT_EQ(
        companionRelativePath("2026/2026-07-04 12.30.05 (1).HEIC", "DCIM/100APPLE/IMG_0001.MOV"),
        "2026/2026-07-04 12.30.05 (1).MOV");
    EXPECT_EQ(companionRelativePath("IMG_0001.JPG", "DCIM/100APPLE/IMG_0001.mov"), "IMG_0001.mov");
}

}  // namespace
