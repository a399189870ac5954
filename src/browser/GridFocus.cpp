/*
 * Tracks the grid's keyboard focus and the anchor of a Shift selection, and turns arrow keys and
 * Space into a GridKeyAction naming the tile to focus and how the selection changes. keyAction
 * only computes; follow then applies the action's focus and anchor, so the caller changes the
 * selection from the same action. neighbour finds the next tile from the tiles' rectangles, so it
 * works for any row layout.
 */
#include "browser/GridFocus.h"

#include "browser/GridSelection.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>

namespace lumidrop {

void GridFocus::setCurrent(int index, bool keepAnchor) {
    // Without keepAnchor, or with no anchor yet, the anchor moves with the focus; the signal fires
    // only on a real change.
    if (!keepAnchor || anchor_ < 0)
        anchor_ = index;
    if (index == current_)
        return;
    current_ = index;
    Q_EMIT currentChanged(index);
}

void GridFocus::follow(const GridKeyAction& action) {
    if (action.focus < 0)
        return;
    const bool extending = action.change == GridKeyAction::Change::ExtendRange;
    // setCurrent moves the anchor to the new focus, so an extended range puts the action's anchor
    // back afterwards.
    setCurrent(action.focus);
    if (extending)
        anchor_ = action.anchor;
}

void GridFocus::clear() {
    anchor_ = -1;
    if (current_ < 0)
        return;
    current_ = -1;
    Q_EMIT currentChanged(-1);
}

int GridFocus::neighbour(const TileSet& tiles, int from, GridStep step) {
    const int count = tiles.tileCount();
    if (from < 0 || from >= count)
        return from;
    switch (step) {
        case GridStep::Left:
            return from > 0 ? from - 1 : from;
        case GridStep::Right:
            return from + 1 < count ? from + 1 : from;
        case GridStep::Up:
        case GridStep::Down:
            break;
    }
    // Rows are the tiles' tops: the nearest row above or below, then the nearest centre in it.
    const bool down = step == GridStep::Down;
    const QRect origin = tiles.tileRect(from);
    // Starting past every real top lets the first tile on the wanted side win, then the closest
    // row replaces it; with no row there nothing matches and from is returned.
    int rowTop = down ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    for (int i = 0; i < count; ++i) {
        const int top = tiles.tileRect(i).top();
        if (down ? top > origin.top() && top < rowTop : top < origin.top() && top > rowTop)
            rowTop = top;
    }
    int best = from;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < count; ++i) {
        const QRect r = tiles.tileRect(i);
        if (r.top() != rowTop)
            continue;
        // Only a strictly smaller distance replaces best, so ties go to the lower index.
        const int distance = std::abs(r.center().x() - origin.center().x());
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

GridKeyAction GridFocus::keyAction(const TileSet& tiles, Qt::Key key, bool shift, int firstInView,
                                   int lastInView) const {
    GridKeyAction action;
    const int count = tiles.tileCount();
    if (count == 0)
        return action;
    // A focus scrolled out of view is not moved from; the first tile in view, clamped into the
    // grid, is used instead.
    const bool shown =
        current_ >= 0 && current_ < count && current_ >= firstInView && current_ <= lastInView;
    const int start = shown ? current_ : std::clamp(firstInView, 0, count - 1);
    std::optional<GridStep> step;
    switch (key) {
        case Qt::Key_Left:
            step = GridStep::Left;
            break;
        case Qt::Key_Right:
            step = GridStep::Right;
            break;
        case Qt::Key_Up:
            step = GridStep::Up;
            break;
        case Qt::Key_Down:
            step = GridStep::Down;
            break;
        case Qt::Key_Space:
            action.focus = start;
            action.change = GridKeyAction::Change::Toggle;
            return action;
        default:
            // Other keys leave the focus where it is and change no selection.
            action.focus = current_;
            return action;
    }
    // The first arrow press after scrolling the focus away lands on the first tile in view rather
    // than stepping.
    action.focus = shown ? neighbour(tiles, start, *step) : start;
    if (shift) {
        action.change = GridKeyAction::Change::ExtendRange;
        // An anchor outside the grid, or a focus out of view, starts the range at the start tile.
        action.anchor = shown && anchor_ >= 0 && anchor_ < count ? anchor_ : start;
        action.from = shown ? current_ : action.anchor;
    }
    return action;
}

}  // namespace lumidrop
