#include "common/ExifTags.h"
#include "common/ReadOnlyFolder.h"
#include "common/SimulatedIphone.h"
#include "common/TestFiles.h"
#include "demo/ExifWriter.h"
#include "demo/HeicWriter.h"
#include "demo/ModernDemo.h"
#include "iPhonecomponent/PhotoDbBuilder.h"

#include "browser/QtPrinters.h"
#include "iPhonecomponent/Rgb565.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <signal.h>
#include <sys/stat.h>

#include <optional>

using namespace lumidrop;
using namespace lumidrop::testing;
using lumidrop::test::exifTagsOf;
using lumidrop::test::readFile;
using lumidrop::test::writeFile;

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The command-line tool. The environment names the program folder when the test runner passes it
// on; the build's own folder is the fallback.
QString toolProgram() {
    QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(LUMIDROP_TEST_BIN_DIR);
    return bin + "/lumidrop";
}

CliRun runTool(const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(toolProgram(), args);
    CliRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

std::uint16_t ramp(int x, int y) {
    return std::uint16_t(((x & 31) << 11) | ((y & 63) << 5) | 9);
}

// A device folder: image 64 has a 640 x 480 picture with horizontal padding 80 and a 160 x 120
// thumbnail; image 65 a full-resolution file; image 66 a picture whose path climbs out.
// Every file below root, relative to it, sorted.
QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The modern demo device's file behind a copy's name.
QByteArray original(const QString& device, const QString& name) {
    QDirIterator it(device + "/DCIM", {name}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? readFile(it.next()) : QByteArray();
}

// The copies of the whole modern demo device under the phone's names.
QStringList modernDemoCopies() {
    return {"IMG_0001.HEIC", "IMG_0002.JPG", "IMG_0003.PNG",  "IMG_0004.HEIC",
            "IMG_0004.MOV",  "IMG_0005.MOV", "IMG_0008.HEIC", "IMG_0009.JPG",
            "IMG_0010.HEIC", "IMG_0011.JPG", "IMG_0014.JPG",  "IMG_0017.MOV"};
}

// The modern demo device's albums as `list --json` gives them: in title order, each with its
// photos in the album's own order.
void expectTheModernDemoAlbums(const QJsonObject& json) {
    QStringList albums;
    for (const QJsonValue& album : json.value("albums").toArray()) {
        if (album.toObject().contains("collection"))
            continue;  // the Photos app's own
        QStringList paths;
        for (const QJsonValue& p : album.toObject().value("assets").toArray())
            paths << p.toString();
        albums << album.toObject().value("title").toString() + ": " + paths.join(" ");
    }
    EXPECT_EQ(albums, (QStringList{"Empty album: ",
                                   "Pets: DCIM/100APPLE/IMG_0002.JPG DCIM/101APPLE/IMG_0009.JPG "
                                   "DCIM/101APPLE/IMG_0007.HEIC",
                                   "Summer 2026: DCIM/101APPLE/IMG_0008.HEIC "
                                   "DCIM/100APPLE/IMG_0001.HEIC DCIM/100APPLE/IMG_0004.HEIC"}));
}

// An import of the whole modern demo device: every visible asset but the iCloud-only one (counted
// apart), byte-identical under the phone's names, the Live Photo's video beside its photo, neither
// the trashed asset nor anything else.
void expectTheModernDemoImported(const CliRun& r, const QString& device, const QString& out) {
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Photos copied: 11 (")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Only in iCloud, not copied: 1.")) << r.out.toStdString();
    ASSERT_EQ(filesBelow(out), modernDemoCopies());
    for (const QString& name : modernDemoCopies()) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = original(device, name);
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(readFile(out + "/" + name), bytes);
    }
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        device = dir.filePath("device");
        PhotoDbBuilder b;
        b.images = {
            {64,
             {{2, 0, 614400, 0, 80, 0, ":Thumbs:F3008_1.ithmb"},
              {2, 38400, 38400, 0, 0, 0, ":Thumbs:F3009_1.ithmb"}}},
            {65, {{2, 0, 11, 0, 0, 1, ":Masters:IMG_0065.JPG"}}},
            {66, {{2, 0, 614400, 0, 0, 0, ":..:..:secret.ithmb"}}},
        };
        b.albums = {{"Photo Library", {64, 65, 66}}, {"Trip \xc3\xa9t\xc3\xa9", {64, 65}}};
        database = b.build();
        writeFile(device + "/Photos/Photo Database", database);
        writeFile(device + "/Photos/Thumbs/F3008_1.ithmb", rgb565Picture(640, 480, ramp));
        writeFile(device + "/Photos/Thumbs/F3009_1.ithmb",
                  QByteArray(38400, '\0') + rgb565Picture(160, 120, ramp));
        writeFile(device + "/Photos/Masters/IMG_0065.JPG", "full-res 11");
        writeFile(dir.filePath("secret.ithmb"), QByteArray(614400, '\x7f'));
    }
    QTemporaryDir dir;
    QString device;
    QByteArray database;
};

}  // namespace

TEST_F(CliTest, PhotodbPrintsAlbumsAndImagesAsJson) {
    const CliRun r = runTool({"photodb", device + "/Photos/Photo Database"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    LeReader reader(database);
    const quint32 first = 132 + 96 + 92;  // file header, image section header, image list header
    const quint32 second = first + reader.u32(first + 8);
    const quint32 third = second + reader.u32(second + 8);
    const QByteArray expected =
        QByteArray(R"({"albums":[{"ids":[64,65,66],"name":"Photo Library"},)"
                   R"({"ids":[64,65],"name":"Trip été"}],"images":[)") +
        QStringLiteral(R"({"id":64,"pos":%1},{"id":65,"pos":%2},{"id":66,"pos":%3}]})")
            .arg(first)
            .arg(second)
            .arg(third)
            .toUtf8() +
        "\n";
    EXPECT_EQ(r.out, expected);
}

TEST_F(CliTest, LocatePrintsTheByteRangeAndPaddings) {
    const QString db = device + "/Photos/Photo Database";
    CliRun r = runTool({"locate", db, "64", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, R"({"ext":"","fullres":false,"hpad":80,"offset":0,)"
                     R"("path":"/Photos/Thumbs/F3008_1.ithmb","size":614400,"vpad":0})"
                     "\n");
    r = runTool({"locate", db, "65", "1"});
    EXPECT_EQ(r.out, R"({"ext":".JPG","fullres":true,"hpad":0,"offset":0,)"
                     R"("path":"/Photos/Masters/IMG_0065.JPG","size":11,"vpad":0})"
                     "\n");
}

TEST_F(CliTest, BadArgumentsExitWithTwoMissingFilesWithOneAndAMessage) {
    const QString db = device + "/Photos/Photo Database";
    struct Case {
        QStringList args;
        int exitCode;  // 2: a bad argument; 1: an input that cannot be used
    };
    const QList<Case> cases = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"photodb"}, 2},
        {{"photodb", dir.filePath("missing")}, 1},
        {{"locate", db, "64", "5"}, 2},
        {{"locate", db, "x", "1"}, 2},
        {{"locate", db, "64", "160x120"}, 2},  // the names are the buttons' own
        {{"locate", db, "65", "4"}, 1},        // no 55 x 55 picture
        {{"thumbnail", dir.filePath("nodevice"), "64", dir.filePath("t.bmp")}, 1},
        {{"slot", device + "/Photos/Thumbs/F3009_1.ithmb", "0", "99", dir.filePath("s.bmp")}, 2},
        {{"slot", device + "/Photos/Thumbs/F3009_1.ithmb", "9", "158", dir.filePath("s.bmp")}, 1},
        {{"export", device, "--album", "7", "--resolution", "1", "--format", "jpg", "--out", "o"},
         1},
        {{"export", device, "--album", "0", "--resolution", "1", "--format", "gif", "--out", "o"},
         2},
        {{"export", device, "--album", "0", "--resolution", "1", "--format", "jpg"}, 2},
        {{"export", device, "--album", "0", "--resolution", "huge", "--format", "jpg", "--out",
          "o"},
         2},
        {{"list"}, 2},
        {{"list", device, "--jsn"}, 2},
        {{"list", dir.filePath("nodevice")}, 1},
        {{"import", device}, 2},
        {{"import", device, "--out"}, 2},
        {{"import", device, "--out", "o", "--names", "exif"}, 2},
        {{"import", device, "--out", "o", "--folders", "day"}, 2},
        {{"import", device, device, "--out", "o"}, 2},
        {{"import", dir.filePath("nodevice"), "--out", dir.filePath("o")}, 1},
        {{"make-demo-device"}, 2},
        {{"camera-roll"}, 2},
        {{"camera-roll", device, "--sizes", "9"}, 2},
    };
    for (const Case& c : cases) {
        const CliRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << c.args.join(' ').toStdString();
        if (c.exitCode == 2) {  // one line saying what is wrong
            EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        }
        EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("s.bmp")));
    EXPECT_FALSE(QFile::exists(dir.filePath("o")));
}

TEST_F(CliTest, EveryCommandAnswersHelpAndTheProgramItsVersion) {
    CliRun r = runTool({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "lumidrop " LUMIDROP_VERSION "\n");
    r = runTool({"--help"});
    ASSERT_EQ(r.exitCode, 0);
    const QStringList commands = {"list", "import", "photodb",     "locate",          "thumbnail",
                                  "slot", "export", "camera-roll", "make-demo-device"};
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        EXPECT_TRUE(r.out.contains("lumidrop " + command.toUtf8() + " "));
        const CliRun help = runTool({command, "--help"});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith("usage: lumidrop " + command.toUtf8()));
        EXPECT_GE(help.out.count('\n'), 2);  // and what it does
        // --help wins over everything else given, even bad arguments.
        EXPECT_EQ(runTool({command, "--bogus", "-h"}).exitCode, 0);
    }
}

TEST_F(CliTest, ResolutionsHaveNamesAsWellAsNumbers) {
    const QString db = device + "/Photos/Photo Database";
    const struct {
        const char* name;
        const char* number;
    } pairs[] = {{"full", "1"}, {"120x160", "2"}, {"FULL", "1"}};
    for (const auto& p : pairs) {
        const CliRun named = runTool({"locate", db, "64", p.name});
        const CliRun numbered = runTool({"locate", db, "64", p.number});
        ASSERT_EQ(named.exitCode, 0) << named.err.toStdString();
        EXPECT_EQ(named.out, numbered.out);
    }
    const QString out = dir.filePath("named");
    const CliRun r = runTool({"export", device, "--album", "1", "--resolution", "full", "--format",
                              "jpg", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(out + "/0.jpg").size(), QSize(480, 480));
}

TEST_F(CliTest, ThumbnailAndSlotWrite24BitBmps) {
    const QString out = dir.filePath("t.bmp");
    CliRun r = runTool({"thumbnail", device, "64", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QImage img(out);
    ASSERT_EQ(img.size(), QSize(160, 120));
    EXPECT_EQ(readFile(out).at(28), 24);
    const Rgb888 want = rgb565ToRgb888(ramp(37, 51));
    EXPECT_EQ(img.pixelColor(37, 51), QColor(want.r, want.g, want.b));

    // Slot 1 of a 158-pixel file starts at byte 50588.
    writeFile(dir.filePath("slots.ithmb"),
              QByteArray(50588, '\0') + rgb565Picture(160, 158, ramp) + QByteArray(28, '\0'));
    r = runTool({"slot", dir.filePath("slots.ithmb"), "1", "158", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    img = QImage(out);
    ASSERT_EQ(img.size(), QSize(158, 158));
    const Rgb888 corner = rgb565ToRgb888(ramp(157, 157));
    EXPECT_EQ(img.pixelColor(157, 157), QColor(corner.r, corner.g, corner.b));
}

TEST_F(CliTest, ExportWritesEachPhotoUnderItsTileAndReportsFailures) {
    const QString out = dir.filePath("out");
    CliRun r = runTool(
        {"export", device, "--album", "1", "--resolution", "1", "--format", "jpg", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 2);  // a line per photo
    EXPECT_EQ(QImage(out + "/0.jpg").size(), QSize(480, 480));
    EXPECT_EQ(readFile(out + "/1.JPG"), "full-res 11");

    // The whole library: image 66's path climbs out of the device folder and is refused.
    r = runTool(
        {"export", device, "--album", "0", "--resolution", "1", "--format", "bmp", "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("[3/3] image 66")) << r.err.toStdString();
    EXPECT_EQ(QImage(out + "/0.bmp").size(), QSize(480, 480));
    EXPECT_FALSE(QFile::exists(out + "/2.bmp"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{"0.bmp", "0.jpg", "1.JPG"}));  // nothing half-written

    // 160 x 120: image 64 has one, image 65 not.
    r = runTool({"export", device, "--album", "1", "--resolution", "2", "--format", "bmp", "--out",
                 dir.filePath("small")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(QImage(dir.filePath("small/0.bmp")).size(), QSize(160, 120));
}

TEST_F(CliTest, AnAlbumEntryWithoutARecordExportsNothingForItAndGoesOn) {
    PhotoDbBuilder b;
    b.images = {{64, {{2, 0, 614400, 0, 80, 0, ":Thumbs:F3008_1.ithmb"}}}};
    b.albums = {{"Gaps", {999, 64}}};
    writeFile(device + "/Photos/Photo Database", b.build());
    const QString out = dir.filePath("gaps");
    const CliRun r = runTool(
        {"export", device, "--album", "0", "--resolution", "1", "--format", "jpg", "--out", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("[1/2] image 999: image 999 is not in the Photo Database"))
        << r.err.toStdString();
    // Not the first record's photo under the missing one's name: only the real photo is written.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"1.jpg"});
}

TEST_F(CliTest, ExportNeverReplacesAnEarlierCopy) {
    const QString out = dir.filePath("again");
    const QStringList args{"export", device,     "--album", "1",     "--resolution",
                           "1",      "--format", "jpg",     "--out", out};
    ASSERT_EQ(runTool(args).exitCode, 0);
    const QByteArray first = readFile(out + "/0.jpg");

    // The same photos again are already there; nothing is written.
    CliRun r = runTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count("(already there)"), 2) << r.err.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"0.jpg", "1.JPG"}));

    // Another picture under the same tile takes the next free name; the first copy stays.
    writeFile(device + "/Photos/Thumbs/F3008_1.ithmb",
              rgb565Picture(640, 480, [](int x, int y) { return ramp(y, x); }));
    r = runTool(args);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(out + "/0.jpg"), first);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"0 (1).jpg", "0.jpg", "1.JPG"}));
}

// The modern demo device through the tool: made, listed and its tiles written, the device folder's
// database left as it was.
TEST(CliModern, MakesListsAndTilesAPhoneOfToday) {
    QTemporaryDir dir;
    const QString device = dir.filePath("modern");
    const CliRun made = runTool({"make-demo-device", device, "--modern"});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QByteArray log = readFile(device + "/PhotoData/Photos.sqlite-wal");
    ASSERT_FALSE(log.isEmpty());

    const CliRun listed = runTool({"camera-roll", device, "--tiles", dir.filePath("tiles")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QList<QByteArray> lines = listed.out.trimmed().split('\n');
    // Seventeen assets, one trashed, a burst of five as one; the Live Photo's video is no asset.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines.last().contains("\"path\":\"DCIM/101APPLE/IMG_0010.HEIC\""));
    EXPECT_TRUE(lines[5].contains("\"missing\":true"));
    // Every asset with a picture on the phone has its tile; the iCloud-only one has none.
    EXPECT_EQ(QDir(dir.filePath("tiles")).entryList(QDir::Files).size(), 11);
    EXPECT_FALSE(QImage(dir.filePath("tiles/1.jpg")).isNull());
    EXPECT_EQ(readFile(device + "/PhotoData/Photos.sqlite-wal"), log);

    EXPECT_NE(
        runTool({"make-demo-device", dir.filePath("x"), "--modern", "--asset-table"}).exitCode, 0);
}

namespace {

// A device folder of the classic layout: camera folders with ".JPG" photos and their ".THM"
// thumbnails, each photo's file time its capture time. The memory lives in a private XDG data
// folder.
class ImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
        env.insert("TZ", "UTC");
        env.remove(QStringLiteral("LUMIDROP_TEST_CHANGE_AFTER_PLACING"));
        // Two photos of the same second, one of the next month, one of another year, and a
        // camera folder of its own.
        photo("DCIM/100APPLE/IMG_0001.JPG", 1,
              QDateTime(QDate(2026, 7, 4), QTime(12, 30, 5, 200), Qt::UTC));
        photo("DCIM/100APPLE/IMG_0002.JPG", 2,
              QDateTime(QDate(2026, 7, 4), QTime(12, 30, 5, 700), Qt::UTC));
        photo("DCIM/100APPLE/IMG_0003.JPG", 3,
              QDateTime(QDate(2026, 8, 1), QTime(9, 0, 0), Qt::UTC));
        photo("DCIM/101APPLE/IMG_0100.JPG", 4,
              QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59), Qt::UTC));
        writeFile(device + "/DCIM/100APPLE/IMG_0001.THM", "thumbnail");
        writeFile(dir.filePath("outside.JPG"), "not the device's");
        QFile::link(dir.filePath("outside.JPG"), device + "/DCIM/100APPLE/IMG_0009.JPG");
    }
    void photo(const QString& path, int seed, const QDateTime& taken) {
        const QString file = device + "/" + path;
        writeFile(file, lumidrop::test::patternBytes(200000 + seed * 1000, seed));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(taken, QFileDevice::FileModificationTime));
        photos[path] = {readFile(file), taken};
    }
    CliRun import(const QStringList& more = {}) {
        return runTool(QStringList{"import", device, "--out", out} + more, env);
    }

    QTemporaryDir dir;
    QString device = dir.filePath("device");
    QString out = dir.filePath("out");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    struct Photo {
        QByteArray bytes;
        QDateTime taken;
    };
    QMap<QString, Photo> photos;
};

TEST_F(ImportTest, CopiesByDateIntoMonthFoldersVerifiedWithTheirCaptureTime) {
    // Left by an import that was killed: removed, never taken for a photo.
    const QString leftover = out + "/2026-07/.2026-07-04 12.30.05.JPG.999999999.0123abcd.part";
    writeFile(leftover, "half a photo");
    const CliRun r = import({"--names", "date", "--folders", "month"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Photos copied: 4 (")) << r.out.toStdString();
    EXPECT_EQ(r.err.count('\n'), 4);  // not a terminal: a plain line per photo
    const QMap<QString, QString> expected = {
        {"2026-07/2026-07-04 12.30.05.JPG", "DCIM/100APPLE/IMG_0001.JPG"},
        {"2026-07/2026-07-04 12.30.05 (1).JPG", "DCIM/100APPLE/IMG_0002.JPG"},
        {"2026-08/2026-08-01 09.00.00.JPG", "DCIM/100APPLE/IMG_0003.JPG"},
        {"2025-12/2025-12-31 23.59.59.JPG", "DCIM/101APPLE/IMG_0100.JPG"},
    };
    ASSERT_EQ(filesBelow(out), QStringList(expected.keys()));
    EXPECT_FALSE(QFile::exists(leftover));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(readFile(out + "/" + it.key()), photos[it.value()].bytes);
        EXPECT_EQ(QFileInfo(out + "/" + it.key()).lastModified(), photos[it.value()].taken);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("xdg/orvell-lumidrop/imports.sqlite")), &st),
              0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ImportTest, NewOnlyCopiesWhatWasNeverCopiedOrWhoseCopyIsGone) {
    ASSERT_EQ(import().exitCode, 0);
    // As on the phone, the oldest phones' camera-folder names.
    const QStringList first = {"100APPLEIMG_0001.JPG", "100APPLEIMG_0002.JPG",
                               "100APPLEIMG_0003.JPG", "101APPLEIMG_0100.JPG"};
    ASSERT_EQ(filesBelow(out), first);

    CliRun r = import({"--new-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "Photos copied: 0 (0 bytes) in 0 s. Copied before, left out: 4.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(filesBelow(out), first);

    // A copy deleted since, and one edited: both count as not copied any more.
    QFile::remove(out + "/100APPLEIMG_0002.JPG");
    writeFile(out + "/100APPLEIMG_0003.JPG", "edited");
    const CliRun list = runTool({"list", device, "--json"}, env);
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QJsonArray roll =
        QJsonDocument::fromJson(list.out).object().value("cameraRoll").toArray();
    ASSERT_EQ(roll.size(), 4);  // the link that leads out of the device is not a photo of it
    QStringList copied;
    for (const QJsonValue& v : roll)
        if (v.toObject().value("copied").toBool())
            copied << v.toObject().value("path").toString();
    // In the window's order (the camera folder's names), each with its time as the phone kept it.
    EXPECT_EQ(copied, QStringList({"DCIM/100APPLE/IMG_0001.JPG", "DCIM/101APPLE/IMG_0100.JPG"}));
    EXPECT_EQ(roll[3].toObject().value("captured").toString(), "2025-12-31T23:59:59.000Z");

    r = import({"--new-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Photos copied: 2 (")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Copied before, left out: 2.")) << r.out.toStdString();
    EXPECT_EQ(readFile(out + "/100APPLEIMG_0002.JPG"), photos["DCIM/100APPLE/IMG_0002.JPG"].bytes);
    EXPECT_EQ(readFile(out + "/100APPLEIMG_0003.JPG"), "edited");  // never replaced
    EXPECT_EQ(readFile(out + "/100APPLEIMG_0003 (1).JPG"),
              photos["DCIM/100APPLE/IMG_0003.JPG"].bytes);

    // Without --new-only everything is looked at again; what is there is found, not rewritten.
    r = import();
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Photos copied: 0 (0 bytes) in ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Already in the folder: 4.")) << r.out.toStdString();
    EXPECT_EQ(r.err.count("(already there)"), 4);
}

TEST_F(ImportTest, AFailedVerificationIsCountedAndTheImportGoesOnWithoutItsMemory) {
    // Every placed file changed on disk before its reading back: each copy fails and is removed.
    QProcessEnvironment changing = env;
    changing.insert("LUMIDROP_TEST_CHANGE_AFTER_PLACING", "1");
    CliRun r = runTool({"import", device, "--out", out}, changing);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.startsWith("Photos copied: 0 (0 bytes)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Not copied: 4 (see the log).")) << r.out.toStdString();
    EXPECT_EQ(r.err.count("read back from disk differs"), 4) << r.err.toStdString();
    EXPECT_EQ(filesBelow(out), QStringList());
    // Nothing was remembered, so the next import copies everything.
    r = import({"--new-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Photos copied: 4 (")) << r.out.toStdString();

    // A damaged memory never stops an import: it is set aside and a new one started.
    writeFile(dir.filePath("xdg/orvell-lumidrop/imports.sqlite"), "no database, garbage");
    r = import({"--new-only", "--folders", "year"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("memory: ")) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Photos copied: 4 (")) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("xdg/orvell-lumidrop/imports.sqlite.damaged")));
}

}  // namespace

namespace {

// A device folder of a phone of today, made by the demo generator: listed and imported through
// the folder as the connector lists the phone. The memory lives in a private XDG data folder.
class FolderModernTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const CliRun made = runTool({"make-demo-device", device, "--modern"});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
        env.insert("TZ", "UTC");
        env.remove(QStringLiteral("LUMIDROP_TEST_CHANGE_AFTER_PLACING"));
    }
    CliRun tool(const QStringList& args) { return runTool(args, env); }
    static QDateTime captured(const ModernDemoAsset& asset) {
        return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC)
            .addMSecs(qint64(asset.created * 1000));
    }
    // The JSON list of `list DEVICE --json`.
    QJsonObject listed() {
        const CliRun r = tool({"list", device, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }

    QTemporaryDir dir;
    QString device = dir.filePath("device");
    QString out = dir.filePath("out");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const ModernDemoDevice demo;
};

TEST_F(FolderModernTest, ListsEveryVisibleAssetWithItsCaptureTimeUuidAndTheAlbums) {
    const QByteArray log = readFile(device + "/PhotoData/Photos.sqlite-wal");
    const QByteArray database = readFile(device + "/PhotoData/Photos.sqlite");
    const QJsonObject json = listed();
    QMap<QString, QJsonObject> byPath;
    for (const QJsonValue& v : json.value("cameraRoll").toArray())
        byPath.insert(v.toObject().value("path").toString(), v.toObject());
    // Every visible asset once, the row only in the log among them; no trashed one, and a Live
    // Photo's video is part of its photo.
    QStringList visible;
    for (const ModernDemoAsset& asset : demo.assets()) {
        SCOPED_TRACE(asset.devicePath.toStdString());
        if (!asset.tile()) {
            EXPECT_FALSE(byPath.contains(asset.devicePath));
            continue;
        }
        visible << asset.devicePath;
        const QJsonObject entry = byPath.value(asset.devicePath);
        ASSERT_FALSE(entry.isEmpty()) << (asset.onlyInLog ? "the row only in the log" : "");
        EXPECT_EQ(entry.value("uuid").toString(), asset.uuid);
        EXPECT_EQ(entry.value("captured").toString(), captured(asset).toString(Qt::ISODateWithMs));
        EXPECT_EQ(entry.value("icloudOnly").toBool(), asset.iCloudOnly);
        EXPECT_TRUE(asset.companionPath.isEmpty() || !byPath.contains(asset.companionPath));
    }
    visible.sort();
    EXPECT_EQ(QStringList(byPath.keys()), visible);
    // The plain list says which originals are only in iCloud, not that they are new.
    const CliRun plain = tool({"list", device});
    ASSERT_EQ(plain.exitCode, 0);
    QStringList iCloudOnly;
    for (const ModernDemoAsset& asset : demo.assets())
        if (asset.visible() && asset.iCloudOnly)
            iCloudOnly << asset.devicePath;
    ASSERT_FALSE(iCloudOnly.isEmpty());
    for (const QString& line : QString::fromUtf8(plain.out).split('\n')) {
        const bool iCloud = iCloudOnly.contains(line.section("  ", -1));
        EXPECT_EQ(line.contains("  iCloud  "), iCloud) << line.toStdString();
    }
    // In capture order.
    const QJsonArray roll = json.value("cameraRoll").toArray();
    for (qsizetype i = 1; i < roll.size(); ++i)
        EXPECT_LE(roll[i - 1].toObject().value("captured").toString(),
                  roll[i].toObject().value("captured").toString());

    expectTheModernDemoAlbums(json);
    // Read from a private copy: the device folder's database and its log are as they were.
    EXPECT_EQ(readFile(device + "/PhotoData/Photos.sqlite-wal"), log);
    EXPECT_EQ(readFile(device + "/PhotoData/Photos.sqlite"), database);
}

TEST_F(FolderModernTest,
       ImportsByteIdenticalWithLivePhotoVideoBesideNewOnlyNothingAgainAndAnAlbum) {
    CliRun r = tool({"import", device, "--out", out});
    expectTheModernDemoImported(r, device, out);
    // The row only in the log, with the capture time it keeps.
    for (const ModernDemoAsset& asset : demo.assets()) {
        if (asset.onlyInLog) {
            const QString name = asset.devicePath.section('/', -1);
            EXPECT_TRUE(QFileInfo::exists(out + "/" + name));
            EXPECT_EQ(QFileInfo(out + "/" + name).lastModified(), captured(asset));
        }
    }

    r = tool({"import", device, "--out", out, "--new-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Photos copied: 0 (0 bytes) in 0 s. Copied before, left out: 11. Only in iCloud, not "
              "copied: 1.\n");
    EXPECT_EQ(filesBelow(out), modernDemoCopies());

    // One album into its folder: its photos on the phone, its iCloud-only one counted apart.
    const QString albums = dir.filePath("albums");
    r = tool({"import", device, "--out", albums, "--album", "Pets", "--folders", "album"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Only in iCloud, not copied: 1.")) << r.out.toStdString();
    EXPECT_EQ(filesBelow(albums), (QStringList{"Pets/IMG_0002.JPG", "Pets/IMG_0009.JPG"}));
    EXPECT_EQ(readFile(albums + "/Pets/IMG_0009.JPG"), original(device, "IMG_0009.JPG"));
}

// A JPEG written from a HEIC photo whose name is taken by another file: placed under the next
// name, remembered there, and given the photo's capture time.
TEST_F(FolderModernTest, AJpegOfAHeicUnderATakenNameIsRememberedWhereItWentWithItsCaptureTime) {
    writeFile(out + "/IMG_0001.JPG", "another picture");
    CliRun r = tool({"import", device, "--out", out, "--convert-jpeg"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("DCIM/100APPLE/IMG_0001.HEIC -> " + out.toUtf8() + "/IMG_0001 (1).JPG\n"))
        << r.err.toStdString();
    EXPECT_EQ(readFile(out + "/IMG_0001.JPG"), "another picture");
    const QString jpeg = out + "/IMG_0001 (1).JPG";
    EXPECT_EQ(QImage(jpeg, "JPEG").size(), QSize(1344, 1008));
    EXPECT_EQ(QFileInfo(jpeg).lastModified(), QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC));
    // The Live Photo's video goes beside its JPEG, the one HEIC photo that kept its name.
    EXPECT_EQ(QFileInfo(out + "/IMG_0004.JPG").lastModified(),
              QDateTime(QDate(2024, 6, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(readFile(out + "/IMG_0004.MOV"), original(device, "IMG_0004.MOV"));

    const auto copied = [&] {
        for (const QJsonValue& v : listed().value("cameraRoll").toArray())
            if (v.toObject().value("path").toString() == "DCIM/100APPLE/IMG_0001.HEIC")
                return v.toObject().value("copied").toBool();
        return false;
    };
    EXPECT_TRUE(copied());
    // The same JPEG again is found where it went, not written a third time.
    r = tool({"import", device, "--out", out, "--convert-jpeg"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Already in the folder: 11.")) << r.out.toStdString();
    EXPECT_FALSE(QFile::exists(out + "/IMG_0001 (2).JPG"));
    // The memory knows the numbered file: without it the photo counts as not copied.
    QFile::remove(jpeg);
    EXPECT_FALSE(copied());
}

// The output folder removed, or made read-only, in the middle of an import through the connector:
// the import ends at its first failure with one line saying why (no line per photo), and the
// folder is never made again nor written into; what was copied before stays whole.
TEST_F(FolderModernTest, AnOutputFolderRemovedOrMadeReadOnlyMidImportEndsItAtTheFirstFailure) {
    // Each copy waits a moment between its placing and its read-back, as on a slow disk, so that
    // the folder changes while the import runs.
    env.insert("LUMIDROP_TEST_SLOW_FLUSH_MS", "300");
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "read-only");
        ASSERT_TRUE(QDir(out).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(out));
        QProcess import;
        import.setProcessEnvironment(env);
        import.start(toolProgram(), {"import", device, "--out", out});
        ASSERT_TRUE(import.waitForStarted());
        // Into the copying: the first photo placed under its name.
        const auto placed = [&] { return QDir(out).entryList(QDir::Files, QDir::Name); };
        for (int tries = 0; tries < 800 && placed().isEmpty(); ++tries) QThread::msleep(25);
        ASSERT_FALSE(placed().isEmpty());
        std::optional<lumidrop::test::ReadOnlyFolder> readOnly;
        QString reason;
        if (removed) {
            ASSERT_TRUE(QDir(out).removeRecursively());
            reason = "the folder " + out + " is gone";
        } else {
            readOnly.emplace(out);
            if (!readOnly->holds()) {
                import.kill();
                import.waitForFinished();
                GTEST_SKIP() << "no way to make a folder read-only for this user";
            }
            reason = "the folder " + out + " cannot be written";
        }
        const QStringList before = removed ? QStringList() : placed();
        ASSERT_TRUE(import.waitForFinished(60000));
        EXPECT_EQ(import.exitCode(), 1);
        const QStringList lines =
            QString::fromUtf8(import.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        // A line per photo copied before ("[k/n] ... -> ..."), then the one reason.
        const QStringList others = QStringList(lines).filter(QRegularExpression("^(?!\\[)"));
        ASSERT_EQ(others.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(others[0].contains(reason)) << others[0].toStdString();
        EXPECT_TRUE(lines.filter("not copied:").isEmpty()) << lines.join('\n').toStdString();
        EXPECT_EQ(QString::fromUtf8(import.readAllStandardOutput()).count("\n"), 2);  // totals, log
        if (removed) {
            EXPECT_FALSE(QFileInfo::exists(out));
        } else {
            // Nothing more, no temporary either, and what is there is whole.
            EXPECT_EQ(lumidrop::test::folderEntries(out), before);
            for (const QString& name : before)
                EXPECT_EQ(readFile(out + "/" + name), original(device, name)) << name.toStdString();
        }
    }
}

// Names from the phone never act on the terminal: a file name and an album title that would set
// its title and colours are shown escaped in lists, progress, failures and errors, and come back
// whole from the JSON.
TEST_F(FolderModernTest, NamesFromThePhoneNeverActOnTheTerminal) {
    const QString hostile = QString::fromUtf8(
        "IMG\x1b]0;pwned\x07\x1b[31mRED\xc2\x9b"
        "2J.JPG");
    const QString album = QString::fromUtf8("Pets\x1b]0;owned\x07");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(device + "/PhotoData/Photos.sqlite"), &db),
                  SQLITE_OK);
        const QByteArray sql = "UPDATE ZASSET SET ZFILENAME = '" + hostile.toUtf8() +
                               "' WHERE ZFILENAME = 'IMG_0002.JPG'; UPDATE ZGENERICALBUM SET "
                               "ZTITLE = '" +
                               album.toUtf8() + "' WHERE ZTITLE = 'Pets';";
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    ASSERT_TRUE(QFile::rename(device + "/DCIM/100APPLE/IMG_0002.JPG",
                              device + "/DCIM/100APPLE/" + hostile));
    // What a terminal acts on: ESC, BEL and the C1 introducer (UTF-8 C2 9B); this tool's own
    // "clear to the end of the line" of the progress bar aside.
    const auto actsOnTerminal = [](QByteArray text) {
        text.replace("\x1b[K", "");
        return text.contains('\x1b') || text.contains('\x07') || text.contains("\xc2\x9b");
    };
    const QByteArray shown = "IMG\\x1B]0;pwned\\x07\\x1B[31mRED\\u009B2J.JPG";

    CliRun r = tool({"list", device});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(actsOnTerminal(r.out + r.err));
    EXPECT_TRUE(r.out.contains(shown)) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("Album Pets\\x1B]0;owned\\x07: 3 photos")) << r.out.toStdString();

    r = tool({"list", device, "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(actsOnTerminal(r.out + r.err));
    QStringList paths;
    for (const QJsonValue& v :
         QJsonDocument::fromJson(r.out).object().value("cameraRoll").toArray())
        paths << v.toObject().value("path").toString();
    EXPECT_TRUE(paths.contains("DCIM/100APPLE/" + hostile)) << paths.join(" ").toStdString();

    r = tool({"camera-roll", device});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_FALSE(actsOnTerminal(r.out + r.err));

    // An album that is not there: the error names those that are.
    r = tool({"import", device, "--out", out, "--album", "Nope"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Pets\\x1B]0;owned\\x07")) << r.err.toStdString();
    EXPECT_FALSE(actsOnTerminal(r.out + r.err));

    // Each copy fails its check: the failure lines name the photo.
    QProcessEnvironment changing = env;
    changing.insert("LUMIDROP_TEST_CHANGE_AFTER_PLACING", "1");
    r = runTool({"import", device, "--out", out}, changing);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(shown)) << r.err.toStdString();
    EXPECT_FALSE(actsOnTerminal(r.out + r.err));

    // On a terminal, with the progress bar: the copy's line goes between its redraws.
    QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(LUMIDROP_TEST_BIN_DIR);
    QProcess terminal;
    terminal.setProcessEnvironment(changing);
    terminal.start("script", {"-qec",
                              QStringList{bin + "/lumidrop", "import", device, "--out", out}
                                  .replaceInStrings("'", "'\\''")
                                  .join("' '")
                                  .prepend("'")
                                  .append("'"),
                              "/dev/null"});
    ASSERT_TRUE(terminal.waitForFinished(120000));
    const QByteArray seen = terminal.readAllStandardOutput();
    EXPECT_TRUE(seen.contains(shown)) << seen.toStdString();
    EXPECT_FALSE(actsOnTerminal(seen)) << seen.toStdString();
}

// A HEIC's JPEG keeps its date and camera; its location and author only with --keep-location,
// which goes with --convert-jpeg alone.
TEST_F(FolderModernTest, AJpegOfAHeicKeepsItsLocationOnlyWhenAsked) {
    if (!HeicWriter::canEncode())
        GTEST_SKIP() << "libheif has no HEVC encoder";
    ExifFields fields;
    fields.dateTimeOriginal = "2024:06:01 11:00:00";
    fields.offsetTimeOriginal = "+02:00";
    fields.artist = "Anna Example";
    fields.location = true;
    HeicWriter::Options heic;
    heic.exifTiff = ExifWriter::tiff(fields);
    heic.thumbnailSide = 0;  // smaller than the default thumbnail
    QImage stored(64, 48, QImage::Format_RGB888);
    stored.fill(Qt::darkCyan);
    writeFile(device + "/DCIM/100APPLE/IMG_0001.HEIC", HeicWriter::encode(stored, heic));
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "--keep-location" : "date and camera");
        const QString folder = out + (keep ? "/kept" : "/plain");
        QStringList args = {"import", device, "--out", folder, "--convert-jpeg"};
        if (keep)
            args << "--keep-location";
        const CliRun r = tool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QByteArray jpeg = readFile(folder + "/IMG_0001.JPG");
        const QList<std::uint16_t> tags = exifTagsOf(jpeg);
        EXPECT_TRUE(tags.contains(0x9003));      // DateTimeOriginal
        EXPECT_EQ(tags.contains(0x8825), keep);  // the GPS IFD
        EXPECT_EQ(jpeg.contains("Anna Example"), keep);
    }
    const CliRun alone = tool({"import", device, "--out", out, "--keep-location"});
    EXPECT_EQ(alone.exitCode, 2);
    EXPECT_TRUE(alone.err.contains("--keep-location")) << alone.err.toStdString();
}

}  // namespace

namespace {

// The phone on the cable through the connector process: the simulated iPhone serving the modern
// demo device behind a usbmuxd socket of its own. The memory, the connector's tile cache and the
// times (UTC) are private to the test.
class UsbImportTest : public ::testing::Test {
protected:
    static constexpr char kSerial[] = "00008030-001A2B3C4D5E6F70";

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        if (!qEnvironmentVariableIsSet("LUMIDROP_BIN_DIR"))
            qputenv("LUMIDROP_BIN_DIR", LUMIDROP_TEST_BIN_DIR);
        const CliRun made = runTool({"make-demo-device", device, "--modern"});
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
        env.insert("XDG_DATA_HOME", dir.filePath("xdg"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
        env.insert("TZ", "UTC");
        env.insert("USBMUXD_SOCKET_ADDRESS", "UNIX:" + socket);
        for (const char* name : {"LUMIDROP_DEVICE", "LUMIDROP_DATA_DIR", "LUMIDROP_RUNTIME_DIR",
                                 "LUMIDROP_TEST_CHANGE_AFTER_PLACING"})
            env.remove(name);
    }
    void plugIn(const QStringList& options = {}) {
        phone = std::make_unique<lumidrop::test::SimulatedIphone>(device, socket, options);
        ASSERT_TRUE(phone->isReady());
    }
    CliRun tool(const QStringList& args) { return runTool(args, env); }

    QTemporaryDir dir;
    QString device = dir.filePath("device");
    QString socket = dir.filePath("usbmuxd.sock");
    QString out = dir.filePath("out");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::unique_ptr<lumidrop::test::SimulatedIphone> phone;
};

TEST_F(UsbImportTest, CopiesThePhoneByteIdenticalLivePhotoVideoBesideAndNewOnlyNothingAgain) {
    plugIn();
    CliRun r = tool({"import", "usb", "--out", out});
    expectTheModernDemoImported(r, device, out);
    // The capture time the phone's database keeps, carried by the request.
    EXPECT_EQ(QFileInfo(out + "/IMG_0001.HEIC").lastModified(),
              QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC));

    r = tool({"import", "usb", "--out", out, "--new-only"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              "Photos copied: 0 (0 bytes) in 0 s. Copied before, left out: 11. Only in iCloud, not "
              "copied: 1.\n");
    EXPECT_EQ(filesBelow(out), modernDemoCopies());
}

// The connector killed in the middle of an import over the cable: the import ends at once with one
// line and a failure status, leaves no half-written file and only whole copies, and the next
// import copies the rest.
TEST_F(UsbImportTest, AConnectorKilledMidImportEndsItWithOneLineAndTheNextImportCopiesTheRest) {
    plugIn();
    ASSERT_TRUE(phone->command("rate 0.5"));  // MiB/s: the 3.8 MB take several seconds
    QProcess import;
    import.setProcessEnvironment(env);
    import.start(lumidrop::test::SimulatedIphone::binDir() + "/lumidrop",
                 {"import", "usb", "--out", out});
    ASSERT_TRUE(import.waitForStarted());
    // The connector this import started knows it as its owner.
    const QByteArray owner = "LUMIDROP_OWNER_PID=" + QByteArray::number(import.processId());
    pid_t connector = 0;
    for (int tries = 0; tries < 200 && !connector; ++tries) {
        QThread::msleep(50);
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            const QByteArray environ = readFile("/proc/" + entry + "/environ");
            if (environ.split('\0').contains(owner) &&
                readFile("/proc/" + entry + "/comm").trimmed() == "orvellpx")
                connector = pid_t(entry.toInt());
        }
    }
    ASSERT_NE(connector, 0) << "no connector found";
    // Into the copying: the first file placed.
    for (int tries = 0; tries < 200 && filesBelow(out).isEmpty(); ++tries) QThread::msleep(50);
    ASSERT_FALSE(filesBelow(out).isEmpty());
    ::kill(connector, SIGKILL);
    ASSERT_TRUE(import.waitForFinished(30000));
    EXPECT_EQ(import.exitCode(), 1);
    const QStringList errors =
        QString::fromUtf8(import.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
    EXPECT_TRUE(errors[0].contains("the connector orvellpx ended unexpectedly"))
        << errors[0].toStdString();
    const QStringList placed = filesBelow(out);
    EXPECT_LT(placed.size(), modernDemoCopies().size());
    for (const QString& name : placed) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readFile(out + "/" + name), original(device, name));  // no temporaries either
    }

    ASSERT_TRUE(phone->command("rate 0"));
    const CliRun rest = tool({"import", "usb", "--out", out, "--new-only"});
    ASSERT_EQ(rest.exitCode, 0) << rest.err.toStdString();
    EXPECT_EQ(filesBelow(out), modernDemoCopies());
}

TEST_F(UsbImportTest, ListsTheAlbumsAndImportsOneIntoItsFolderAsJpeg) {
    plugIn();
    const CliRun listed = tool({"list", "usb", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(listed.out).object();
    EXPECT_EQ(json.value("device").toString(), kSerial);
    EXPECT_EQ(json.value("cameraRoll").toArray().size(), 12);
    expectTheModernDemoAlbums(json);

    const CliRun r = tool({"import", "usb", "--out", out, "--album", "Summer 2026", "--folders",
                           "album", "--convert-jpeg"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The HEIC photos as JPEG pictures of their full size; the video as it is.
    EXPECT_EQ(filesBelow(out),
              (QStringList{"Summer 2026/IMG_0001.JPG", "Summer 2026/IMG_0004.JPG",
                           "Summer 2026/IMG_0004.MOV", "Summer 2026/IMG_0008.JPG"}));
    const QImage jpeg(out + "/Summer 2026/IMG_0001.JPG", "JPEG");
    EXPECT_EQ(jpeg.size(), QSize(1344, 1008));
    EXPECT_EQ(readFile(out + "/Summer 2026/IMG_0004.MOV"), original(device, "IMG_0004.MOV"));

    const CliRun unknown = tool({"import", "usb", "--out", out, "--album", "Winter"});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains("no album named \"Winter\"")) << unknown.err.toStdString();
}

// The version of a photo edited on the phone, in each mode: the original, the edit byte-identical
// to its FullSizeRender under the original's name with the edit's extension, or both side by side.
// The memory tells the versions apart: the edit copied leaves the original still to copy.
TEST_F(UsbImportTest, EditedVersionsAsSeenOnThePhoneTheOriginalsOrBoth) {
    plugIn();
    const QByteArray edit = readFile(
        device + "/PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.jpg");
    ASSERT_FALSE(edit.isEmpty());
    struct Case {
        const char* versions;
        QStringList files;  // of the album "Summer 2026": IMG_0001 edited, IMG_0004 and IMG_0008
    };
    const Case cases[] = {
        {"original", {"IMG_0001.HEIC", "IMG_0004.HEIC", "IMG_0004.MOV", "IMG_0008.HEIC"}},
        {"edited", {"IMG_0001.JPG", "IMG_0004.HEIC", "IMG_0004.MOV", "IMG_0008.HEIC"}},
        {"both",
         {"IMG_0001 (edited).JPG", "IMG_0001.HEIC", "IMG_0004.HEIC", "IMG_0004.MOV",
          "IMG_0008.HEIC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versions);
        const QString folder = dir.filePath(QString("versions-") + c.versions);
        const CliRun r = tool(
            {"import", "usb", "--out", folder, "--album", "Summer 2026", "--versions", c.versions});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.startsWith("Photos copied: 3 (")) << r.out.toStdString();
        EXPECT_EQ(filesBelow(folder), c.files);
        for (const QString& name : c.files)
            EXPECT_EQ(readFile(folder + "/" + name),
                      name.endsWith(".JPG") ? edit : original(device, name))
                << name.toStdString();
    }
    // Remembered per version: with only the edit's copies left, the edit counts as copied and the
    // original of the same photo as new.
    QDir(dir.filePath("versions-original")).removeRecursively();
    QDir(dir.filePath("versions-both")).removeRecursively();
    const QString again = dir.filePath("again");
    CliRun r = tool({"import", "usb", "--out", again, "--album", "Summer 2026", "--new-only",
                     "--versions", "edited"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Copied before, left out: 3.")) << r.out.toStdString();
    EXPECT_TRUE(filesBelow(again).isEmpty());
    r = tool({"import", "usb", "--out", again, "--album", "Summer 2026", "--new-only", "--versions",
              "original"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Copied before, left out: 2.")) << r.out.toStdString();
    EXPECT_EQ(filesBelow(again), QStringList{"IMG_0001.HEIC"});

    const CliRun bad = tool({"import", "usb", "--out", again, "--versions", "newest"});
    EXPECT_EQ(bad.exitCode, 2);
}

// A burst is one item of the list; its copy is the frame kept on the phone, or every frame with
// --all-frames. The Photos app's collections are albums of the command line.
TEST_F(UsbImportTest, ABurstCopiesItsKeptFrameOrAllAndTheCollectionsAreAlbums) {
    plugIn();
    const CliRun listed = tool({"list", "usb", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    QStringList collections;
    for (const QJsonValue& album :
         QJsonDocument::fromJson(listed.out).object().value("albums").toArray()) {
        const QJsonObject a = album.toObject();
        if (!a.contains("collection"))
            continue;
        QStringList names;
        for (const QJsonValue& p : a.value("assets").toArray())
            names << p.toString().section('/', -1);
        collections << a.value("title").toString() + ": " + names.join(" ");
    }
    EXPECT_EQ(
        collections,
        (QStringList{"Favorites: IMG_0002.JPG", "Videos: IMG_0005.MOV IMG_0017.MOV",
                     "Live Photos: IMG_0004.HEIC", "Screenshots: IMG_0003.PNG",
                     "Selfies: IMG_0008.HEIC", "Panoramas: IMG_0011.JPG", "Bursts: IMG_0014.JPG",
                     "Recently Added: IMG_0011.JPG IMG_0014.JPG IMG_0017.MOV "
                     "IMG_0008.HEIC IMG_0010.HEIC"}));

    const QString kept = dir.filePath("kept");
    CliRun r = tool({"import", "usb", "--out", kept, "--album", "Bursts"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(filesBelow(kept), QStringList{"IMG_0014.JPG"});
    const QString all = dir.filePath("all");
    r = tool({"import", "usb", "--out", all, "--album", "Bursts", "--all-frames"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Photos copied: 5 (")) << r.out.toStdString();
    const QStringList frames{"IMG_0012.JPG", "IMG_0013.JPG", "IMG_0014.JPG", "IMG_0015.JPG",
                             "IMG_0016.JPG"};
    EXPECT_EQ(filesBelow(all), frames);
    for (const QString& name : frames)
        EXPECT_EQ(readFile(all + "/" + name), original(device, name)) << name.toStdString();

    const QString favorites = dir.filePath("favorites");
    r = tool({"import", "usb", "--out", favorites, "--album", "Favorites"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(filesBelow(favorites), QStringList{"IMG_0002.JPG"});
}

// Over the wire the capture time cannot ride with command 7: the JPEG placed under a taken name
// gets it from the receiver, on the file the check names.
TEST_F(UsbImportTest, AJpegOfAHeicUnderATakenNameGetsTheNumberedNameAndItsCaptureTime) {
    plugIn();
    writeFile(out + "/IMG_0001.JPG", "another picture");
    const CliRun r =
        tool({"import", "usb", "--out", out, "--album", "Summer 2026", "--convert-jpeg"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("-> " + out.toUtf8() + "/IMG_0001 (1).JPG\n"))
        << r.err.toStdString();
    EXPECT_EQ(readFile(out + "/IMG_0001.JPG"), "another picture");
    EXPECT_EQ(QFileInfo(out + "/IMG_0001 (1).JPG").lastModified(),
              QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC));
    EXPECT_EQ(filesBelow(out), (QStringList{"IMG_0001 (1).JPG", "IMG_0001.JPG", "IMG_0004.JPG",
                                            "IMG_0004.MOV", "IMG_0008.JPG"}));
}

// Two phones on the cable: the command never picks one by itself; --device takes a serial number
// or a name, and only that phone's photos are read and copied.
TEST_F(UsbImportTest, WithTwoPhonesTheUserChoosesAndOnlyThatPhonesPhotosAreCopied) {
    const QString other = dir.filePath("other");
    ASSERT_EQ(runTool({"make-demo-device", other, "--modern"}).exitCode, 0);
    // The same names on both phones, other bytes on the second.
    writeFile(other + "/DCIM/100APPLE/IMG_0002.JPG", lumidrop::test::patternBytes(4096, 2));
    const QString otherSerial = "00008101-000B0B000000B002";
    plugIn({"--udid", kSerial, "--name", "Anna's iPhone", "--also", otherSerial, "Ben's iPhone",
            other});

    CliRun r = tool({"list", "usb"});
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("2 iPhones are plugged in; choose one with --device"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString("Anna's iPhone (%1)").arg(kSerial).toUtf8()));
    EXPECT_TRUE(r.err.contains(QString("Ben's iPhone (%1)").arg(otherSerial).toUtf8()));
    EXPECT_TRUE(r.out.isEmpty());

    r = tool({"list", "usb", "--device", "ben's iphone", "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(r.out).object().value("device").toString(), otherSerial);

    r = tool({"import", "usb", "--device", kSerial, "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(out + "/IMG_0002.JPG"), readFile(device + "/DCIM/100APPLE/IMG_0002.JPG"));
    EXPECT_EQ(filesBelow(out), modernDemoCopies());

    r = tool({"import", "usb", "--device", "Carl's iPhone", "--out", out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains("no iPhone Carl's iPhone is plugged in")) << r.err.toStdString();
}

// What stands between the command and the phone: one line saying so, and status 1.
TEST_F(UsbImportTest, NoPhoneALockedOrUntrustedOneAndNoServiceEndWithOneLine) {
    struct Case {
        const char* name;
        std::optional<QStringList> phone;  // none: no usbmuxd at all
        QString says;
    };
    const Case cases[] = {
        {"no service", std::nullopt, "usbmuxd) is not running"},
        {"no phone", QStringList{"--unplugged"}, "no iPhone is plugged in"},
        {"locked", QStringList{"--untrusted", "--locked"}, "is locked: unlock it"},
        {"not trusted yet", QStringList{"--untrusted"}, "tap Trust"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phone.reset();
        if (c.phone)
            plugIn(*c.phone);
        const CliRun r = tool({"import", "usb", "--out", out});
        EXPECT_EQ(r.exitCode, 1);
        const QList<QByteArray> lines = r.err.trimmed().split('\n');
        EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines.last().startsWith("lumidrop import: ")) << r.err.toStdString();
        EXPECT_TRUE(lines.last().contains(c.says.toUtf8())) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out) && !filesBelow(out).isEmpty());
    }
}

}  // namespace
