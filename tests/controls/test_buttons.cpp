/*
 * Tests the skinned buttons through their widget behaviour: default size and focus settings, which
 * skin strip each type uses, which strip frame shows for normal, pressed, disabled, hot and
 * focused states, and clicks by mouse, key, accelerator, default and cancel keys and ModalResult
 * in a QDialog. Painting is checked by grabbing a button's image and comparing or counting pixel
 * colours. The fixture gives each test a fresh window with a fixed dark background; buttons made
 * with new are parented to it and deleted along with it.
 */
#include "ControlsTestSupport.h"
#include "controls/Artwork.h"
#include "controls/Button2.h"
#include "controls/IPTButton.h"
#include "controls/IPTButtonSmall.h"
#include "controls/XP_Button_Small.h"

#include <QDialog>
#include <QPainter>
#include <QSignalSpy>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>

namespace lumidrop {
namespace {

using test::grabImage;

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::controlsApp();
        window = std::make_unique<QWidget>();
        window->resize(400, 200);
        // The window fills itself with (30,40,50), so grabbed images have a fixed backdrop that
        // never equals the red, grey, green or white counted below.
        window->setAutoFillBackground(true);
        QPalette p = window->palette();
        p.setColor(QPalette::Window, QColor(30, 40, 50));
        window->setPalette(p);
    }

    // A plain control that takes the focus and ignores the keys it gets.
    QWidget* focusTarget() {
        // Placed at (300,150), clear of the buttons at the window's top-left, and used as the
        // focused widget from which dialog keys and accelerators are sent.
        auto* w = new QWidget(window.get());
        w->setFocusPolicy(Qt::StrongFocus);
        w->setGeometry(300, 150, 20, 20);
        return w;
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(ButtonTest, CreatedFocusableAt75By24) {
    TIPTButtonSmall small(window.get());
    TXP_ButtonSmall xp(window.get());
    TIPTButton ipt(window.get());
    // All three types share the TSkinnedButton defaults: 75x24, a tab stop with strong focus,
    // picture on top with offset 2, no Luna, not down.
    for (TSkinnedButton* b :
         {static_cast<TSkinnedButton*>(&small), static_cast<TSkinnedButton*>(&xp),
          static_cast<TSkinnedButton*>(&ipt)}) {
        EXPECT_EQ(b->size(), QSize(75, 24));
        EXPECT_TRUE(b->tabStop());
        EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus);
        EXPECT_EQ(b->picPos(), ButtonEnums::pTop);
        EXPECT_EQ(b->picOffSet(), 2);
        EXPECT_FALSE(b->luna());
        EXPECT_FALSE(b->isDown());
    }
    // Without a tab stop the focus policy drops to ClickFocus, not NoFocus, so a click still
    // focuses the button.
    small.setTabStop(false);
    EXPECT_EQ(small.focusPolicy(), Qt::ClickFocus);
    // The properties are reachable by name, as the window's loader sets them.
    EXPECT_TRUE(ipt.setProperty("Caption", QStringLiteral("Copy")));
    EXPECT_EQ(ipt.caption(), QStringLiteral("Copy"));
    EXPECT_TRUE(ipt.setProperty("ModalResult", 2));
    EXPECT_EQ(ipt.modalResult(), 2);
}

// Luna switches both small button types to the shared LUNA_BUTTON strip, while TIPTButton keeps
// IPTBUTTON either way.
TEST_F(ButtonTest, SkinsFollowLuna) {
    TIPTButtonSmall small(window.get());
    TXP_ButtonSmall xp(window.get());
    TIPTButton ipt(window.get());
    EXPECT_EQ(small.skinName(), QStringLiteral("IPTBUTTONSMALL"));
    EXPECT_EQ(xp.skinName(), QStringLiteral("XPBUTTONSMALL"));
    EXPECT_EQ(ipt.skinName(), QStringLiteral("IPTBUTTON"));
    small.setLuna(true);
    xp.setLuna(true);
    ipt.setLuna(true);
    EXPECT_EQ(small.skinName(), QStringLiteral("LUNA_BUTTON"));
    EXPECT_EQ(xp.skinName(), QStringLiteral("LUNA_BUTTON"));
    EXPECT_EQ(ipt.skinName(), QStringLiteral("IPTBUTTON"));
}

// Frames are counted from 1 in the skin strip. Traced here: 1 normal, 4 hot (pointer over it), 2
// pressed, 5 focused without the pointer; the next test adds 3 for disabled.
TEST_F(ButtonTest, MouseStatesAndClick) {
    auto* b = new TIPTButton(window.get());
    b->move(10, 10);
    // Focus is put on another widget first, so the press itself has to move focus to the button.
    focusTarget()->setFocus();
    ASSERT_TRUE(test::showActive(window.get()));
    QSignalSpy clicks(b, &TSkinnedButton::clicked);

    EXPECT_EQ(b->currentFrame(), 1);
    test::sendEnter(b);
    EXPECT_EQ(b->currentFrame(), 4);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(b->currentFrame(), 2);
    // A press alone does not click; clicked comes on the release over the button.
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
    // Still under the pointer and focused: hot wins over focused.
    EXPECT_EQ(b->currentFrame(), 4);
    test::sendLeave(b);
    EXPECT_EQ(b->currentFrame(), 5);

    // Released outside: no click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(b, QPoint(200, 100));
    // A move with the left button held is also sent directly, so the button sees a drag to
    // (200,100), outside its 75x24 rect, and lifts its down state.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 100), b->mapToGlobal(QPointF(200, 100)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(b, &move);
    EXPECT_FALSE(b->isDown());
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 100));
    // The release outside leaves the count at 1.
    EXPECT_EQ(clicks.count(), 1);

    // A right click does nothing.
    QTest::mouseClick(b, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonTest, DisabledShowsTheDisabledFrameAndIgnoresTheMouse) {
    auto* b = new TIPTButton(window.get());
    ASSERT_TRUE(test::showActive(window.get()));
    QSignalSpy clicks(b, &TSkinnedButton::clicked);
    b->setEnabled(false);
    test::sendEnter(b);
    // Disabled, the button shows frame 3 even after the pointer enters, and a left click emits
    // nothing.
    EXPECT_EQ(b->currentFrame(), 3);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(ButtonTest, EnterAndSpacePressOnKeyDownAndClickOnKeyUp) {
    auto* b = new TXP_ButtonSmall(window.get());
    ASSERT_TRUE(test::showActive(window.get()));
    b->setFocus();
    ASSERT_TRUE(b->hasFocus());
    test::sendLeave(b);  // wherever the pointer is, it is not over the button
    QSignalSpy clicks(b, &TSkinnedButton::clicked);
    // Space, Return and Enter all behave alike: key down shows frame 2 with isDown set, and
    // clicked comes only on key up, after which the focused, unhovered button shows frame 5.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        clicks.clear();
        QTest::keyPress(b, key);
        EXPECT_TRUE(b->isDown());
        EXPECT_EQ(b->currentFrame(), 2);
        EXPECT_EQ(clicks.count(), 0);
        QTest::keyRelease(b, key);
        EXPECT_FALSE(b->isDown());
        EXPECT_EQ(b->currentFrame(), 5);
        EXPECT_EQ(clicks.count(), 1);
    }
    // Other keys do nothing.
    QTest::keyClick(b, Qt::Key_A);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonTest, AcceleratorFocusesAndClicks) {
    auto* b = new TIPTButton(window.get());
    b->setCaption(QStringLiteral("&Copy"));
    QWidget* other = focusTarget();
    ASSERT_TRUE(test::showActive(window.get()));
    other->setFocus();
    QSignalSpy clicks(b, &TSkinnedButton::clicked);
    // Alt+C is sent to the other widget; the caption's "&" marks C as the accelerator, so the
    // button both takes focus and clicks.
    QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(b->hasFocus());

    other->setFocus();
    b->setEnabled(false);
    QTest::keyClick(other, Qt::Key_C, Qt::AltModifier);
    // Once the button is disabled, the same accelerator neither clicks it nor counts.
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ButtonTest, EnterReachesTheDefaultButtonAndEscapeTheCancelButton) {
    auto* ok = new TIPTButton(window.get());
    ok->setDefault(true);
    auto* cancel = new TIPTButton(window.get());
    cancel->move(100, 0);
    cancel->setCancel(true);
    auto* plain = new TIPTButton(window.get());
    plain->move(200, 0);
    QWidget* other = focusTarget();
    ASSERT_TRUE(test::showActive(window.get()));
    QSignalSpy okClicks(ok, &TSkinnedButton::clicked);
    QSignalSpy cancelClicks(cancel, &TSkinnedButton::clicked);
    QSignalSpy plainClicks(plain, &TSkinnedButton::clicked);

    other->setFocus();
    // ok is the active default while focus is on a widget that is not a button, so Return there
    // clicks ok and Escape clicks cancel.
    EXPECT_TRUE(ok->isActiveDefault());
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 1);
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks.count(), 1);
    // With a shift key held neither counts as a dialog key.
    QTest::keyClick(other, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(other, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_EQ(okClicks.count(), 1);
    EXPECT_EQ(cancelClicks.count(), 1);

    // With another button focused, Enter belongs to that button.
    plain->setFocus();
    // While another skinned button has focus, ok stops being the active default, so Return clicks
    // the focused button.
    EXPECT_FALSE(ok->isActiveDefault());
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(plainClicks.count(), 1);
    EXPECT_EQ(okClicks.count(), 1);

    // A hidden or disabled default button takes no key.
    other->setFocus();
    ok->setEnabled(false);
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(okClicks.count(), 1);
}

TEST_F(ButtonTest, ModalResultEndsTheDialog) {
    QDialog dialog;
    auto* ok = new TIPTButton(&dialog);
    // ok carries modal result 2 and apply is given none: clicking apply leaves the dialog open,
    // clicking ok closes it with result 2.
    ok->setModalResult(2);
    auto* apply = new TIPTButton(&dialog);
    apply->move(100, 0);
    ASSERT_TRUE(test::showActive(&dialog));
    QSignalSpy finished(&dialog, &QDialog::finished);
    int resultSeenByHandler = -1;
    // The handler records whether the dialog was still visible when clicked fired, which shows
    // clicked is emitted before the dialog ends.
    QObject::connect(ok, &TSkinnedButton::clicked,
                     [&] { resultSeenByHandler = dialog.isVisible() ? 1 : 0; });

    apply->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(finished.count(), 0);

    ok->click();
    EXPECT_EQ(resultSeenByHandler, 1);  // the handler ran before the dialog closed
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 2);
    ASSERT_EQ(finished.count(), 1);
    // finished carries the dialog's result as its first argument.
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
}

// Escape pressed in another focused widget of the dialog reaches the cancel button, and its modal
// result 7 becomes the dialog's result.
TEST_F(ButtonTest, EscapeOnACancelButtonInADialogGivesItsResult) {
    QDialog dialog;
    auto* cancel = new TIPTButton(&dialog);
    cancel->setCancel(true);
    cancel->setModalResult(7);
    auto* other = new QWidget(&dialog);
    other->setFocusPolicy(Qt::StrongFocus);
    ASSERT_TRUE(test::showActive(&dialog));
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 7);
}

// Worked numbers: at 31 px, its natural width, the skin splits into columns 0..14, the centre
// column 15, and 15..30. The 200-wide button copies the left 15 columns, puts the right 16 at
// 184..199 (200-16), and repeats column 15 across 15..183.
TEST_F(ButtonTest, StretchKeepsBothEndsOfTheSkin) {
    auto* narrow = new TIPTButton(window.get());
    narrow->setGeometry(0, 0, 31, 29);
    auto* wide = new TIPTButton(window.get());
    wide->setGeometry(0, 40, 200, 29);
    window->show();
    const QImage a = grabImage(narrow);
    const QImage b = grabImage(wide);
    ASSERT_EQ(a.size(), QSize(31, 29));
    ASSERT_EQ(b.size(), QSize(200, 29));
    for (int y = 0; y < 29; ++y) {
        for (int x = 0; x < 15; ++x) ASSERT_EQ(b.pixel(x, y), a.pixel(x, y)) << x << "," << y;
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(b.pixel(184 + x, y), a.pixel(15 + x, y)) << x << "," << y;
        // Between them the centre column repeats.
        for (int x = 15; x < 184; ++x) ASSERT_EQ(b.pixel(x, y), a.pixel(15, y)) << x << "," << y;
    }
}

TEST_F(ButtonTest, DisabledCaptionIsGrey) {
    auto* b = new TIPTButton(window.get());
    b->setGeometry(0, 0, 120, 29);
    // A bold, aliased 16-pixel font gives glyph pixels of exactly the set colour, with no blended
    // edges to miss in the count.
    b->setFont(test::aliasedFont(16, true));
    b->setCaption(QStringLiteral("HHHH"));
    b->setFontColor(QColor(255, 0, 0));
    window->show();
    EXPECT_GT(test::countColour(grabImage(b), qRgb(255, 0, 0)), 20);
    // No pure 128 grey exists while enabled, so the grey counted after disabling can only come
    // from the caption.
    EXPECT_EQ(test::countColour(grabImage(b), qRgb(128, 128, 128)), 0);
    b->setEnabled(false);
    EXPECT_EQ(test::countColour(grabImage(b), qRgb(255, 0, 0)), 0);
    EXPECT_GT(test::countColour(grabImage(b), qRgb(128, 128, 128)), 20);
}

QPixmap redSquare(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(QColor(255, 0, 0));
    return pixmap;
}

// The smallest pixel size whose font line is `height` pixels high.
QFont fontOfHeight(int height) {
    // Tries pixel sizes 6..39 in turn; if none matches it returns a default QFont, which is why
    // callers assert the height.
    for (int px = 6; px < 40; ++px) {
        const QFont f = test::aliasedFont(px);
        if (QFontMetrics(f).height() == height)
            return f;
    }
    return {};
}

TEST_F(ButtonTest, TopPictureStartsAboveTheTopEdge) {
    // A 13-pixel line height makes the icon's placement fixed, and the red pixel positions below
    // depend on it.
    const QFont font = fontOfHeight(13);
    ASSERT_EQ(QFontMetrics(font).height(), 13);
    auto* b = new TIPTButtonSmall(window.get());
    b->setFont(font);
    b->setCaption(QStringLiteral("x"));
    b->setPicture(redSquare(16));
    window->show();
    const QImage image = grabImage(b);
    // The icon is at (29, -3): its rows 3..15 show as rows 0..12.
    EXPECT_EQ(image.pixel(29, 0), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(44, 12), qRgb(255, 0, 0));
    EXPECT_NE(image.pixel(36, 13), qRgb(255, 0, 0));
    EXPECT_NE(image.pixel(28, 5), qRgb(255, 0, 0));
    EXPECT_NE(image.pixel(45, 5), qRgb(255, 0, 0));
    // 16 columns by 13 visible rows: the top 3 rows of the 16x16 icon fall above the button.
    EXPECT_EQ(test::countColour(image, qRgb(255, 0, 0)), 16 * 13);
}

TEST_F(ButtonTest, LeftPictureAndIconOnlyTitleButton) {
    auto* b = new TIPTButtonSmall(window.get());
    // An 18x18 title button with the picture on the left and offset 0: the 12x12 picture is
    // centred at (3,3)..(14,14), (18-12)/2 = 3, with all 144 pixels visible.
    b->setGeometry(0, 0, 18, 18);
    b->setPicPos(ButtonEnums::pLeft);
    b->setPicOffSet(0);
    b->setPicture(redSquare(12));
    window->show();
    const QImage image = grabImage(b);
    EXPECT_EQ(image.pixel(3, 3), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(14, 14), qRgb(255, 0, 0));
    EXPECT_EQ(test::countColour(image, qRgb(255, 0, 0)), 144);
}

TEST_F(ButtonTest, DisabledPictureIsASilhouetteInTheButtonFace) {
    // A white 16x16 picture with an 8x8 red square in its middle; the button face colour is set to
    // green through QPalette::Button.
    QPixmap icon(16, 16);
    icon.fill(Qt::white);
    {
        QPainter p(&icon);
        p.fillRect(4, 4, 8, 8, QColor(255, 0, 0));
    }
    auto* b = new TXP_ButtonSmall(window.get());
    b->setPicture(icon);
    QPalette palette = b->palette();
    palette.setColor(QPalette::Button, QColor(0, 255, 0));
    b->setPalette(palette);
    window->show();
    EXPECT_EQ(test::countColour(grabImage(b), qRgb(255, 0, 0)), 64);
    b->setEnabled(false);
    const QImage image = grabImage(b);
    EXPECT_EQ(test::countColour(image, qRgb(255, 0, 0)), 0);
    // Disabled, the 64 red pixels (8x8) are drawn in the green face colour instead.
    EXPECT_EQ(test::countColour(image, qRgb(0, 255, 0)), 64);
    // The background colour of the picture (its bottom-left pixel) is left out.
    EXPECT_EQ(test::countColour(image, qRgb(255, 255, 255)), 0);
}

TEST_F(ButtonTest, TransparentColourOfThePicture) {
    QPixmap icon(16, 16);
    // A magenta picture with an 8x8 red square: until picTrans is on, the magenta is drawn; with
    // magenta set as the transparent colour, none is drawn and the red count stays the same.
    icon.fill(QColor(255, 0, 255));
    {
        QPainter p(&icon);
        p.fillRect(4, 4, 8, 8, QColor(255, 0, 0));
    }
    auto* b = new TXP_ButtonSmall(window.get());
    b->setPicture(icon);
    window->show();
    EXPECT_GE(test::countColour(grabImage(b), qRgb(255, 0, 255)), 16 * 8);
    const int red = test::countColour(grabImage(b), qRgb(255, 0, 0));
    EXPECT_GT(red, 0);
    b->setPicTransColor(QColor(255, 0, 255));
    b->setPicTrans(true);
    EXPECT_EQ(test::countColour(grabImage(b), qRgb(255, 0, 255)), 0);
    EXPECT_EQ(test::countColour(grabImage(b), qRgb(255, 0, 0)), red);
}

TEST_F(ButtonTest, CopyButtonDrawsNoPicture) {
    auto* b = new TIPTButton(window.get());
    b->setPicture(redSquare(16));
    window->show();
    // TIPTButton draws no picture even when one is set.
    EXPECT_EQ(test::countColour(grabImage(b), qRgb(255, 0, 0)), 0);
}

TEST_F(ButtonTest, SettersRepaintOnlyOnChange) {
    auto* b = new TIPTButtonSmall(window.get());
    ASSERT_TRUE(test::showActive(window.get()));
    // PaintCounter counts b's paint events; processEvents flushes pending updates, so each change
    // is measured on its own.
    test::PaintCounter paints(b);
    QCoreApplication::processEvents();
    const auto paintedAfter = [&](const std::function<void()>& change) {
        const int before = paints.count;
        change();
        QCoreApplication::processEvents();
        return paints.count > before;
    };
    // Setting the value a setter already holds (offset 2, top, no Luna, the same colour) schedules
    // no repaint, while a new value does.
    EXPECT_FALSE(paintedAfter([&] { b->setPicOffSet(2); }));
    EXPECT_FALSE(paintedAfter([&] { b->setPicPos(ButtonEnums::pTop); }));
    EXPECT_FALSE(paintedAfter([&] { b->setLuna(false); }));
    EXPECT_FALSE(paintedAfter([&] { b->setPicTransColor(b->picTransColor()); }));
    EXPECT_TRUE(paintedAfter([&] { b->setPicOffSet(3); }));
    EXPECT_TRUE(paintedAfter([&] { b->setPicPos(ButtonEnums::pLeft); }));
    EXPECT_TRUE(paintedAfter([&] { b->setLuna(true); }));
    EXPECT_TRUE(paintedAfter([&] { b->setPicTransColor(Qt::red); }));
    // Assigning the picture always repaints.
    EXPECT_TRUE(paintedAfter([&] { b->setPicture(b->picture()); }));
}

TEST_F(ButtonTest, Button2TextSetsTheWidth) {
    auto* b = new TButton2(window.get());
    // TButton2 defaults to bold 8-point text in white.
    EXPECT_TRUE(b->font().bold());
    EXPECT_EQ(b->font().pointSize(), 8);
    EXPECT_EQ(b->fontColor(), QColor(Qt::white));
    b->setCaption(QStringLiteral("Ok"));
    // The width follows the caption: its advance in the button's font plus 10, e.g. a caption
    // measuring 14 px gives a 24-pixel-wide button.
    const int expected = QFontMetrics(b->font()).horizontalAdvance(QStringLiteral("Ok")) + 10;
    EXPECT_EQ(b->width(), expected);
    // A caller that wants another width sets it after the text; it stays until the next text.
    b->resize(75, 24);
    EXPECT_EQ(b->width(), 75);
    b->setCaption(QStringLiteral("Remind Me Later"));
    EXPECT_EQ(b->width(),
              QFontMetrics(b->font()).horizontalAdvance(QStringLiteral("Remind Me Later")) + 10);
}

// TButton2's strip has only two frames, 1 normal and 2 pressed, so hovering and focus both leave
// frame 1; Space presses on key down and clicks on key up as with the other buttons.
TEST_F(ButtonTest, Button2PressesAndClicks) {
    auto* b = new TButton2(window.get());
    b->setCaption(QStringLiteral("Ok"));
    b->resize(75, 24);
    ASSERT_TRUE(test::showActive(window.get()));
    QSignalSpy clicks(b, &TButton2::clicked);
    test::sendEnter(b);
    EXPECT_EQ(b->currentFrame(), 1);  // no hot frame
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b->hasFocus());
    EXPECT_EQ(b->currentFrame(), 2);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b->currentFrame(), 1);  // no focused frame either
    EXPECT_EQ(clicks.count(), 1);
    QTest::keyPress(b, Qt::Key_Space);
    EXPECT_EQ(b->currentFrame(), 2);
    QTest::keyRelease(b, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(ButtonTest, Button2KeepsItsEdgesAndDrawsWhiteText) {
    auto* natural = new TButton2(window.get());
    natural->setGeometry(0, 0, 30, 24);
    auto* wide = new TButton2(window.get());
    wide->setGeometry(0, 40, 118, 24);
    window->show();
    const QImage a = grabImage(natural);
    const QImage b = grabImage(wide);
    // A 5-pixel edge at each side is kept unstretched: columns 0..4 and 25..29 of the 30-wide
    // button reappear at 0..4 and 113..117 (118-5) of the 118-wide one.
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 5; ++x) {
            ASSERT_EQ(b.pixel(x, y), a.pixel(x, y)) << x << "," << y;
            ASSERT_EQ(b.pixel(113 + x, y), a.pixel(25 + x, y)) << x << "," << y;
        }
    }
    wide->setFont(test::aliasedFont(12, true));
    wide->setCaption(QStringLiteral("Remind Me Later"));
    // Resized again after the caption, because setting the caption changes the width to fit the
    // text.
    wide->resize(118, 24);
    EXPECT_GT(test::countColour(grabImage(wide), qRgb(255, 255, 255)), 30);
}

}  // namespace
}  // namespace lumidrop
