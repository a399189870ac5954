/*
 * Pure rules behind the skinned controls: which strip frame a state shows, how frames are sliced
 * for stretching, and where pictures, captions, radio frames and group-box borders go. They also
 * decide which siblings a checked radio box clears. Nothing here touches a widget or an image, so
 * each rule can be checked from its numbers alone.
 */
#include "controls/SkinRules.h"

namespace lumidrop {

// A disabled control uses state 2. Focus then turns any state except 1 and 3 into 4, and +1 makes
// it a 1-based frame. For example, a disabled, focused button gives state 4, which is frame 5.
int buttonFrame(ButtonRequest requested, bool enabled, bool focused) {
    int s = static_cast<int>(requested);
    if (!enabled)
        s = 2;
    if (s != 1 && s != 3 && focused)
        s = 4;
    return s + 1;
}

RadioRequest radioRequest(bool hovered, bool checked) {
    if (!hovered)
        return RadioRequest::Plain;
    return checked ? RadioRequest::OverChecked : RadioRequest::OverUnchecked;
}

int radioFrame(RadioRequest requested, bool enabled, bool checked) {
    // A disabled box takes state 3 when checked and 2 when not. An enabled, checked box takes
    // state 1 unless state 5 was requested. For example, enabled, checked and requested 4 gives
    // frame 2.
    int r = static_cast<int>(requested);
    if (!enabled)
        r = checked ? 3 : 2;
    else if (checked && r != 5)
        r = 1;
    return r + 1;
}

QRect frameRect(QSize stripSize, int frameCount, int frame) {
    if (frameCount < 1)
        return {};
    // The width is an integer division: a 376-pixel strip of 5 frames gives 75-pixel frames.
    const int w = stripSize.width() / frameCount;
    return QRect((frame - 1) * w, 0, w, stripSize.height());
}

CentreLineStretch centreLineStretch(int sourceLength, int targetLength, int trailingGap) {
    const int half = sourceLength / 2;
    CentreLineStretch s;
    s.band = {half, 1, 0, targetLength - half};
    s.leading = {0, half, 0, half};
    s.trailing = {half, sourceLength - half, targetLength - (sourceLength - half) - trailingGap,
                  sourceLength - half};
    return s;
}

// Even heights give 1 (24 rows: 13 - 12), and odd heights give 0 (25 rows: 13 - 13).
int verticalTrailingGap(int frameHeight) {
    // (h/2 + 1) rows above the edge, for a part of h - h/2 rows.
    return frameHeight / 2 + 1 - (frameHeight - frameHeight / 2);
}

// Example, source 30 onto 100 with edge 5: columns 0-4 stay at 0-4, columns 25-29 land at 95-99,
// and columns 5-24 spread over 5-94.
ThreeSlice threeSlice(int sourceLength, int targetLength, int edge) {
    ThreeSlice s;
    s.leading = {0, edge, 0, edge};
    s.middle = {edge, sourceLength - 2 * edge, edge, targetLength - 2 * edge};
    s.trailing = {sourceLength - edge, edge, targetLength - edge, edge};
    return s;
}

ButtonContentLayout buttonContentLayout(QSize client, QSize picture, QSize text, PicPos pos,
                                        int picOffset) {
    ButtonContentLayout l;
    if (picture.width() < 1 || picture.height() < 1) {
        l.captionRect = QRect(QPoint(0, 0), client);
        return l;
    }
    l.hasPicture = true;
    // Integer division truncates toward zero, so a picture can start above the top edge.
    if (pos == ButtonEnums::pTop) {
        // Example: a 75 x 24 client, a 16 x 16 picture, 13-pixel text and offset 2 give y = (24 -
        // 13 - 16 - 2) / 2 = -3.
        const int y = (client.height() - text.height() - picture.height() - picOffset) / 2;
        const int x = (client.width() - picture.width()) / 2;
        l.picturePos = QPoint(x, y);
        l.captionRect = QRect(0, y + picture.height() + picOffset, client.width(), text.height());
    } else {
        const int x = (client.width() - picture.width() - text.width() - picOffset) / 2;
        const int y = (client.height() - picture.height()) / 2;
        l.picturePos = QPoint(x, y);
        l.captionRect = QRect(x + picture.width() + picOffset, 0, text.width(), client.height());
    }
    return l;
}

RadioLayout radioLayout(QSize client, QSize frame, QSize caption) {
    RadioLayout l;
    l.framePos = QPoint(0, (client.height() - frame.height()) / 2);
    l.captionRect =
        QRect(frame.width() + 4, 0, client.width() - frame.width() - 4, client.height());
    const int left = frame.width() + 3;
    const int top = (client.height() - caption.height()) / 2;
    // The focus rect starts 3 pixels after the frame, one pixel before the caption rect, and is 1
    // pixel larger than the caption each way.
    l.focusRect = QRect(left, top, caption.width() + 1, caption.height() + 1);
    return l;
}

GroupBoxLayout groupBoxLayout(QSize client, QSize caption) {
    GroupBoxLayout l;
    const int top = caption.height() / 2;
    l.border = QRect(0, top, client.width(), client.height() - top);
    l.captionStrip = QRect(10, 0, caption.width() + 6, caption.height());
    return l;
}

int button2Width(int textWidth) {
    return textWidth + 10;
}

CheckedChange checkedChange(bool current, bool requested, bool hasParent) {
    CheckedChange c;
    if (current == requested)
        return c;
    c.store = true;
    // Only checking a control that has a parent clears its siblings and clicks; unchecking just
    // stores the new state.
    c.uncheckSiblings = requested && hasParent;
    c.click = requested && hasParent;
    return c;
}

std::vector<int> radioSiblingsToUncheck(const std::vector<RadioMember>& members, int self) {
    std::vector<int> result;
    if (self < 0 || self >= static_cast<int>(members.size()))
        return result;
    const RadioMember& me = members[static_cast<size_t>(self)];
    for (int i = 0; i < static_cast<int>(members.size()); ++i) {
        const RadioMember& m = members[static_cast<size_t>(i)];
        if (i != self && m.parent == me.parent && m.groupIndex == me.groupIndex)
            result.push_back(i);
    }
    return result;
}

QString withoutAccelerators(const QString& caption) {
    QString s = caption;
    s.remove(QLatin1Char('&'));
    return s;
}

QColor colorFromBgr(quint32 bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

}  // namespace lumidrop
