#include "browser/PointerTracker.h"

namespace lumidrop {

PointerGesture PointerTracker::act(int scrollPosition) {
    // Scrolling down by d moves every content point d pixels up in visible coordinates.
    FDownPoint.ry() -= scrollPosition - FBackupBarPos;
    FBackupBarPos = scrollPosition;
    PointerGesture g;
    g.kind =
        FDownPoint == FUpPoint ? PointerGesture::Kind::Toggle : PointerGesture::Kind::Rectangle;
    g.from = FDownPoint;
    g.to = FUpPoint;
    return g;
}

PointerGesture PointerTracker::press(QPoint position, Qt::MouseButton button, bool shift,
                                     int scrollPosition) {
    if (shift) {
        FUpPoint = position;
        return act(scrollPosition);
    }
    if (button == Qt::RightButton)
        return {};
    FDownPoint = position;
    FBackupBarPos = scrollPosition;
    FStartSelect = true;
    return {};
}

PointerGesture PointerTracker::release(QPoint position, int scrollPosition) {
    if (!FStartSelect)
        return {};
    FUpPoint = position;
    FStartSelect = false;
    return act(scrollPosition);
}

}  // namespace lumidrop
