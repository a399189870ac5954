/*
 * Tests the image helpers that turn a skin strip into a control's picture. They cut the nth frame
 * from a horizontal strip, stretch a frame by repeating its centre line or its middle slice while
 * keeping the ends pixel exact, make a key colour transparent, and flatten an icon into a
 * one-colour disabled silhouette. coordinateImage marks each pixel with its own column and row, so
 * any output pixel can be traced back to its source. at converts to ARGB32 before reading, so
 * comparisons do not depend on premultiplied storage.
 */
#include "controls/SkinImage.h"

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

// A frame whose every pixel tells where it came from: red = column, green = row.
QImage coordinateImage(int width, int height, qreal dpr = 1.0) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // qRgb keeps only the low 8 bits of each channel, so coordinates stay distinct only below 32.
    // The widest frame here is 30.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 8, y * 8, 200));
    // The ratio is set after filling, so the encoded coordinates are device pixels.
    image.setDevicePixelRatio(dpr);
    return image;
}

QRgb at(const QImage& image, int x, int y) {
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

TEST(CutFrame, TakesTheNthFrameAndKeepsTheRatio) {
    QImage strip(50, 10, QImage::Format_ARGB32);
    for (int x = 0; x < 50; ++x)
        for (int y = 0; y < 10; ++y) strip.setPixel(x, y, qRgb(x / 10 * 50, 0, 0));
    for (int frame = 1; frame <= 5; ++frame) {
        const QImage f = cutFrame(strip, 5, frame);
        ASSERT_EQ(f.size(), QSize(10, 10));
        EXPECT_EQ(qRed(at(f, 0, 0)), (frame - 1) * 50);
        EXPECT_EQ(qRed(at(f, 9, 9)), (frame - 1) * 50);
    }
    // Frames are numbered from 1, so 0 and any number past the frame count give a null image.
    EXPECT_TRUE(cutFrame(strip, 5, 0).isNull());
    EXPECT_TRUE(cutFrame(strip, 5, 6).isNull());

    // This gives 100 x 20 device pixels at ratio 2, so frame 2 is 20 x 20 in device pixels and 10
    // x 10 logical.
    QImage twice = strip.scaled(100, 20);
    twice.setDevicePixelRatio(2.0);
    const QImage f = cutFrame(twice, 5, 2);
    EXPECT_EQ(f.size(), QSize(20, 20));
    EXPECT_EQ(f.devicePixelRatio(), 2.0);
    EXPECT_EQ(logicalSize(f), QSize(10, 10));
}

TEST(CentreLineStretched, BothEndsKeepTheirPixels) {
    const QImage frame = coordinateImage(7, 5);
    const QImage out = centreLineStretched(frame, QSize(20, 9), 1.0);
    ASSERT_EQ(out.size(), QSize(20, 9));
    // Columns: 0..2 from the left half, 16..19 are source columns 3..6, the rest column 3.
    // Rows: 0..1 from the top half, 6..8 are source rows 2..4, the rest row 2.
    for (int y = 0; y < 9; ++y) {
        // With a height of 5, the top half is 5/2 = 2 rows and the bottom part is 5/2 + 1 = 3
        // rows, flush with the bottom since the height is odd. So rows 6..8 take source rows 2..4,
        // and row 2 fills the gap.
        const int sy = y < 2 ? y : (y >= 6 ? y - 4 : 2);
        for (int x = 0; x < 20; ++x) {
            // With a width of 7, the left half is 3 columns and the right part is 4 columns
            // (source 3..6), placed at output columns 16..19.
            const int sx = x < 3 ? x : (x >= 16 ? x - 13 : 3);
            EXPECT_EQ(at(out, x, y), at(frame, sx, sy)) << x << "," << y;
        }
    }
}

TEST(CentreLineStretched, AnEvenHeightEndsOneRowAboveTheBottomEdge) {
    const QImage frame = coordinateImage(7, 6);
    const QImage out = centreLineStretched(frame, QSize(7, 9), 1.0);
    ASSERT_EQ(out.size(), QSize(7, 9));
    // Rows 0..2 the top half, the bottom part (source rows 3..5) from h/2 + 1 = 4 rows above the
    // bottom edge: rows 5..7; the last row is left as the band did not reach it.
    for (int y = 0; y < 8; ++y) {
        // The top half is rows 0..2, and the 4-row bottom part lands on output rows 5..8. Its
        // first row, source row 3, is the band row, so rows 3..7 match source rows 3, 3, 3, 4 and
        // 5.
        const int sy = y < 3 ? y : (y >= 5 ? y - 2 : 3);
        EXPECT_EQ(at(out, 2, y), at(frame, 2, sy)) << y;
    }
    // The output starts transparent, so row 8, which nothing drew on, stays clear.
    EXPECT_EQ(qAlpha(out.pixel(2, 8)), 0);
}

TEST(CentreLineStretched, WorksInDevicePixelsAtTwice) {
    const QImage frame = coordinateImage(14, 10, 2.0);  // a 7 x 5 logical frame at 2x
    const QImage out = centreLineStretched(frame, QSize(20, 9), 2.0);
    ASSERT_EQ(out.size(), QSize(40, 18));
    EXPECT_EQ(out.devicePixelRatio(), 2.0);
    // The whole 2x left half (7 device columns) and right part survive unscaled.
    for (int x = 0; x < 7; ++x) EXPECT_EQ(at(out, x, 0), at(frame, x, 0));
    // The 7 right-part device columns (source 7..13) land on output columns 33..39, and the bottom
    // row 9 lands on row 17.
    for (int x = 0; x < 7; ++x) EXPECT_EQ(at(out, 33 + x, 17), at(frame, 7 + x, 9));
    // The middle of the output shows the centre device column 7 and row 5.
    EXPECT_EQ(at(out, 20, 8), at(frame, 7, 5));
}

TEST(CentreLineStretched, ScalesA1xFrameForA2xTarget) {
    // A 1x source asked for at ratio 2 comes out at 14 x 10 device pixels with the same logical
    // size.
    const QImage out = centreLineStretched(coordinateImage(7, 5), QSize(7, 5), 2.0);
    EXPECT_EQ(out.size(), QSize(14, 10));
    EXPECT_EQ(logicalSize(out), QSize(7, 5));
}

TEST(ThreeSliceStretched, KeepsFiveColumnsAtEachEnd) {
    const QImage frame = coordinateImage(30, 4);
    // 30 onto 118: each end keeps 5 columns, and the middle 20 columns widen to 108.
    const QImage out = threeSliceStretched(frame, 118, 1.0, 5);
    ASSERT_EQ(out.size(), QSize(118, 4));
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(at(out, x, 1), at(frame, x, 1));
        EXPECT_EQ(at(out, 113 + x, 1), at(frame, 25 + x, 1));
    }
    // The middle slice keeps its first and last source columns (5 and 24) at its edges.
    EXPECT_EQ(at(out, 5, 1), at(frame, 5, 1));
    EXPECT_EQ(at(out, 112, 1), at(frame, 24, 1));
}

TEST(KeyedOut, MagentaBecomesTransparent) {
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 255));
    // Only an exact match with the key is cleared; this near-magenta pixel is kept.
    image.setPixel(1, 0, qRgb(254, 0, 255));
    const QImage out = keyedOut(image, QColor(255, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(1, 0), qRgb(254, 0, 255));
}

TEST(DisabledSilhouette, BottomLeftIsTheBackground) {
    QImage icon(3, 3, QImage::Format_RGB32);
    icon.fill(qRgb(255, 255, 255));
    icon.setPixel(1, 1, qRgb(200, 0, 0));
    icon.setPixel(2, 0, qRgb(0, 0, 90));
    const QImage out = disabledSilhouette(icon, QColor(10, 20, 30));
    // The bottom-left pixel's colour (white) is taken as the background, so every white pixel
    // turns transparent. Every other pixel becomes the given colour, fully opaque.
    EXPECT_EQ(qAlpha(out.pixel(0, 2)), 0);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(1, 1), qRgba(10, 20, 30, 255));
    EXPECT_EQ(out.pixel(2, 0), qRgba(10, 20, 30, 255));
}

TEST(DisabledSilhouette, KeepsTheCoverageOfAlphaPictures) {
    QImage icon(2, 2, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(1, 0, qRgba(255, 0, 0, 128));
    const QImage out = disabledSilhouette(icon, QColor(10, 20, 30));
    // A half-transparent pixel keeps its alpha of 128 and takes the silhouette colour.
    EXPECT_EQ(out.pixel(1, 0), qRgba(10, 20, 30, 128));
    EXPECT_EQ(qAlpha(out.pixel(0, 1)), 0);
}

}  // namespace
}  // namespace lumidrop
