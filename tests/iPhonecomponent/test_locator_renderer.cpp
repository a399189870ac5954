/*
 * Tests how a photo's picture is found in the Photo Database and how it is turned into a file.
 * Each locator test builds a database with PhotoDbBuilder, and load writes it as Pdbp.ant in a
 * temporary folder for TiPhone to read. locate or ReadImageDetailByIDAndMode then answers with a
 * device path, offset, size and paddings. These calls also set or clear TiPhone's full-resolution
 * flag and extension, which later calls depend on. The renderer tests feed raw RGB565 bytes to
 * PhotoRenderer::decode and write, and check the JPEG and BMP bytes that the encoders produce.
 */
#include "Locate.h"
#include "PhotoDbBuilder.h"

#include "iPhonecomponent/PhotoEncoders.h"
#include "iPhonecomponent/PhotoRenderer.h"
#include "iPhonecomponent/Rgb565.h"
#include "iPhonecomponent/TiPhone.h"
#include "platform/LeReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::testing;

namespace {

// Writes the built bytes as Pdbp.ant, points TiPhone at the folder with a trailing slash, and
// parses the file. A failed open or write is not checked, so a test that depends on the data finds
// out through its own expectations.
TiPhone& load(TiPhone& iphone, const PhotoDbBuilder& b, QTemporaryDir& dir) {
    QFile f(dir.filePath("Pdbp.ant"));
    f.open(QIODevice::WriteOnly);
    f.write(b.build());
    f.close();
    iphone.setProcessInstalledPath(dir.path() + "/");
    iphone.read_photodatabase();
    return iphone;
}

}  // namespace

TEST(Locator, FindsTheWantedModeWithPathsAndPaddings) {
    QTemporaryDir dir;
    TiPhone iphone;
    PhotoDbBuilder b;
    // One image, ID 64, with four containers. The fields used below are offset, size, vertical
    // padding and horizontal padding, in that order after the type 2. The device name ":Thumbs:X"
    // comes back as "/Photos/Thumbs/X", with colons turned into slashes.
    b.images = {{64,
                 {{2, 614400, 614400, 0, 80, 0, ":Thumbs:F3008_1.ithmb"},
                  {2, 38400, 38400, 0, 20, 0, ":Thumbs:F3009_1.ithmb"},
                  {2, 12640, 12640, 1, 2, 0, ":Thumbs:F3011_1.ithmb"},
                  {2, 8192, 6160, 3, 4, 0, ":Thumbs:F3004_1.ithmb", true}}}};
    load(iphone, b, dir);

    struct Case {
        int resolution;
        QString path;
        qint64 offset, size;
        int vpad, hpad;
    };
    // Resolutions 1 to 4 pick the containers whose sizes the size table knows as 640 x 480, 160 x
    // 120, 76 x 76 and 55 x 55. The last case has offset 8192 but size 6160, so offset and size
    // are checked as separate values.
    const Case cases[] = {
        {1, "/Photos/Thumbs/F3008_1.ithmb", 614400, 614400, 0, 80},
        {2, "/Photos/Thumbs/F3009_1.ithmb", 38400, 38400, 0, 20},
        {3, "/Photos/Thumbs/F3011_1.ithmb", 12640, 12640, 1, 2},
        // The name's stray odd byte is dropped.
        {4, "/Photos/Thumbs/F3004_1.ithmb", 8192, 6160, 3, 4},
    };
    for (const Case& c : cases) {
        const Located l = locate(iphone, 64, locatorModeForResolution(c.resolution));
        EXPECT_TRUE(l.found);
        EXPECT_EQ(l.path, c.path);
        EXPECT_EQ(l.offset, c.offset);
        EXPECT_EQ(l.size, c.size);
        EXPECT_EQ(l.vpad, c.vpad);
        EXPECT_EQ(l.hpad, c.hpad);
        // None of these containers is marked as full resolution, so every lookup must leave the
        // flag false.
        EXPECT_FALSE(iphone.IsiPhoneFullResolution);
    }
}

// fullRes and skipped carry 1 in the sixth field, and skipped has type 5. With mode 987, image 1
// yields its first container, thumb640. Image 2 passes over the type-5 container and yields
// fullRes, which comes before thumb640.
TEST(Locator, FullResolutionTakesTheFirstAcceptableContainer) {
    QTemporaryDir dir;
    TiPhone iphone;
    const FixtureContainer thumb640{2, 0, 614400, 0, 0, 0, ":Thumbs:F3008_1.ithmb"};
    const FixtureContainer fullRes{2, 0, 2345678, 0, 0, 1, ":Masters:01:IMG_0001.JPG"};
    const FixtureContainer skipped{5, 0, 614400, 0, 0, 1, ":Masters:skipped.png"};
    PhotoDbBuilder b;
    b.images = {{1, {thumb640, fullRes}}, {2, {skipped, fullRes, thumb640}}};
    load(iphone, b, dir);

    Located l = locate(iphone, 1, 987);
    EXPECT_EQ(l.path, "/Photos/Thumbs/F3008_1.ithmb");
    EXPECT_FALSE(iphone.IsiPhoneFullResolution);

    l = locate(iphone, 2, 987);
    EXPECT_EQ(l.path, "/Photos/Masters/01/IMG_0001.JPG");
    EXPECT_EQ(l.size, 2345678);
    EXPECT_TRUE(iphone.IsiPhoneFullResolution);
    EXPECT_EQ(iphone.iPhoneFullResFileExt, ".JPG");  // spelled as the device spells it
}

// Image 2 is looked up first so that the flag is true going in. Each failure below must then reset
// the flag and clear the extension, and its error text must name the ID and say why.
TEST(Locator, NoMatchAndUnknownIdsGiveNoPictureAndResetTheFullResolutionResult) {
    QTemporaryDir dir;
    TiPhone iphone;
    PhotoDbBuilder b;
    b.images = {{1, {{2, 0, 38400, 0, 10}, {2, 0, 999, 7, 9}}},
                {2, {{2, 0, 2345678, 0, 0, 1, ":Masters:IMG_0002.JPG"}}}};
    load(iphone, b, dir);
    ASSERT_TRUE(locate(iphone, 2, 987).found);
    ASSERT_TRUE(iphone.IsiPhoneFullResolution);

    // Image 1 has no 55 x 55 picture; image 99 is not in the database at all. Neither may borrow
    // another photo's picture, and the last full-resolution answer must not stick.
    for (const auto& [id, words] :
         {std::pair{1, "no picture"}, {99, "not in the Photo Database"}}) {
        const LocateResult r = iphone.ReadImageDetailByIDAndMode(id, 1);
        EXPECT_FALSE(r.location.has_value());
        EXPECT_TRUE(r.error.contains(QString::number(id)) && r.error.contains(words))
            << r.error.toStdString();
        EXPECT_FALSE(iphone.IsiPhoneFullResolution);
        EXPECT_TRUE(iphone.iPhoneFullResFileExt.isEmpty());
    }
}

// Only the last path component is searched. For "a.b/noext" the dot in the folder name does not
// count. For ".." the last dot is its second character, which gives ".".
TEST(DeviceFileExtension, TakesOnlyTheFileNamesLastDot) {
    EXPECT_EQ(deviceFileExtension("/Photos/Masters/IMG_1.JPG"), ".JPG");
    EXPECT_EQ(deviceFileExtension("/Photos/Masters/a.tar.gz"), ".gz");
    EXPECT_EQ(deviceFileExtension("/Photos/a.b/noext"), "");
    EXPECT_EQ(deviceFileExtension("/Photos/x/..hidden/.."), ".");
}

// --- rendering -----------------------------------------------------------------------------

namespace {

// Wraps raw bytes as a fetched thumbnail and leaves every other field at FetchedPhoto's defaults.
FetchedPhoto picture(QByteArrayView bytes) {
    FetchedPhoto p;
    p.bytes = bytes;
    return p;
}

// Each pixel encodes its own coordinates: red is x mod 32, green is y mod 64, blue is 3. An
// expected pixel at (x + 80, y) therefore shows which source column a cropped pixel came from.
std::uint16_t ramp(int x, int y) {
    return std::uint16_t(((x & 31) << 11) | ((y & 63) << 5) | 3);
}

}  // namespace

// 614400 bytes decode as 640 x 480. An hpad of 80 is removed from both sides, giving 640 - 160 =
// 480 columns, and output pixel (x, y) is source pixel (x + 80, y).
TEST(PhotoRenderer, CropsByThePaddings) {
    const QByteArray raw = rgb565Picture(640, 480, ramp);
    QString error;
    const QImage img = PhotoRenderer::decode(raw, 0, 80, &error);
    ASSERT_EQ(img.size(), QSize(480, 480)) << error.toStdString();
    for (auto [x, y] : {std::pair{0, 0}, {479, 0}, {0, 479}, {479, 479}, {100, 200}}) {
        const uchar* p = img.constScanLine(y) + 3 * x;
        EXPECT_EQ((Rgb888{p[0], p[1], p[2]}), rgb565ToRgb888(ramp(x + 80, y)));
    }

    // 55 x 55 from rows of 56 stored pixels; 76 x 76 from rows of 80 with paddings on both sides.
    EXPECT_EQ(PhotoRenderer::decode(rgb565Picture(56, 55, ramp), 0, 0, &error).size(),
              QSize(55, 55));
    // 80 x 79 x 2 = 12640 bytes, which the table reads as 76 x 76 stored in rows of 80. hpad 5
    // gives 76 - 10 = 66 columns and vpad 3 gives 76 - 6 = 70 rows. Output row 69 is therefore
    // source row 72, starting at column 5.
    const QImage small = PhotoRenderer::decode(rgb565Picture(80, 79, ramp), 3, 5, &error);
    ASSERT_EQ(small.size(), QSize(66, 70));
    EXPECT_EQ(small.constScanLine(0)[0], rgb565ToRgb888(ramp(5, 3)).r);
    EXPECT_EQ(small.constScanLine(69)[1], rgb565ToRgb888(ramp(5, 72)).g);
}

// Three kinds of input must fail. 1000 and 0 are not in the size table, and 691200 is in the table
// but decode still rejects it. For 160 x 120, a vpad of 60 or an hpad of 80 leaves zero rows or
// columns, and an hpad of 400 on 640 columns goes below zero. A negative padding also fails. Each
// case must give a null image and a non-empty error.
TEST(PhotoRenderer, UndecodableSizesAndPaddingsThatLeaveNothingAreErrors) {
    struct Case {
        qsizetype size;
        int vpad, hpad;
    };
    for (const Case& c : {Case{1000, 0, 0}, Case{0, 0, 0}, Case{691200, 0, 0}, Case{38400, 60, 0},
                          Case{38400, 0, 80}, Case{614400, 0, 400}, Case{6160, -1, 0}}) {
        QString error;
        EXPECT_TRUE(
            PhotoRenderer::decode(QByteArray(c.size, '\0'), c.vpad, c.hpad, &error).isNull())
            << c.size << " " << c.vpad << " " << c.hpad;
        EXPECT_FALSE(error.isEmpty());
    }
    QTemporaryDir dir;
    QString error;
    const QByteArray raw(1000, '\0');
    // A picture that cannot be decoded must not leave a partial or empty file behind, even when no
    // output path is asked for.
    EXPECT_FALSE(PhotoRenderer::write(picture(raw), PhotoFileFormat::Jpeg, dir.path(), "3", nullptr,
                                      &error));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(PhotoRenderer, WritesBaselineJpegAnd24BitBmpAndFullResolutionCopies) {
    QTemporaryDir dir;
    const QByteArray raw = rgb565Picture(160, 120, [](int, int) { return 0xF800; });
    QString path, error;

    // The paddings in the struct are vpad 10 and hpad 20. 160 - 40 = 120 columns and 120 - 20 =
    // 100 rows, hence the 120 x 100 JPEG checked below. The tolerance of 6 allows for JPEG's lossy
    // colours around the pure 248 red.
    ASSERT_TRUE(PhotoRenderer::write({raw, false, QString(), 10, 20}, PhotoFileFormat::Jpeg,
                                     dir.path(), "11", &path, &error))
        << error.toStdString();
    EXPECT_EQ(path, dir.filePath("11.jpg"));
    QFile jpg(path);
    ASSERT_TRUE(jpg.open(QIODevice::ReadOnly));
    const QByteArray jpeg = jpg.readAll();
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    EXPECT_TRUE(jpeg.contains("\xFF\xC0"));   // baseline frame
    EXPECT_FALSE(jpeg.contains("\xFF\xC2"));  // no progressive frame
    const QImage decoded = QImage::fromData(jpeg);
    EXPECT_EQ(decoded.size(), QSize(120, 100));
    EXPECT_NEAR(decoded.pixelColor(60, 50).red(), 248, 6);
    EXPECT_NEAR(decoded.pixelColor(60, 50).green(), 0, 6);

    ASSERT_TRUE(
        PhotoRenderer::write(picture(raw), PhotoFileFormat::Bmp, dir.path(), "11", &path, &error));
    QFile bmpFile(path);
    ASSERT_TRUE(bmpFile.open(QIODevice::ReadOnly));
    const QByteArray bmp = bmpFile.readAll();
    LeReader r(bmp);
    EXPECT_EQ(bmp.left(2), "BM");
    // In the 24-bit BMP, bits per pixel sits at offset 28 and width at offset 18. 160 x 3 = 480
    // bytes per row is already a multiple of four, so the file is the 54-byte header plus 120 rows
    // with no padding.
    EXPECT_EQ(r.u16(28), 24);
    EXPECT_EQ(r.u32(18), 160u);
    EXPECT_EQ(bmp.size(), 54 + 160 * 3 * 120);
    EXPECT_EQ(QImage::fromData(bmp).pixelColor(3, 3), QColor(248, 0, 0));

    const QByteArray master("full resolution bytes");
    // Full-resolution bytes are copied as they are. The requested Bmp format is ignored, and the
    // name takes the device's extension ".JPG".
    ASSERT_TRUE(PhotoRenderer::write({master, true, ".JPG", 0, 0}, PhotoFileFormat::Bmp, dir.path(),
                                     "4", &path, &error));
    EXPECT_EQ(path, dir.filePath("4.JPG"));
    QFile copy(path);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), master);

    // A second job into the same folder keeps the earlier file of that tile index: the other
    // picture takes the next free name.
    const QByteArray other = rgb565Picture(160, 120, [](int, int) { return 0x001F; });
    // The new file gets the name "11 (1).bmp" and the earlier "11.bmp" is left untouched. Four
    // files remain: 11.jpg, 11.bmp, 4.JPG and 11 (1).bmp.
    ASSERT_TRUE(PhotoRenderer::write(picture(other), PhotoFileFormat::Bmp, dir.path(), "11", &path,
                                     &error));
    EXPECT_EQ(path, dir.filePath("11 (1).bmp"));
    EXPECT_EQ(QImage(path).pixelColor(3, 3), QColor(0, 0, 248));
    EXPECT_EQ(QImage(dir.filePath("11.bmp")).pixelColor(3, 3), QColor(248, 0, 0));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);  // no temporary files left
}

// Four calls must fail: an extension that climbs out with "..", a tile name containing "../", a
// folder that does not exist and is not created, and a format value outside the named ones. None
// of them may leave a file in the folder.
TEST(PhotoRenderer, RefusesNamesOutsideTheFolderAndUnwritableFolders) {
    QTemporaryDir dir;
    QString error;
    const QByteArray raw(38400, '\0');
    EXPECT_FALSE(PhotoRenderer::write({raw, true, "/../x", 0, 0}, PhotoFileFormat::Jpeg, dir.path(),
                                      "1", nullptr, &error));
    EXPECT_FALSE(PhotoRenderer::write(picture(raw), PhotoFileFormat::Jpeg, dir.path(), "../1",
                                      nullptr, &error));
    EXPECT_FALSE(PhotoRenderer::write(picture(raw), PhotoFileFormat::Jpeg,
                                      dir.filePath("missing/deeper"), "1", nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(
        PhotoRenderer::write(picture(raw), PhotoFileFormat(3), dir.path(), "1", nullptr, &error));
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// The resolution a picture carries (that of the display it was made on: 96 dpi on most
// screens, 100 without one, 192 on a doubled one) never reaches the written file.
TEST(PhotoEncoders, WriteFixedResolutionFieldsWhateverThePictureCarries) {
    // Four densities are tried. Because each encoding must equal the one before it byte for byte,
    // no part of either file may depend on the picture's dots-per-metre.
    QImage picture(12, 8, QImage::Format_RGB888);
    picture.fill(QColor(10, 200, 30));
    QByteArray bmp, jpeg;
    for (const int dotsPerMetre : {3780, 3937, 7559, 2835}) {
        SCOPED_TRACE(dotsPerMetre);
        QImage image = picture;
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        const QByteArray b = BmpEncoder::encode(image);
        LeReader r(b);
        EXPECT_EQ(r.u32(38), 3780u);  // pixels per metre, across
        EXPECT_EQ(r.u32(42), 3780u);  // and down
        if (!bmp.isEmpty()) {
            EXPECT_EQ(b, bmp);
        }
        bmp = b;

        const QByteArray j = JpegEncoder::encode(image, 90, nullptr);
        ASSERT_EQ(j.mid(6, 5), QByteArray("JFIF\0", 5));
        EXPECT_EQ(j.mid(13, 5), QByteArray("\0\0\1\0\1", 5));  // no unit, 1:1
        if (!jpeg.isEmpty()) {
            EXPECT_EQ(j, jpeg);
        }
        jpeg = j;
    }
}

// 55 pixels x 3 bytes = 165, padded to 168 per row. Two rows are 336 bytes after the 54-byte
// header. Reading pixel 54 checks that the last real pixel of the row survives the padding.
TEST(BmpEncoder, PadsRowsToFourBytes) {
    QImage img(55, 2, QImage::Format_RGB888);
    img.fill(QColor(1, 2, 3));
    const QByteArray bmp = BmpEncoder::encode(img);
    EXPECT_EQ(bmp.size(), 54 + 2 * 168);
    EXPECT_EQ(QImage::fromData(bmp, "BMP").pixelColor(54, 1), QColor(1, 2, 3));
}
