/*
 * Tests TXP_RadioBox and TXP_GroupBox arranged as a window's resolution and format choices: four
 * radio boxes in one group box and two in the other. Checking a box should uncheck only those
 * boxes that share its parent and group index. clicked should fire when a box becomes checked
 * inside a parent, and again on a mouse release, Space or Return. Frame numbers should follow
 * hover, enabled state and checked state. Painting is checked by grabbing the widgets and counting
 * pixels of known colours. Tests that send input first show the window active so that focus and
 * key events reach the controls.
 */
#include "ControlsTestSupport.h"
#include "controls/SkinRules.h"
#include "controls/XP_GroupBox.h"
#include "controls/XP_RadioBox.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>

namespace lumidrop {
namespace {

using test::grabImage;

// The main window's format and resolution choices: two group boxes of radio boxes.
class RadioTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::controlsApp();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        res = new TXP_GroupBox(window.get());
        res->setObjectName(QStringLiteral("GroupBoxRes"));
        format = new TXP_GroupBox(window.get());
        format->setObjectName(QStringLiteral("GroupBoxFF"));
        // This places the format box beside the resolution box so the two do not overlap.
        format->move(200, 0);
        const char* names[] = {"RadioHigh", "RadioMid", "RadioLow", "RadioLowest"};
        for (int i = 0; i < 4; ++i) {
            resolution[i] = new TXP_RadioBox(res);
            resolution[i]->setObjectName(QString::fromLatin1(names[i]));
            // The boxes are stacked 20 pixels apart; the boxes are 17 pixels tall, so neighbours
            // do not overlap.
            resolution[i]->move(8, 18 + 20 * i);
        }
        jpeg = new TXP_RadioBox(format);
        jpeg->move(8, 18);
        bmp = new TXP_RadioBox(format);
        bmp->move(8, 38);
    }

    std::unique_ptr<QWidget> window;
    TXP_GroupBox* res = nullptr;
    TXP_GroupBox* format = nullptr;
    TXP_RadioBox* resolution[4] = {};
    TXP_RadioBox* jpeg = nullptr;
    TXP_RadioBox* bmp = nullptr;
};

TEST_F(RadioTest, CreatedAsTheWindowsUseThem) {
    TXP_RadioBox box(window.get());
    // These are the defaults of a new box. The cream colour checked here is the background that
    // the painting tests count.
    EXPECT_EQ(box.size(), QSize(121, 17));
    EXPECT_TRUE(box.tabStop());
    EXPECT_EQ(box.groupIndex(), 0);
    EXPECT_FALSE(box.isChecked());
    EXPECT_EQ(box.color(), QColor(0xF8, 0xF6, 0xE6));
    TXP_GroupBox group(window.get());
    EXPECT_EQ(group.size(), QSize(185, 105));
    EXPECT_EQ(group.color(), QColor(0xF8, 0xF6, 0xE6));
    EXPECT_EQ(group.borderColor(), QColor(0xD0, 0xD0, 0xBF));
    EXPECT_EQ(group.captionColor(), QColor(0x02, 0x46, 0xCF));
    // QObject::setProperty returns true only for declared properties, so "Checked" and
    // "GroupIndex" are reachable by name.
    EXPECT_TRUE(box.setProperty("Checked", true));
    EXPECT_TRUE(box.isChecked());
    EXPECT_TRUE(box.setProperty("GroupIndex", 3));
    EXPECT_EQ(box.groupIndex(), 3);
}

TEST_F(RadioTest, CheckingOneUnchecksItsGroupOnly) {
    resolution[1]->setChecked(true);
    jpeg->setChecked(true);
    QSignalSpy highClicks(resolution[0], &TXP_RadioBox::clicked);
    QSignalSpy midClicks(resolution[1], &TXP_RadioBox::clicked);
    // This unchecks Mid in the same group box and leaves jpeg in the other group box untouched.
    resolution[0]->setChecked(true);
    EXPECT_TRUE(resolution[0]->isChecked());
    EXPECT_FALSE(resolution[1]->isChecked());
    EXPECT_FALSE(resolution[2]->isChecked());
    EXPECT_FALSE(resolution[3]->isChecked());
    EXPECT_TRUE(jpeg->isChecked());
    EXPECT_FALSE(bmp->isChecked());
    // Becoming checked inside a parent clicks once.
    EXPECT_EQ(highClicks.count(), 1);
    EXPECT_EQ(midClicks.count(), 0);  // unchecking does not click
}

TEST_F(RadioTest, CheckingAnAlreadyCheckedBoxRunsNoClick) {
    resolution[2]->setChecked(true);
    QSignalSpy clicks(resolution[2], &TXP_RadioBox::clicked);
    // Checking a box that is already checked changes nothing and sends no click, and unchecking
    // does not click either.
    resolution[2]->setChecked(true);
    EXPECT_EQ(clicks.count(), 0);
    resolution[2]->setChecked(false);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(resolution[2]->isChecked());
}

TEST_F(RadioTest, GroupIndexSplitsOneParent) {
    // Giving Low and Lowest index 1 splits one parent into two groups, {High, Mid} and {Low,
    // Lowest}. Each group keeps its own checked box.
    resolution[2]->setGroupIndex(1);
    resolution[3]->setGroupIndex(1);
    resolution[0]->setChecked(true);
    resolution[2]->setChecked(true);
    // Checking Mid unchecks High only; Low, in the other group, stays checked.
    resolution[1]->setChecked(true);
    EXPECT_FALSE(resolution[0]->isChecked());
    EXPECT_TRUE(resolution[1]->isChecked());
    EXPECT_TRUE(resolution[2]->isChecked());
    resolution[3]->setChecked(true);
    EXPECT_FALSE(resolution[2]->isChecked());
    EXPECT_TRUE(resolution[1]->isChecked());
}

TEST_F(RadioTest, WithoutAParentCheckingDoesNotClick) {
    // A box without a parent still takes the checked state but sends no click.
    TXP_RadioBox lone;
    QSignalSpy clicks(&lone, &TXP_RadioBox::clicked);
    lone.setChecked(true);
    EXPECT_TRUE(lone.isChecked());
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(RadioTest, MouseClickRunsTheHandlerTwice) {
    ASSERT_TRUE(test::showActive(window.get()));
    jpeg->setChecked(true);
    QSignalSpy bmpClicks(bmp, &TXP_RadioBox::clicked);
    // The point (5, 8) lies on the 13-pixel frame, which is drawn from y = 2.
    QTest::mouseClick(bmp, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_TRUE(bmp->hasFocus());
    EXPECT_TRUE(bmp->isChecked());
    EXPECT_FALSE(jpeg->isChecked());
    // Once from becoming checked, once on the button's release.
    EXPECT_EQ(bmpClicks.count(), 2);
    // On a box already checked only the release clicks.
    QTest::mouseClick(bmp, Qt::LeftButton, {}, QPoint(5, 8));
    // The second click on the already checked box brings the total to three.
    EXPECT_EQ(bmpClicks.count(), 3);
}

TEST_F(RadioTest, EnterAndSpaceCheckAndClick) {
    ASSERT_TRUE(test::showActive(window.get()));
    resolution[3]->setFocus();
    QSignalSpy clicks(resolution[3], &TXP_RadioBox::clicked);
    QTest::keyClick(resolution[3], Qt::Key_Space);
    EXPECT_TRUE(resolution[3]->isChecked());
    // Space acts like a mouse click: one click for becoming checked and one for the key.
    EXPECT_EQ(clicks.count(), 2);
    QTest::keyClick(resolution[3], Qt::Key_Return);
    // Return on a box that is already checked adds only the key's click.
    EXPECT_EQ(clicks.count(), 3);
    QTest::keyClick(resolution[3], Qt::Key_X);
    // Other keys neither check nor click.
    EXPECT_EQ(clicks.count(), 3);
}

TEST_F(RadioTest, AcceleratorFocusesChecksAndClicks) {
    bmp->setCaption(QStringLiteral("&BMP"));
    jpeg->setChecked(true);
    ASSERT_TRUE(test::showActive(window.get()));
    resolution[0]->setFocus();
    QSignalSpy clicks(bmp, &TXP_RadioBox::clicked);
    // Alt+B matches the letter marked by "&" in "&BMP", even though focus is on another box.
    QTest::keyClick(resolution[0], Qt::Key_B, Qt::AltModifier);
    EXPECT_TRUE(bmp->hasFocus());
    EXPECT_TRUE(bmp->isChecked());
    EXPECT_FALSE(jpeg->isChecked());
    // The accelerator clicks twice, the same as a mouse click on an unchecked box.
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(RadioTest, FramesFollowTheMouseAndTheEnabledState) {
    TXP_RadioBox* box = resolution[0];
    // The frames are: 1 plain, 2 checked, 3 disabled, 4 disabled and checked, 5 hovered, 6 hovered
    // and checked.
    EXPECT_EQ(box->currentFrame(), 1);
    test::sendEnter(box);
    EXPECT_EQ(box->currentFrame(), 5);
    box->setChecked(true);
    EXPECT_EQ(box->currentFrame(), 6);
    test::sendLeave(box);
    EXPECT_EQ(box->currentFrame(), 2);
    box->setEnabled(false);
    EXPECT_EQ(box->currentFrame(), 4);
    test::sendEnter(box);
    EXPECT_EQ(box->currentFrame(), 4);  // disabled and checked, even under the mouse
    box->setChecked(false);
    EXPECT_EQ(box->currentFrame(), 3);
}

TEST_F(RadioTest, DrawsFrameCaptionAndFocusRectangle) {
    TXP_RadioBox* box = resolution[0];
    box->setFont(test::aliasedFont(12));
    box->setCaption(QStringLiteral("Full Resolution"));
    QPalette p = box->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    box->setPalette(p);
    ASSERT_TRUE(test::showActive(window.get()));
    // Focus is put on another box so the first grab shows this box unfocused.
    resolution[1]->setFocus();
    const QRgb cream = qRgb(0xF8, 0xF6, 0xE6);
    QImage image = grabImage(box);
    // The 13-pixel frame sits at y = (17 - 13) / 2 = 2: the rows above it are the box colour.
    EXPECT_EQ(test::countColour(image, cream, QRect(0, 0, 13, 2)), 26);
    // The frame area is not all cream, which shows the frame is drawn there.
    EXPECT_LT(test::countColour(image, cream, QRect(0, 2, 13, 13)), 13 * 13);
    const int captionPixels = test::countColour(image, qRgb(255, 0, 0));
    EXPECT_GT(captionPixels, 20);

    const QSize caption(QFontMetrics(box->font()).horizontalAdvance(box->caption()),
                        QFontMetrics(box->font()).height());
    // This repeats the control's own layout calculation, with a 13 x 13 frame and the caption's
    // measured size, to find where the focus rectangle goes.
    const RadioLayout layout = radioLayout(box->size(), QSize(13, 13), caption);
    // Unfocused: the focus rectangle's left edge is plain box colour.
    const QRect leftEdge(layout.focusRect.left(), layout.focusRect.top(), 1,
                         layout.focusRect.height());
    EXPECT_EQ(test::countColour(image, cream, leftEdge), leftEdge.height());
    box->setFocus();
    image = grabImage(box);
    // Once focused, more than a third of that edge is drawn in the caption's red.
    EXPECT_GT(test::countColour(image, qRgb(255, 0, 0), leftEdge), leftEdge.height() / 3);

    // Disabled: grey caption, no focus rectangle.
    box->setEnabled(false);
    image = grabImage(box);
    EXPECT_EQ(test::countColour(image, qRgb(255, 0, 0)), 0);
    // Disabled captions are drawn in grey (128, 128, 128).
    EXPECT_GT(test::countColour(image, qRgb(128, 128, 128)), 20);
    EXPECT_EQ(test::countColour(image, cream, leftEdge), leftEdge.height());
}

TEST_F(RadioTest, GroupBoxBorderAndCaptionStrip) {
    res->setFont(test::aliasedFont(12));
    window->show();
    // The border's top line lies at half the font height, level with the middle of the caption.
    const int half = QFontMetrics(res->font()).height() / 2;
    const QRgb cream = qRgb(0xF8, 0xF6, 0xE6);
    const QRgb border = qRgb(0xD0, 0xD0, 0xBF);
    // An empty caption still cuts the border from x = 10 to x = 16.
    QImage image = grabImage(res);
    for (int x = 10; x < 16; ++x) EXPECT_EQ(image.pixel(x, half), cream) << x;
    // The border line starts again at x = 16, past the cut.
    EXPECT_EQ(image.pixel(16, half), border);
    EXPECT_EQ(image.pixel(60, half), border);
    EXPECT_EQ(image.pixel(60, res->height() - 1), border);
    EXPECT_EQ(image.pixel(0, 50), border);
    // (0, 50) is on the left border; (160, 50) is inside the box and filled with the box colour.
    EXPECT_EQ(image.pixel(160, 50), cream);

    res->setCaption(QStringLiteral("backup resolution"));
    res->setCaptionColor(QColor(0, 0, 255));
    image = grabImage(res);
    const int width = QFontMetrics(res->font()).horizontalAdvance(res->caption());
    // The caption strip runs from x = 10 to x = width + 16 exclusive. So x = width + 15 is the
    // last gap pixel, and x = width + 16 is border again.
    EXPECT_EQ(image.pixel(width + 15, half), cream);
    EXPECT_EQ(image.pixel(width + 16, half), border);
    EXPECT_GT(test::countColour(image, qRgb(0, 0, 255)), 20);
    res->setEnabled(false);
    image = grabImage(res);
    // Disabling removes the caption colour and draws the text in grey instead.
    EXPECT_EQ(test::countColour(image, qRgb(0, 0, 255)), 0);
    EXPECT_GT(test::countColour(image, qRgb(128, 128, 128)), 20);
}

TEST_F(RadioTest, GroupBoxColoursRepaint) {
    window->show();
    res->setColor(QColor(10, 20, 30));
    res->setBorderColor(QColor(200, 0, 0));
    const QImage image = grabImage(res);
    // setColor fills the interior, and setBorderColor colours the left edge.
    EXPECT_EQ(image.pixel(160, 50), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(0, 50), qRgb(200, 0, 0));
}

TEST_F(RadioTest, GroupBoxAcceleratorFocusesTheBoxItself) {
    format->setCaption(QStringLiteral("backup &format"));
    ASSERT_TRUE(test::showActive(window.get()));
    resolution[0]->setFocus();
    QTest::keyClick(resolution[0], Qt::Key_F, Qt::AltModifier);
    // Alt+F focuses the group box itself and not its first radio box, and nothing gets checked.
    EXPECT_TRUE(format->hasFocus());
    EXPECT_FALSE(jpeg->hasFocus());
    EXPECT_FALSE(jpeg->isChecked());
    // A disabled box cannot take it: the focus stays where it was.
    resolution[0]->setFocus();
    format->setEnabled(false);
    QTest::keyClick(resolution[0], Qt::Key_F, Qt::AltModifier);
    // With the box disabled, the accelerator moves no focus.
    EXPECT_TRUE(resolution[0]->hasFocus());
}

}  // namespace
}  // namespace lumidrop
