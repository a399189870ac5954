/*
 * Checks the skin artwork through Artwork's lookups: every named picture loads at scales 1 and 2
 * with matching device pixel ratios and an alpha channel; skin strips hold their frame count and
 * frame size; overlay and window pieces have their sizes and key pixels; application icons exist
 * at each listed size; and an icon picks the 2x picture for a ratio of 2. SetUp only creates the
 * test application that image and icon loading run under.
 */
#include "ControlsTestSupport.h"
#include "controls/Artwork.h"
#include "controls/SkinRules.h"
#include "common/TestImages.h"

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

class ArtworkTest : public ::testing::Test {
protected:
    void SetUp() override { test::controlsApp(); }
};

TEST_F(ArtworkTest, EveryPictureShipsAt1xAnd2x) {
    ASSERT_FALSE(Artwork::names().isEmpty());
    for (const QString& name : Artwork::names()) {
        const QImage one = Artwork::image(name, 1.0);
        const QImage two = Artwork::image(name, 2.0);
        ASSERT_FALSE(one.isNull()) << qPrintable(name);
        ASSERT_FALSE(two.isNull()) << qPrintable(name);
        EXPECT_EQ(one.devicePixelRatio(), 1.0) << qPrintable(name);
        EXPECT_EQ(two.devicePixelRatio(), 2.0) << qPrintable(name);
        // The 2x picture is exactly twice the 1x in pixels, and its device-independent size is the
        // 1x size again, e.g. 18x18 at 1x is 36x36 at 2x and reports 18x18 device-independent.
        EXPECT_EQ(two.size(), one.size() * 2) << qPrintable(name);
        EXPECT_EQ(two.deviceIndependentSize().toSize(), one.size()) << qPrintable(name);
        EXPECT_TRUE(one.hasAlphaChannel()) << qPrintable(name);
    }
    // An unknown name gives a null image, also at scale 2.
    EXPECT_TRUE(Artwork::image(QStringLiteral("NO_SUCH_PICTURE"), 2.0).isNull());
}

// Expected layout of one strip: frames side by side in a single row, each of the given size, so 5
// IPTButtonSmall frames of 18x18 make a 90x18 strip.
struct StripCase {
    const char* name;
    int frames;
    QSize frame;
};

TEST_F(ArtworkTest, SkinStripsHoldTheirFrames) {
    const StripCase cases[] = {
        {Artwork::IPTButtonSmall, 5, {18, 18}}, {Artwork::XPButtonSmall, 5, {21, 20}},
        {Artwork::IPTButton, 5, {31, 29}},      {Artwork::LunaButton, 5, {31, 24}},
        {Artwork::Button2, 2, {30, 24}},        {Artwork::XPRadioBox, 6, {13, 13}},
    };
    for (const StripCase& c : cases) {
        const QImage strip = Artwork::skinStrip(QString::fromLatin1(c.name), 1.0);
        EXPECT_EQ(strip.size(), QSize(c.frame.width() * c.frames, c.frame.height())) << c.name;
        // Every frame differs from the one before it: each state has its own look.
        for (int i = 2; i <= c.frames; ++i) {
            const QRect a = frameRect(strip.size(), c.frames, i - 1);
            const QRect b = frameRect(strip.size(), c.frames, i);
            EXPECT_NE(strip.copy(a), strip.copy(b)) << c.name << " frame " << i;
        }
    }
}

TEST_F(ArtworkTest, TileOverlays) {
    // Converted to ARGB32 so that pixel() reads every picture in one known format before its
    // values are compared.
    const QImage veil = Artwork::image(QString::fromLatin1(Artwork::MaskBack), 1.0)
                            .convertToFormat(QImage::Format_ARGB32);
    // MaskBack is a single pixel: white at alpha 151.
    ASSERT_EQ(veil.size(), QSize(1, 1));
    EXPECT_EQ(veil.pixel(0, 0), qRgba(255, 255, 255, 151));

    const QImage badge = Artwork::image(QString::fromLatin1(Artwork::Mask), 1.0)
                             .convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(badge.size(), QSize(22, 22));
    // Both opposite corners of the 22x22 badge are fully transparent, while (11,4), near its top
    // middle, is opaque and mostly red.
    EXPECT_EQ(qAlpha(badge.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(badge.pixel(21, 21)), 0);
    const QRgb red = badge.pixel(11, 4);
    EXPECT_EQ(qAlpha(red), 255);
    EXPECT_GT(qRed(red), 180);
    EXPECT_LT(qGreen(red), 100);
    // The white check mark runs through its middle.
    EXPECT_GT(test::countColour(badge, qRgb(255, 255, 255), QRect(7, 9, 9, 6)), 0);
}

TEST_F(ArtworkTest, WindowPiecesHaveTheWindowsSizes) {
    const struct {
        const char* name;
        QSize size;
    } cases[] = {
        {Artwork::MainFrame, {836, 570}},   {Artwork::MainTitleBar, {836, 37}},
        {Artwork::MainSideLeft, {4, 498}},  {Artwork::MainSideRight, {5, 498}},
        {Artwork::MainBottom, {836, 35}},   {Artwork::Notifier, {345, 24}},
        {Artwork::CopyCapLeft, {13, 29}},   {Artwork::CopyCapRight, {13, 29}},
        {Artwork::PanelSelect, {91, 21}},   {Artwork::RightPanel, {189, 436}},
        {Artwork::PanelInfo, {393, 137}},   {Artwork::PanelInfoStrip, {393, 36}},
        {Artwork::ReportFrame, {334, 191}}, {Artwork::ReportTitleBar, {334, 30}},
        {Artwork::ReportSide, {1, 143}},    {Artwork::ReportBottom, {334, 18}},
        {Artwork::TitleMinimize, {12, 12}}, {Artwork::TitleHelp, {12, 12}},
        {Artwork::TitleClose, {12, 12}},
    };
    // Each window piece has its exact size at scale 1.
    for (const auto& c : cases)
        EXPECT_EQ(Artwork::image(QString::fromLatin1(c.name), 1.0).size(), c.size) << c.name;

    const QImage frame = Artwork::image(QString::fromLatin1(Artwork::MainFrame), 1.0)
                             .convertToFormat(QImage::Format_ARGB32);
    // Rounded corners: outside them the frame is transparent; inside it is opaque.
    EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 0);
    // (835,569) is the bottom-right pixel of the 836x570 frame; (400,18) lies within the 37-pixel
    // title bar height, where the frame is opaque.
    EXPECT_EQ(qAlpha(frame.pixel(835, 569)), 0);
    EXPECT_EQ(qAlpha(frame.pixel(400, 18)), 255);
    const QImage report = Artwork::image(QString::fromLatin1(Artwork::ReportFrame), 1.0)
                              .convertToFormat(QImage::Format_ARGB32);
    // (167,100) is near the centre of the 334x191 report frame, where the fill is exactly
    // (219,219,229).
    EXPECT_EQ(report.pixel(167, 100), qRgb(219, 219, 229));
    EXPECT_EQ(qAlpha(report.pixel(0, 0)), 0);
}

TEST_F(ArtworkTest, ApplicationIconInEverySize) {
    // applicationIconSizes lists square edge lengths; the file at each path must load at exactly
    // that size.
    for (int size : Artwork::applicationIconSizes()) {
        const QImage icon(Artwork::applicationIconPath(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    // The combined icon offers at least the 16x16 and 256x256 sizes.
    const QList<QSize> sizes = Artwork::applicationIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
}

// A 22x22 pixmap asked for at ratio 2 is 44x44 device pixels, and largestDifference against the 2x
// image is at most 1.
TEST_F(ArtworkTest, IconsPickThe2xPicture) {
    const QPixmap pixmap =
        Artwork::icon(QString::fromLatin1(Artwork::Mask)).pixmap(QSize(22, 22), 2.0);
    EXPECT_EQ(pixmap.size(), QSize(44, 44));
    EXPECT_LE(test::largestDifference(pixmap.toImage(),
                                      Artwork::image(QString::fromLatin1(Artwork::Mask), 2.0)),
              1);
}

}  // namespace
}  // namespace lumidrop
