#include "common/TestFiles.h"
#include "iPhonecomponent/PhotoDbBuilder.h"

#include "iPhonecomponent/Rgb565.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::testing;
using lumidrop::test::readFile;
using lumidrop::test::writeFile;

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

CliRun runTool(const QStringList& args) {
    QProcess p;
    // The environment names the program folder when the test runner passes it on; the build's own
    // folder is the fallback.
    QString bin = qEnvironmentVariable("LUMIDROP_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(LUMIDROP_TEST_BIN_DIR);
    p.start(bin + "/lumidrop", args);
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

TEST_F(CliTest, BadArgumentsAndMissingFilesExitWithOneAndAMessage) {
    const QString db = device + "/Photos/Photo Database";
    const QList<QStringList> cases = {
        {},
        {"frobnicate"},
        {"photodb"},
        {"photodb", dir.filePath("missing")},
        {"locate", db, "64", "5"},
        {"locate", db, "x", "1"},
        {"locate", db, "65", "4"},  // no 55 x 55 picture
        {"thumbnail", dir.filePath("nodevice"), "64", dir.filePath("t.bmp")},
        {"slot", device + "/Photos/Thumbs/F3009_1.ithmb", "0", "99", dir.filePath("s.bmp")},
        {"slot", device + "/Photos/Thumbs/F3009_1.ithmb", "9", "158", dir.filePath("s.bmp")},
        {"export", device, "--album", "7", "--resolution", "1", "--format", "jpg", "--out", "o"},
        {"export", device, "--album", "0", "--resolution", "1", "--format", "gif", "--out", "o"},
        {"export", device, "--album", "0", "--resolution", "1", "--format", "jpg"},
    };
    for (const QStringList& args : cases) {
        const CliRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty()) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("s.bmp")));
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
    ASSERT_EQ(lines.size(), 9);  // ten assets, one trashed; the Live Photo's video is no asset
    EXPECT_TRUE(lines.last().contains("\"path\":\"DCIM/101APPLE/IMG_0010.HEIC\""));
    EXPECT_TRUE(lines[5].contains("\"missing\":true"));
    // Every asset with a picture on the phone has its tile; the iCloud-only one has none.
    EXPECT_EQ(QDir(dir.filePath("tiles")).entryList(QDir::Files).size(), 8);
    EXPECT_FALSE(QImage(dir.filePath("tiles/1.jpg")).isNull());
    EXPECT_EQ(readFile(device + "/PhotoData/Photos.sqlite-wal"), log);

    EXPECT_NE(
        runTool({"make-demo-device", dir.filePath("x"), "--modern", "--asset-table"}).exitCode, 0);
}
