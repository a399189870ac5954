#include "controls/SkinRules.h"

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

struct ButtonFrameCase {
    ButtonRequest request;
    bool enabled;
    bool focused;
    int frame;
};

TEST(ButtonFrame, DisabledThenFocusRule) {
    const ButtonFrameCase cases[] = {
        {ButtonRequest::Normal, true, false, 1},
        {ButtonRequest::Pressed, true, false, 2},
        {ButtonRequest::Normal, false, false, 3},
        {ButtonRequest::Hot, true, false, 4},
        {ButtonRequest::Normal, true, true, 5},
        // The focus rule comes after the disabled rule: disabled and focused shows frame 5.
        {ButtonRequest::Normal, false, true, 5},
        {ButtonRequest::Hot, false, true, 5},
        {ButtonRequest::Pressed, false, true, 5},
        // Disabled wins over hot and pressed.
        {ButtonRequest::Hot, false, false, 3},
        {ButtonRequest::Pressed, false, false, 3},
        // Hot and pressed keep their frames while focused.
        {ButtonRequest::Hot, true, true, 4},
        {ButtonRequest::Pressed, true, true, 2},
    };
    for (const ButtonFrameCase& c : cases)
        EXPECT_EQ(buttonFrame(c.request, c.enabled, c.focused), c.frame)
            << "request " << int(c.request) << " enabled " << c.enabled << " focused " << c.focused;
}

struct RadioFrameCase {
    bool hovered;
    bool enabled;
    bool checked;
    int frame;
};

TEST(RadioFrame, DisabledWinsOverTheMouse) {
    const RadioFrameCase cases[] = {
        {false, true, false, 1}, {false, true, true, 2},  {false, false, false, 3},
        {false, false, true, 4}, {true, true, false, 5},  {true, true, true, 6},
        {true, false, true, 4},  {true, false, false, 3},
    };
    for (const RadioFrameCase& c : cases)
        EXPECT_EQ(radioFrame(radioRequest(c.hovered, c.checked), c.enabled, c.checked), c.frame)
            << "hovered " << c.hovered << " enabled " << c.enabled << " checked " << c.checked;
}

TEST(RadioFrame, RequestsAsNumbered) {
    EXPECT_EQ(radioFrame(RadioRequest::Plain, true, false), 1);
    // An unchecked box asked for the checked-over frame keeps it; a checked box asked for the
    // unchecked-over frame shows checked.
    EXPECT_EQ(radioFrame(RadioRequest::OverChecked, true, false), 6);
    EXPECT_EQ(radioFrame(RadioRequest::OverUnchecked, true, true), 2);
}

TEST(FrameRect, CutsEquallyWideFrames) {
    EXPECT_EQ(frameRect({90, 18}, 5, 1), QRect(0, 0, 18, 18));
    EXPECT_EQ(frameRect({90, 18}, 5, 5), QRect(72, 0, 18, 18));
    EXPECT_EQ(frameRect({78, 13}, 6, 6), QRect(65, 0, 13, 13));
    EXPECT_EQ(frameRect({60, 24}, 2, 2), QRect(30, 0, 30, 24));
    // The 2x strip in device pixels.
    EXPECT_EQ(frameRect({180, 36}, 5, 3), QRect(72, 0, 36, 36));
}

struct StretchCase {
    int source;
    int target;
    bool vertical;
    StretchSlice band, leading, trailing;
};

TEST(CentreLineStretch, OnlyTheCentreLineWidens) {
    const StretchCase cases[] = {
        // A 31-wide frame onto 76: left half 0..14, centre column 15 over 0..60, right part
        // 15..30 at 60..75.
        {31, 76, false, {15, 1, 0, 61}, {0, 15, 0, 15}, {15, 16, 60, 16}},
        // The same width: a plain copy.
        {18, 18, false, {9, 1, 0, 9}, {0, 9, 0, 9}, {9, 9, 9, 9}},
        // Even height: the bottom part starts h/2 + 1 rows above the bottom edge, so it ends one
        // row short of it (20 onto 19: rows 8..17; 18 onto 18: rows 8..16).
        {20, 19, true, {10, 1, 0, 9}, {0, 10, 0, 10}, {10, 10, 8, 10}},
        {18, 18, true, {9, 1, 0, 9}, {0, 9, 0, 9}, {9, 9, 8, 9}},
        // Odd height: h/2 + 1 rows are the whole bottom part, flush with the edge.
        {29, 29, true, {14, 1, 0, 15}, {0, 14, 0, 14}, {14, 15, 14, 15}},
        {29, 29, false, {14, 1, 0, 15}, {0, 14, 0, 14}, {14, 15, 14, 15}},
    };
    for (const StretchCase& c : cases) {
        const CentreLineStretch s =
            centreLineStretch(c.source, c.target, c.vertical ? verticalTrailingGap(c.source) : 0);
        EXPECT_EQ(s.band, c.band) << c.source << " -> " << c.target;
        EXPECT_EQ(s.leading, c.leading) << c.source << " -> " << c.target;
        EXPECT_EQ(s.trailing, c.trailing) << c.source << " -> " << c.target;
    }
}

TEST(ThreeSlice, FiveColumnEndsStayUnscaled) {
    const ThreeSlice s = threeSlice(30, 118, 5);
    EXPECT_EQ(s.leading, (StretchSlice{0, 5, 0, 5}));
    EXPECT_EQ(s.middle, (StretchSlice{5, 20, 5, 108}));
    EXPECT_EQ(s.trailing, (StretchSlice{25, 5, 113, 5}));
}

struct ContentCase {
    QSize client, picture, text;
    PicPos pos;
    int offset;
    bool hasPicture;
    QPoint picturePos;
    QRect captionRect;
};

TEST(ButtonContent, PlacesPictureAndCaption) {
    const ContentCase cases[] = {
        // pTop, 75 x 24, 16 x 16 icon, 13-pixel text, offset 2: (24-13-16-2)/2 = -3.
        {{75, 24}, {16, 16}, {30, 13}, ButtonEnums::pTop, 2, true, {29, -3}, {0, 15, 75, 13}},
        // Halving truncates toward zero: (10-13-16-2)/2 = -21/2 = -10, not -11.
        {{75, 10}, {16, 16}, {30, 13}, ButtonEnums::pTop, 2, true, {29, -10}, {0, 8, 75, 13}},
        // pLeft: x = (75-16-30-2)/2 = 13, y = (24-16)/2 = 4; caption from 31, text wide.
        {{75, 24}, {16, 16}, {30, 13}, ButtonEnums::pLeft, 2, true, {13, 4}, {31, 0, 30, 24}},
        // An icon-only title button: pLeft, offset 0, empty caption: centred.
        {{18, 18}, {12, 12}, {0, 13}, ButtonEnums::pLeft, 0, true, {3, 3}, {15, 0, 0, 18}},
        // A negative offset pulls the caption under the picture.
        {{75, 24}, {16, 16}, {30, 13}, ButtonEnums::pTop, -4, true, {29, 0}, {0, 12, 75, 13}},
        // No picture (a side below 1): the caption fills the client area.
        {{75, 24}, {0, 16}, {30, 13}, ButtonEnums::pTop, 2, false, {0, 0}, {0, 0, 75, 24}},
        {{75, 24}, {16, 0}, {30, 13}, ButtonEnums::pLeft, 2, false, {0, 0}, {0, 0, 75, 24}},
    };
    for (const ContentCase& c : cases) {
        const ButtonContentLayout l =
            buttonContentLayout(c.client, c.picture, c.text, c.pos, c.offset);
        EXPECT_EQ(l.hasPicture, c.hasPicture);
        if (c.hasPicture) {
            EXPECT_EQ(l.picturePos, c.picturePos);
        }
        EXPECT_EQ(l.captionRect, c.captionRect);
    }
}

TEST(RadioLayout, FrameCaptionAndFocusRectangle) {
    const RadioLayout l = radioLayout({121, 17}, {13, 13}, {50, 14});
    EXPECT_EQ(l.framePos, QPoint(0, 2));
    EXPECT_EQ(l.captionRect, QRect(17, 0, 104, 17));
    // left = 13 + 3, top = (17 - 14) / 2, right = left + 50 + 1, bottom = top + 14 + 1.
    EXPECT_EQ(l.focusRect, QRect(QPoint(16, 1), QPoint(66, 15)));
    // A frame taller than the control starts above it, truncated toward zero.
    EXPECT_EQ(radioLayout({121, 10}, {13, 13}, {50, 14}).framePos, QPoint(0, -1));
}

TEST(GroupBoxLayout, CaptionStripCutsTheBorder) {
    // An empty caption still cuts the border from x = 10 to x = 16.
    const GroupBoxLayout empty = groupBoxLayout({185, 105}, {0, 14});
    EXPECT_EQ(empty.captionStrip, QRect(10, 0, 6, 14));
    EXPECT_EQ(empty.border, QRect(0, 7, 185, 98));
    const GroupBoxLayout named = groupBoxLayout({185, 105}, {80, 15});
    EXPECT_EQ(named.captionStrip.left(), 10);
    EXPECT_EQ(named.captionStrip.right() + 1, 80 + 16);
    EXPECT_EQ(named.border.top(), 7);
}

TEST(Button2, WidthIsTextPlusTen) {
    EXPECT_EQ(button2Width(0), 10);
    EXPECT_EQ(button2Width(14), 24);
}

struct CheckedCase {
    bool current, requested, hasParent;
    CheckedChange change;
};

TEST(CheckedSetter, ClicksOnlyWhenItBecomesCheckedInAParent) {
    const CheckedCase cases[] = {
        {false, false, true, {false, false, false}}, {true, true, true, {false, false, false}},
        {false, true, true, {true, true, true}},     {true, false, true, {true, false, false}},
        {false, true, false, {true, false, false}},
    };
    for (const CheckedCase& c : cases)
        EXPECT_EQ(checkedChange(c.current, c.requested, c.hasParent), c.change)
            << c.current << " -> " << c.requested << " parent " << c.hasParent;
}

TEST(RadioGroups, SameParentAndGroupIndexOnly) {
    int resolution = 0, format = 0;
    // RadioHigh, RadioMid, RadioLow, RadioLowest in one group box; RadioJpeg, RadioBMP in another.
    const std::vector<RadioMember> boxes = {{&resolution, 0}, {&resolution, 0}, {&resolution, 0},
                                            {&resolution, 0}, {&format, 0},     {&format, 0}};
    EXPECT_EQ(radioSiblingsToUncheck(boxes, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(radioSiblingsToUncheck(boxes, 5), (std::vector<int>{4}));
    // Another group index in the same parent is another group.
    const std::vector<RadioMember> mixed = {{&resolution, 0}, {&resolution, 1}, {&resolution, 0}};
    EXPECT_EQ(radioSiblingsToUncheck(mixed, 0), (std::vector<int>{2}));
    EXPECT_TRUE(radioSiblingsToUncheck(mixed, 1).empty());
    EXPECT_TRUE(radioSiblingsToUncheck(mixed, 7).empty());
}

TEST(Captions, AcceleratorMarksRemoved) {
    EXPECT_EQ(withoutAccelerators(QStringLiteral("&Copy")), QStringLiteral("Copy"));
    EXPECT_EQ(withoutAccelerators(QStringLiteral("A&&B")), QStringLiteral("AB"));
    EXPECT_EQ(withoutAccelerators(QString()), QString());
}

TEST(Colours, WindowsColourIntegersAreBlueGreenRed) {
    EXPECT_EQ(colorFromBgr(0xE6F6F8), QColor(0xF8, 0xF6, 0xE6));
    EXPECT_EQ(colorFromBgr(0xBFD0D0), QColor(0xD0, 0xD0, 0xBF));
    EXPECT_EQ(colorFromBgr(0xCF4602), QColor(0x02, 0x46, 0xCF));
    EXPECT_EQ(colorFromBgr(0x808080), QColor(128, 128, 128));
}

}  // namespace
}  // namespace lumidrop
