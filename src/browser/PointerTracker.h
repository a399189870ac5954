#pragma once

#include <QPoint>
#include <QRect>
#include <Qt>

#include <optional>

namespace lumidrop {

// What a press or release asks of the selection: toggle the tile at `to`, or add the rectangle
// between `from` (the anchor) and `to`.
struct PointerGesture {
    enum class Kind { None, Toggle, Rectangle };
    Kind kind = Kind::None;
    QPoint from;
    QPoint to;

    friend bool operator==(const PointerGesture&, const PointerGesture&) = default;
};

// The pointer tracking of the grid. Positions are in the box's visible coordinates (scrolling
// moves the tiles), so the anchor is kept together with the scroll position it was taken at
// (FBackupBarPos) and is moved by the distance scrolled before it is used.
//
// The anchor is a point of the grid's content: every use brings FDownPoint to the current scroll
// position and records that position in FBackupBarPos. A second Shift-press without a new plain
// press therefore starts from the same photo as the first, wherever the box has scrolled since.
class PointerTracker {
public:
    // A left or middle press without Shift sets the anchor and waits for the release. A press with
    // Shift (either button) acts at once from the anchor. A right press without Shift does nothing
    // (its menu opens).
    PointerGesture press(QPoint position, Qt::MouseButton button, bool shift, int scrollPosition);
    // Acts only after a plain press: a release within the drag distance is a click, farther away
    // a rectangle.
    PointerGesture release(QPoint position, int scrollPosition);
    // The rectangle a drag in progress spans with the pointer at `position` (normalised, visible
    // coordinates), once the pointer has left the drag distance; nothing otherwise.
    std::optional<QRect> dragRectangle(QPoint position, int scrollPosition) const;

    int dragDistance = 0;

    QPoint FDownPoint{};
    QPoint FUpPoint{};
    int FBackupBarPos = 0;
    bool FStartSelect = false;

private:
    // The anchor brought to the current scroll position.
    QPoint anchorAt(int scrollPosition) const;
    bool isClick(QPoint from, QPoint to) const;
    PointerGesture act(int scrollPosition, bool fromRelease);
};

}  // namespace lumidrop
