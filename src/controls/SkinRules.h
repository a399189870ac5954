#pragma once

#include <QColor>
#include <QMetaObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

// The geometry and state rules of the skinned controls, free of widgets so that they can be
// checked as tables. All sizes are in the unit of the caller (logical or device pixels).
namespace lumidrop {

// Where a button's picture sits relative to its caption.
class ButtonEnums {
    Q_GADGET
public:
    enum PicPos { pLeft, pTop };
    Q_ENUM(PicPos)
};
using PicPos = ButtonEnums::PicPos;

// The state a push button is asked to draw in; the numbers are the skin's frame numbers minus 1.
enum class ButtonRequest { Normal = 0, Pressed = 1, Hot = 3 };

// The 1-based frame of a five-frame button skin. A disabled button shows the disabled frame
// unless it has the focus; a focused button shows the focused frame unless it is pressed or hot.
int buttonFrame(ButtonRequest requested, bool enabled, bool focused);

// The state a radio box is asked to draw in (plain, or the mouse over it).
enum class RadioRequest { Plain = 0, OverUnchecked = 4, OverChecked = 5 };

// The request a radio box makes for a repaint: the mouse-over frames while the pointer is on it.
RadioRequest radioRequest(bool hovered, bool checked);

// The 1-based frame of the six-frame radio skin: 1 unchecked, 2 checked, 3/4 disabled
// unchecked/checked, 5/6 mouse over unchecked/checked. Disabled wins over the mouse.
int radioFrame(RadioRequest requested, bool enabled, bool checked);

// Frame `frame` (1-based) of a horizontal strip of `frameCount` equally wide frames.
QRect frameRect(QSize stripSize, int frameCount, int frame);

// One piece of a stretch: `sourceLength` lines from `sourceStart` drawn over `targetLength`
// lines from `targetStart`. A piece with a length below 1 is not drawn.
struct StretchSlice {
    int sourceStart = 0;
    int sourceLength = 0;
    int targetStart = 0;
    int targetLength = 0;
    bool operator==(const StretchSlice&) const = default;
};

// The centre-line stretch of one axis, in drawing order: the centre line widened over the band
// from 0 to target - source/2, then the leading half on top of its start, then the trailing part
// (from the centre line on) at the far end, `trailingGap` lines short of it. Both ends keep their
// pixels.
struct CentreLineStretch {
    StretchSlice band;
    StretchSlice leading;
    StretchSlice trailing;
};
CentreLineStretch centreLineStretch(int sourceLength, int targetLength, int trailingGap = 0);

// Across, the trailing part is drawn flush with the right edge. Down, it starts h/2 + 1 rows above
// the bottom edge: flush for a frame of odd height h, one row short of the edge for an even one.
int verticalTrailingGap(int frameHeight);

// Three slices at the skin's own height: `edge` lines at each end unscaled, the lines between
// stretched over the width between them (the two-frame button skin uses edge 5).
struct ThreeSlice {
    StretchSlice leading;
    StretchSlice middle;
    StretchSlice trailing;
};
ThreeSlice threeSlice(int sourceLength, int targetLength, int edge);

// Where a button draws its picture and its caption. `text` is the caption's measured size.
struct ButtonContentLayout {
    bool hasPicture = false;
    QPoint picturePos;
    QRect captionRect;
};
ButtonContentLayout buttonContentLayout(QSize client, QSize picture, QSize text, PicPos pos,
                                        int picOffset);

// Where a radio box draws its frame, its caption and its focus rectangle.
struct RadioLayout {
    QPoint framePos;
    QRect captionRect;
    QRect focusRect;
};
RadioLayout radioLayout(QSize client, QSize frame, QSize caption);

// A group box's border and the strip that cuts the border behind its caption.
struct GroupBoxLayout {
    QRect border;
    QRect captionStrip;
};
GroupBoxLayout groupBoxLayout(QSize client, QSize caption);

// The width the two-frame button takes when its text is set.
int button2Width(int textWidth);

// What setting a radio box's Checked does.
struct CheckedChange {
    bool store = false;            // the value changes
    bool uncheckSiblings = false;  // the others of its group are unchecked
    bool click = false;            // the box clicks itself once
    bool operator==(const CheckedChange&) const = default;
};
CheckedChange checkedChange(bool current, bool requested, bool hasParent);

// A radio box as its group rule sees it: which parent holds it and its group index.
struct RadioMember {
    const void* parent = nullptr;
    int groupIndex = 0;
};
// Positions in `members` that are unchecked when member `self` becomes checked: every other box of
// the same parent with the same group index.
std::vector<int> radioSiblingsToUncheck(const std::vector<RadioMember>& members, int self);

// A caption without its accelerator marks: every "&" removed.
QString withoutAccelerators(const QString& caption);

// A colour given as a Windows colour integer (0x00BBGGRR).
QColor colorFromBgr(quint32 bgr);

}  // namespace lumidrop
