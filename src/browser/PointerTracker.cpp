/*
 * Turns presses and releases on the grid into selection gestures. A plain press stores the anchor
 * with the scroll position it was taken at. A release, or a later Shift-press, moves that anchor
 * by the distance scrolled since, stores it again with the new position, and decides between a
 * toggle and a rectangle. dragRectangle shows the same rectangle while the button is held.
 */
#include "browser/PointerTracker.h"

#include <algorithm>

namespace lumidrop {

// Example: an anchor at (40, 300) taken at scroll 100, with the box now at scroll 250, becomes
// (40, 150).
QPoint PointerTracker::anchorAt(int scrollPosition) const {
    // Scrolling down by d moves every content point d pixels up in visible coordinates.
    return FDownPoint - QPoint(0, scrollPosition - FBackupBarPos);
}

bool PointerTracker::isClick(QPoint from, QPoint to) const {
    // With the default dragDistance of 0, the length test never holds, so only identical points
    // count as a click.
    return from == to || (to - from).manhattanLength() < dragDistance;
}

PointerGesture PointerTracker::act(int scrollPosition, bool fromRelease) {
    // Rebasing the anchor here keeps FDownPoint and FBackupBarPos consistent for the next
    // Shift-press.
    FDownPoint = anchorAt(scrollPosition);
    FBackupBarPos = scrollPosition;
    // A Shift-press is a second, deliberate click: only its own pixel is the anchor's.
    const bool click = fromRelease ? isClick(FDownPoint, FUpPoint) : FDownPoint == FUpPoint;
    if (click)
        return {PointerGesture::Kind::Toggle, FDownPoint, FDownPoint};
    return {PointerGesture::Kind::Rectangle, FDownPoint, FUpPoint};
}

PointerGesture PointerTracker::press(QPoint position, Qt::MouseButton button, bool shift,
                                     int scrollPosition) {
    if (shift) {
        FUpPoint = position;
        return act(scrollPosition, false);
    }
    // A right press leaves FStartSelect unset, so its release produces no gesture.
    if (button == Qt::RightButton)
        return {};
    FDownPoint = position;
    FBackupBarPos = scrollPosition;
    FStartSelect = true;
    return {};
}

PointerGesture PointerTracker::release(QPoint position, int scrollPosition) {
    // A release with no plain press before it (after a Shift-press or a right press) does nothing.
    if (!FStartSelect)
        return {};
    FUpPoint = position;
    FStartSelect = false;
    return act(scrollPosition, true);
}

std::optional<QRect> PointerTracker::dragRectangle(QPoint position, int scrollPosition) const {
    if (!FStartSelect)
        return std::nullopt;
    const QPoint anchor = anchorAt(scrollPosition);
    // Inside the drag distance, no band is shown yet.
    if (isClick(anchor, position))
        return std::nullopt;
    return QRect(QPoint(std::min(anchor.x(), position.x()), std::min(anchor.y(), position.y())),
                 QPoint(std::max(anchor.x(), position.x()), std::max(anchor.y(), position.y())));
}

}  // namespace lumidrop
