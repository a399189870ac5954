// The status panel's layout and bar rules, measured with the panel's own font, and what it paints.
#include "ControlsTestSupport.h"
#include "controls/SunPanel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace lumidrop;

namespace {

// Counts the paints the panel really gets.
class CountingPanel : public TSunPanel {
public:
    // Incremented on each paint event the widget receives; tests read it before and after settle()
    // to see whether a change led to a repaint.
    int paints = 0;

protected:
    // Counts first, then runs the panel's own painting, so layout and drawing behave as in a plain
    // TSunPanel.
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        TSunPanel::paintEvent(e);
    }
};

// Panel height used throughout; the caption's top and the bar's insets come from it, e.g. the bar
// is kHeight - 18 = 12 pixels tall.
constexpr int kHeight = 30;

// Every panel under test gets this font and textWidth() measures with it, so the expected
// coordinates match what the panel measures; another point size would shift them all.
QFont panelFont() {
    QFont f = QApplication::font();
    f.setPointSize(9);
    return f;
}

// Width of the text's bounding size with no flags, the measure the layout expectations below are
// built on.
int textWidth(const QString& text) {
    return QFontMetrics(panelFont()).size(0, text).width();
}

// Three rounds of event processing give queued update() calls time to become paint events before
// paints is read.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Widgets need the application object the other control tests share.
class SunPanel : public ::testing::Test {
protected:
    // The shared application must exist before any widget is constructed.
    void SetUp() override { test::controlsApp(); }
};

}  // namespace

TEST(StatusText, LongTextsAreCutTo46CharactersAndDots) {
    const QString s46(46, 'a');
    const QString s47 = s46 + "b";
    // Up to 46 characters pass unchanged; 47 keep the first 46 and gain three dots, 49 characters
    // in all.
    EXPECT_EQ(statusLineText(s46), s46);
    EXPECT_EQ(statusLineText(s47), s46 + "...");
    EXPECT_EQ(statusLineText(s47).size(), 49);
    EXPECT_EQ(statusLineText(""), "");
    EXPECT_EQ(statusLineText("Copy Finished"), "Copy Finished");
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString(45, 'a') + QString::fromUtf8("\xF0\x9F\x93\xB7") + "tail";
    // 45 letters plus a surrogate pair put the pair's two halves at positions 46 and 47; cutting
    // at 46 would split it, so the cut falls back to the 45 letters.
    EXPECT_EQ(statusLineText(emoji), QString(45, 'a') + "...");
}

TEST_F(SunPanel, CaptionIsCentredWithoutTheBarAndLeftWithIt) {
    struct Case {
        QString caption;
        int width;
    };
    for (const Case& c : {Case{"Waiting For iPhone", 400}, Case{"Copying 12 of 400 files.", 300},
                          Case{"A much longer status caption for the bar", 500}}) {
        TSunPanel panel;
        panel.setFont(panelFont());
        panel.resize(c.width, kHeight);
        panel.setCaption(c.caption);
        const int w = textWidth(c.caption);
        // Expected caption top: (30 - 9) / 2 - 3 = 7 with integer division.
        const int top = (kHeight - 9) / 2 - 3;

        EXPECT_FALSE(panel.ShowProgress());
        EXPECT_EQ(panel.ProgressWidth(), 0);
        // Without a bar the caption is centred by round((width - (3 + w)) / 2); nearbyint in the
        // default mode rounds ties to even, e.g. width 400 and w 121 give 139.5, rounded to 140,
        // so x = 143.
        const int shift = int(std::nearbyint((c.width - (3 + w)) / 2.0));
        EXPECT_EQ(panel.CaptionRect().x(), 3 + shift) << c.caption.toStdString();
        EXPECT_EQ(panel.CaptionRect().width(), w);
        EXPECT_EQ(panel.CaptionRect().y(), top);

        // A positive maximum turns the bar on: the caption moves to x = 3, its rect grows by 3,
        // and the bar gets width - w - 9, e.g. 300 - 150 - 9 = 141.
        panel.setMax(1000);
        EXPECT_TRUE(panel.ShowProgress());
        EXPECT_EQ(panel.ProgressWidth(), c.width - w - 9) << c.caption.toStdString();
        EXPECT_EQ(panel.CaptionRect().x(), 3);
        EXPECT_EQ(panel.CaptionRect().width(), w + 3);  // the bar starts 3 pixels after the text

        // A zero or negative maximum hides the bar again and restores the centred position.
        panel.setMax(0);
        EXPECT_FALSE(panel.ShowProgress());
        EXPECT_EQ(panel.CaptionRect().x(), 3 + shift);
        panel.setMax(-5);
        EXPECT_FALSE(panel.ShowProgress());
    }
}

// With the bar showing, each extra pixel of caption width comes out of ProgressWidth one for one.
TEST_F(SunPanel, ALongerCaptionLeavesLessRoomForTheBar) {
    TSunPanel panel;
    panel.setFont(panelFont());
    panel.resize(400, kHeight);
    panel.setMax(10);
    panel.setCaption("Copying 1 of 5 files.");
    const int room = panel.ProgressWidth();
    panel.setCaption("Copying 1 of 5 files. And a little more");
    EXPECT_EQ(room - panel.ProgressWidth(), textWidth("Copying 1 of 5 files. And a little more") -
                                                textWidth("Copying 1 of 5 files."));
}

TEST_F(SunPanel, CentringShiftRoundsHalvesToEven) {
    const QString caption = "Status";
    // right is the caption's right edge at x = 3; the extra room is halved with ties to even: 5
    // gives 2.5 and then 2, 7 gives 3.5 and then 4, 9 gives 4.5 and then 4, and -3 gives -1.5 and
    // then -2, which puts the caption left of x = 3.
    const int right = 3 + textWidth(caption);
    struct Case {
        int extra;  // panel width - measured right
        int shift;
    };
    for (const Case& c : {Case{5, 2}, Case{7, 4}, Case{9, 4}, Case{6, 3}, Case{-3, -2}}) {
        TSunPanel panel;
        panel.setFont(panelFont());
        panel.resize(right + c.extra, kHeight);
        panel.setCaption(caption);
        EXPECT_EQ(panel.CaptionRect().x(), 3 + c.shift) << c.extra;
    }
}

TEST_F(SunPanel, BarLengthRoundsHalvesToEvenAndIsNotClamped) {
    const QString caption = "Copying";
    TSunPanel panel;
    panel.setFont(panelFont());
    // Text width + 9 + 10 leaves a ProgressWidth of exactly 10, so the length is position * 10 /
    // 16.
    panel.resize(textWidth(caption) + 9 + 10, kHeight);  // 10 pixels of bar
    panel.setCaption(caption);
    panel.setMax(16);
    ASSERT_EQ(panel.ProgressWidth(), 10);
    struct Case {
        qint64 position;
        int length;
    };
    // position / 16 * 10 is exact in binary, so the halves are true halves.
    for (const Case& c : {Case{4, 2}, Case{12, 8}, Case{2, 1}, Case{6, 4}, Case{1, 1}, Case{16, 10},
                          Case{20, 12}, Case{0, 0}, Case{-4, -2}}) {
        // 4 gives 2.5 and then 2, and 12 gives 7.5 and then 8; 20, above the maximum, gives 12.5
        // and then 12, and -4 gives -2.5 and then -2, so the length is clamped neither to 0 nor to
        // the bar width.
        panel.setPosition(c.position);
        EXPECT_EQ(panel.ProgressPosition(), c.length) << c.position;
    }
}

// Only a new length in pixels repaints: 500 of 1000 over 100 pixels is 50, and 503 is 50.3, still
// 50, so neither call paints and PositionValue stays at 500.
TEST_F(SunPanel, OnlyAChangedBarLengthRepaints) {
    CountingPanel panel;
    panel.setFont(panelFont());
    panel.resize(textWidth("Copying") + 9 + 100, kHeight);
    panel.setCaption("Copying");
    panel.show();
    settle();
    panel.setMax(1000);
    settle();
    ASSERT_EQ(panel.ProgressWidth(), 100);

    panel.setPosition(500);  // 50 pixels
    settle();
    EXPECT_EQ(panel.ProgressPosition(), 50);
    EXPECT_EQ(panel.PositionValue(), 500);
    const int paints = panel.paints;
    EXPECT_GT(paints, 0);

    panel.setPosition(500);  // the same value
    panel.setPosition(503);  // 50.3: the same length
    settle();
    EXPECT_EQ(panel.paints, paints);
    EXPECT_EQ(panel.PositionValue(), 500) << "the value that last moved the bar";

    // 520 gives 52, a new length, so a paint follows and the stored value updates.
    panel.setPosition(520);
    settle();
    EXPECT_GT(panel.paints, paints);
    EXPECT_EQ(panel.ProgressPosition(), 52);
    EXPECT_EQ(panel.PositionValue(), 520);
}

// While Max is 0, setPosition is dropped: neither the length nor the stored value changes, and
// nothing is painted.
TEST_F(SunPanel, PositionWhileMaxIsZeroAndClearProgressDoNothingVisible) {
    CountingPanel panel;
    panel.setFont(panelFont());
    panel.resize(300, kHeight);
    panel.setCaption("Waiting For iPhone");
    panel.show();
    settle();
    int paints = panel.paints;
    panel.setPosition(50);
    settle();
    EXPECT_EQ(panel.ProgressPosition(), 0);
    EXPECT_EQ(panel.PositionValue(), 0);
    EXPECT_EQ(panel.paints, paints);

    panel.setMax(100);
    panel.setPosition(60);
    settle();
    const QRect laidOut = panel.CaptionRect();
    paints = panel.paints;
    // ClearProgress zeroes Max and the length with no paint and no new layout, so CaptionRect
    // keeps the left-aligned rect of the bar layout.
    panel.ClearProgress();
    settle();
    EXPECT_EQ(panel.paints, paints);
    EXPECT_EQ(panel.CaptionRect(), laidOut) << "no new layout";
    EXPECT_EQ(panel.Max(), 0);
    EXPECT_EQ(panel.ProgressPosition(), 0);
    EXPECT_FALSE(panel.ShowProgress());
}

TEST_F(SunPanel, PaintsTheGlyphStretchedTheCaptionAndTheBar) {
    TSunPanel panel;
    panel.setFont(panelFont());
    panel.resize(300, kHeight);
    QPixmap glyph(2, 2);
    glyph.fill(QColor(10, 20, 200));
    panel.setGlyph(glyph);
    panel.setCaption("Copy");
    panel.setMax(100);
    panel.setPosition(50);

    QImage image(panel.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    // The 2x2 glyph's colour at the far corner (299, 29) shows the glyph is scaled over the whole
    // panel.
    panel.render(&image);
    const QRect bar = panel.barRect();
    EXPECT_EQ(bar.x(), panel.CaptionRect().x() + panel.CaptionRect().width());
    // The bar starts at the caption rect's right edge and spans rows 9 to kHeight - 10 = 20, as
    // wide as ProgressPosition.
    EXPECT_EQ(bar.y(), 9);
    EXPECT_EQ(bar.height(), kHeight - 18);
    EXPECT_EQ(bar.width(), panel.ProgressPosition());
    // Bar colour at its first and last pixels; the pixel just past its right end and rows 8 and 21
    // just outside it show the glyph.
    EXPECT_EQ(QColor(image.pixel(bar.x(), 9)), QColor(245, 255, 91));
    EXPECT_EQ(QColor(image.pixel(bar.x() + bar.width() - 1, kHeight - 10)), QColor(245, 255, 91));
    EXPECT_EQ(QColor(image.pixel(bar.x() + bar.width(), 15)), QColor(10, 20, 200));
    EXPECT_EQ(QColor(image.pixel(bar.x(), 8)), QColor(10, 20, 200));
    EXPECT_EQ(QColor(image.pixel(bar.x(), kHeight - 9)), QColor(10, 20, 200));
    EXPECT_EQ(QColor(image.pixel(299, 29)), QColor(10, 20, 200));  // stretched to the corner
}
