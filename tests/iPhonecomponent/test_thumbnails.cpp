#include "PhotoDbBuilder.h"

#include "iPhonecomponent/Rgb565.h"
#include "iPhonecomponent/ThumbnailDecoder.h"
#include "iPhonecomponent/TiPhone.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::testing;

namespace {

std::uint16_t pattern(int x, int y, int seed) {
    return std::uint16_t((x * 31 + y * 7 + seed * 1013) * 2654435761u >> 7);
}

Rgb888 pixelAt(const QImage& img, int x, int y) {
    const uchar* p = img.constScanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        iphone.setProcessInstalledPath(dir.path() + "/");
    }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    TiPhone iphone;
};

}  // namespace

TEST_F(ThumbnailTest, F3009DecodesTheRightPictureAndReturnsMode16) {
    // Two pictures in the thumbnail file; image 65's is the second. A 55 x 55 container comes
    // first in its record and must be passed over.
    QByteArray thumbs = rgb565Picture(160, 120, [](int x, int y) { return pattern(x, y, 1); });
    thumbs += rgb565Picture(160, 120, [](int x, int y) { return pattern(x, y, 2); });
    write("Pdaq.ant", thumbs);
    PhotoDbBuilder b;
    b.images = {{64, {{2, 0, 38400}}}, {65, {{2, 0, 6160}, {2, 38400, 38400}}}};
    write("Pdbp.ant", b.build());
    iphone.read_photodatabase();

    QImage bitmap;
    int mode = 1;
    iphone.ReadImageFrom_F3009_1(65, mode, bitmap);
    EXPECT_EQ(mode, 16);
    ASSERT_EQ(bitmap.size(), QSize(160, 120));
    EXPECT_EQ(bitmap.format(), QImage::Format_RGB888);
    for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}, {77, 41}})
        EXPECT_EQ(pixelAt(bitmap, x, y), rgb565ToRgb888(pattern(x, y, 2))) << x << "," << y;

    // An ID that is not there gives no picture, never the first record's.
    mode = 1;
    iphone.ReadImageFrom_F3009_1(999, mode, bitmap);
    EXPECT_EQ(pixelAt(bitmap, 5, 5), rgb565ToRgb888(pattern(5, 5, 2)));
}

TEST_F(ThumbnailTest, F3004DropsThe56thStoredPixelOfEveryRow) {
    write("Pdap.ant", QByteArray(8192, '\0') + rgb565Picture(56, 55, [](int x, int) {
                          return x == 55 ? 0xFFFF : 0xF800;
                      }));
    PhotoDbBuilder b;
    b.images = {{7, {{2, 8192, 6160}}}};
    write("Pdbp.ant", b.build());
    iphone.read_photodatabase();

    QImage bitmap;
    int mode = 1;
    iphone.ReadImageFrom_F3004_1(7, mode, bitmap);
    EXPECT_EQ(mode, 14);
    ASSERT_EQ(bitmap.size(), QSize(55, 55));
    for (int y = 0; y < 55; ++y)
        for (int x = 0; x < 55; ++x) ASSERT_EQ(pixelAt(bitmap, x, y), (Rgb888{248, 0, 0}));
}

TEST_F(ThumbnailTest, NothingDecodedLeavesTheBitmapAsItWas) {
    write("Pdaq.ant", rgb565Picture(160, 120, [](int, int) { return 0x07E0; }));
    PhotoDbBuilder b;
    // Image 1: its only container has the 32-bit value 5 at offset 12. Image 2: a container of
    // type 0x10005 is examined by the decoders, which compare all 32 bits. Image 3: the picture
    // lies past the end of the thumbnail file.
    b.images = {{1, {{5, 0, 38400}}}, {2, {{0x10005, 0, 38400}}}, {3, {{2, 38400, 38400}}}};
    write("Pdbp.ant", b.build());
    iphone.read_photodatabase();

    const auto untouched = [&](qint64 id) {
        QImage bitmap(3, 2, QImage::Format_RGB32);
        bitmap.fill(Qt::blue);
        int mode = 1;
        iphone.ReadImageFrom_F3009_1(id, mode, bitmap);
        return bitmap.size() == QSize(3, 2) && bitmap.pixelColor(1, 1) == QColor(Qt::blue);
    };
    EXPECT_TRUE(untouched(1));
    QImage converted(3, 2, QImage::Format_RGB32);
    int mode = 1;
    iphone.ReadImageFrom_F3009_1(1, mode, converted);
    EXPECT_EQ(converted.format(), QImage::Format_RGB888);  // the pixel format is set all the same
    EXPECT_TRUE(untouched(3));
    QImage bitmap;
    mode = 1;
    iphone.ReadImageFrom_F3009_1(2, mode, bitmap);
    EXPECT_EQ(bitmap.size(), QSize(160, 120));

    QFile::remove(dir.filePath("Pdaq.ant"));
    EXPECT_TRUE(untouched(2));
}

TEST_F(ThumbnailTest, CameraRollSlotsStartAtSlotTimesSlotSize) {
    // Slot 2 of the 158-pixel file starts at byte 101176; fill it and mark the slot before it.
    QByteArray file(3 * 50588, '\0');
    const QByteArray slot = rgb565Picture(160, 158, [](int x, int y) { return pattern(x, y, 3); });
    file.replace(101176, slot.size(), slot);
    file[101175] = char(0xFF);
    write("Pdst.ant", file);

    QImage bitmap;
    iphone.ReadImageFrom_158x158(2, bitmap);
    ASSERT_EQ(bitmap.size(), QSize(158, 158));
    EXPECT_EQ(pixelAt(bitmap, 0, 0), rgb565ToRgb888(pattern(0, 0, 3)));
    EXPECT_EQ(pixelAt(bitmap, 157, 157), rgb565ToRgb888(pattern(157, 157, 3)));
    EXPECT_THROW(iphone.ReadImageFrom_158x158(3, bitmap), ThumbnailError);
    EXPECT_THROW(iphone.ReadImageFrom_158x158(-1, bitmap), ThumbnailError);

    write("Pdst.ant", QByteArray(28828 * 2 - 1, '\0'));
    iphone.ReadImageFrom_120x120(0, bitmap);
    EXPECT_EQ(bitmap.size(), QSize(115, 115));
    EXPECT_THROW(iphone.ReadImageFrom_120x120(1, bitmap), ThumbnailError);  // partly past the end

    QFile::remove(dir.filePath("Pdst.ant"));
    EXPECT_THROW(iphone.ReadImageFrom_120x120(0, bitmap), ThumbnailError);
}
