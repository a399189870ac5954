/*
 * Applies the grid's mouse, keyboard and menu selection commands to a TileSet and keeps the
 * caller's selection list in step. SelectTile and UnselectTile are the only writers. Each one
 * bounds-checks the index and updates both the tile's state and the list, and every other command
 * goes through them. The gate is copied at construction, so this object does not see later changes
 * to the caller's SelectionGate.
 */
#include "browser/GridSelection.h"

#include <algorithm>

namespace lumidrop {

// The index is appended only when absent, so the list keeps first-selection order and holds no
// duplicates.
void GridSelection::SelectTile(int index) {
    if (index < 0 || index >= tiles_.tileCount())
        return;
    tiles_.setTileSelected(index, true);
    if (!list_.contains(index))
        list_.append(index);
}

void GridSelection::UnselectTile(int index) {
    if (index < 0 || index >= tiles_.tileCount())
        return;
    tiles_.setTileSelected(index, false);
    list_.removeAll(index);
}

// A point on a tile's border is in no tile. Such a miss calls ClearSelect, whose own gate leaves
// the selection unchanged when no device is connected.
void GridSelection::ToggleTileAtPoint(QPoint p) {
    if (gate_.Copying)
        return;
    const int count = tiles_.tileCount();
    for (int i = 0; i < count; ++i) {
        const QRect r = tiles_.tileRect(i);
        const int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
        if (left < p.x() && p.x() < right && top < p.y() && p.y() < bottom) {
            if (tiles_.tileSelected(i))
                UnselectTile(i);
            else
                SelectTile(i);
            return;
        }
    }
    ClearSelect();
}

void GridSelection::SelectInRectangle(QPoint a, QPoint b) {
    if (gate_.Copying)
        return;
    const int x1 = std::min(a.x(), b.x()), x2 = std::max(a.x(), b.x());
    const int y1 = std::min(a.y(), b.y()), y2 = std::max(a.y(), b.y());
    const int count = tiles_.tileCount();
    for (int i = 0; i < count; ++i) {
        const QRect r = tiles_.tileRect(i);
        const int L = r.x(), R = r.x() + r.width(), T = r.y(), B = r.y() + r.height();
        // The tile overlaps when an edge of the rectangle falls strictly inside it, or when the
        // tile lies strictly between the two edges.
        const bool horizontal = (L < x1 && x1 < R) || (L < x2 && x2 < R) || (x1 < L && R < x2);
        const bool vertical = (T < y1 && y1 < B) || (T < y2 && y2 < B) || (y1 < T && B < y2);
        if (horizontal && vertical)
            SelectTile(i);
        if (T > y2)
            break;  // tiles come in rows from the top: every later one lies lower
    }
}

void GridSelection::ToggleTile(int index) {
    if (gate_.Copying || index < 0 || index >= tiles_.tileCount())
        return;
    if (tiles_.tileSelected(index))
        UnselectTile(index);
    else
        SelectTile(index);
}

void GridSelection::ExtendRange(int anchor, int from, int to) {
    const int count = tiles_.tileCount();
    if (gate_.Copying || anchor < 0 || anchor >= count)
        return;
    to = std::clamp(to, 0, count - 1);
    const auto inRange = [anchor](int end, int i) {
        return (anchor <= i && i <= end) || (end <= i && i <= anchor);
    };
    const int step = to >= anchor ? 1 : -1;
    // For example, anchor 3, from 6, to 4 unselects 5 and 6, then selects 3 and 4. `from` is not
    // clamped, and UnselectTile ignores indexes outside the grid.
    for (int i = std::min(anchor, from); i <= std::max(anchor, from); ++i)
        if (!inRange(to, i))
            UnselectTile(i);
    for (int i = anchor;; i += step) {
        SelectTile(i);
        if (i == to)
            break;
    }
}

void GridSelection::SelectAll() {
    if (!menuAllowed())
        return;
    const int count = tiles_.tileCount();
    for (int i = 0; i < count; ++i)
        if (!tiles_.tileSelected(i))
            SelectTile(i);
}

void GridSelection::InvertSelect() {
    if (!menuAllowed())
        return;
    const int count = tiles_.tileCount();
    for (int i = 0; i < count; ++i) {
        if (tiles_.tileSelected(i))
            UnselectTile(i);
        else
            SelectTile(i);
    }
}

void GridSelection::SelectOnly(const QList<int>& indexes) {
    if (!menuAllowed())
        return;
    const int count = tiles_.tileCount();
    // The scan stops once the list is empty, which relies on every selected tile being in it. The
    // list is then cleared, so the new indexes go in exactly in the given order, with duplicates
    // dropped by SelectTile.
    for (int i = 0; i < count && !list_.isEmpty(); ++i)
        if (tiles_.tileSelected(i) && !indexes.contains(i))
            UnselectTile(i);
    list_.clear();
    for (const int index : indexes) SelectTile(index);
}

void GridSelection::ClearSelect() {
    if (!menuAllowed())
        return;
    const int count = tiles_.tileCount();
    for (int i = 0; i < count && !list_.isEmpty(); ++i)
        if (tiles_.tileSelected(i))
            UnselectTile(i);
}

}  // namespace lumidrop
