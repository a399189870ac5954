/*
 * Checks that skinned controls running at device pixel ratio 2 draw from the 2x skin strip rather
 * than an enlarged 1x strip. drawnFrom paints a SkinnedButtonLook onto a transparent image sized
 * in device pixels, and this gives reference pictures for both strips. A grabbed TIPTButton is
 * then compared pixel by pixel with those references. Other tests check that the ends of a
 * stretched 2x frame stay unscaled, and that a radio box keeps its logical size at 2x.
 */
#include "ControlsTestSupport.h"
#include "controls/Artwork.h"
#include "controls/ControlPainter.h"
#include "controls/IPTButton.h"
#include "controls/XP_RadioBox.h"

#include <QPainter>

#include <gtest/gtest.h>
#include <memory>

namespace lumidrop {
namespace {

class HiDpiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With this setting the button's devicePixelRatioF() is asserted to be 2.0 below.
        test::controlsApp(2);
        window = std::make_unique<QWidget>();
        window->resize(300, 100);
    }
    std::unique_ptr<QWidget> window;
};

// The button as it looks when drawn from the given strip on a transparent background.
QImage drawnFrom(const QImage& strip, QSize size, qreal dpr) {
    // The buffer is sized in device pixels, so 100 x 29 at 2.0 gives 200 x 58. Setting the ratio
    // lets the painter work in logical coordinates.
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    SkinnedButtonLook look;
    look.strip = strip;
    look.size = size;
    look.dpr = dpr;
    paintSkinnedButton(p, look);
    p.end();
    // The grab below is converted to the same format, so raw pixel values can be compared
    // directly.
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST_F(HiDpiTest, ButtonsDrawThe2xSkin) {
    auto* b = new TIPTButton(window.get());
    b->setGeometry(10, 10, 100, 29);
    window->show();
    ASSERT_EQ(b->devicePixelRatioF(), 2.0);
    const QImage grabbed = b->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // 100 x 29 logical at ratio 2.
    ASSERT_EQ(grabbed.size(), QSize(200, 58));

    const QString name = QString::fromLatin1(Artwork::IPTButton);
    const QImage sharp = drawnFrom(Artwork::skinStrip(name, 2.0), QSize(100, 29), 2.0);
    const QImage blurred = drawnFrom(Artwork::skinStrip(name, 1.0), QSize(100, 29), 2.0);
    // If the two strips drew the same, the comparison could not show which strip the button used.
    ASSERT_NE(sharp, blurred);
    // Compare where the skin is opaque, so the window's background does not count.
    int compared = 0;
    for (int y = 0; y < 58; ++y) {
        for (int x = 0; x < 200; ++x) {
            // Pixels that are not fully opaque mix in whatever lies behind them, and that differs
            // between the grab and the transparent reference.
            if (qAlpha(sharp.pixel(x, y)) != 255)
                continue;
            ASSERT_EQ(grabbed.pixel(x, y), sharp.pixel(x, y)) << x << "," << y;
            ++compared;
        }
    }
    // Requiring more than half the pixels keeps a mostly transparent skin from passing with almost
    // nothing compared.
    EXPECT_GT(compared, 200 * 58 / 2);
}

TEST_F(HiDpiTest, EndsOfThe2xSkinStayPixelExact) {
    const QImage strip = Artwork::skinStrip(QString::fromLatin1(Artwork::IPTButton), 2.0);
    // 31 logical pixels is exactly the 62-pixel 2x frame, so nothing is stretched.
    const QImage narrow = drawnFrom(strip, QSize(31, 29), 2.0);
    const QImage wide = drawnFrom(strip, QSize(120, 29), 2.0);
    // The 2x frame is 62 device pixels wide: 31 of them stay at each end.
    for (int y = 0; y < 58; ++y) {
        for (int x = 0; x < 31; ++x) {
            ASSERT_EQ(wide.pixel(x, y), narrow.pixel(x, y));
            // The wide image is 240 device pixels, so its last 31 columns (209..239) must match
            // the narrow image's columns 31..61.
            ASSERT_EQ(wide.pixel(240 - 31 + x, y), narrow.pixel(31 + x, y));
        }
    }
}

TEST_F(HiDpiTest, RadioFrameKeepsItsLogicalSize) {
    auto* box = new TXP_RadioBox(window.get());
    window->show();
    const QImage grabbed = box->grab().toImage();
    // The 121 x 17 logical control grabs as 242 x 34 device pixels.
    EXPECT_EQ(grabbed.size(), QSize(242, 34));
    const QImage strip = Artwork::skinStrip(QString::fromLatin1(Artwork::XPRadioBox), 2.0);
    // The strip is measured in device pixels: six 13 x 13 logical frames at 2x are 26 x 26 each,
    // and 6 x 26 = 156.
    EXPECT_EQ(strip.size(), QSize(156, 26));
}

}  // namespace
}  // namespace lumidrop
