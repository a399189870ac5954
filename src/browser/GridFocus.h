#pragma once

#include <QObject>

namespace lumidrop {

class TileSet;

// The four ways the arrow keys move through the grid.
enum class GridStep { Left, Right, Up, Down };

// What a key on the grid does: the tile focused after it, and the selection change it makes.
struct GridKeyAction {
    enum class Change { None, Toggle, ExtendRange };
    int focus = -1;
    Change change = Change::None;
    // For ExtendRange: the range from `anchor` to `from` becomes the range from `anchor` to
    // `focus`.
    int anchor = -1;
    int from = -1;
};

// The tile the keyboard is on: which tile a key acts on (Space toggles it), where the arrow keys
// go from, and the anchor a Shift+arrow range starts at. It holds indexes only, no widgets, so
// anything that acts on "the focused tile" reads current().
//
// -1 means none: a new grid starts without one, and the first arrow key lands on the first tile
// in view.
class GridFocus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The focused tile's grid index, or -1.
    int current() const { return current_; }
    // Where a Shift+arrow range starts: the tile focused before the first Shift+arrow, or -1.
    int anchor() const { return anchor_; }

    // Focuses the tile; without `keepAnchor` it becomes the range's anchor as well.
    void setCurrent(int index, bool keepAnchor = false);
    // Focuses the tile the action lands on; a range extended keeps its anchor.
    void follow(const GridKeyAction& action);
    // No tile focused (the grid was emptied).
    void clear();

    // The tile one step from `from` in the grid's layout: the previous or next index for Left and
    // Right, the tile of the row above or below whose centre lies nearest horizontally for Up and
    // Down. `from` itself when there is none that way.
    static int neighbour(const TileSet& tiles, int from, GridStep step);

    // What an arrow key (Shift: extend the range) or Space does on this grid, where the tiles
    // from firstInView to lastInView show. Without a focused tile in view, an arrow lands on the
    // first tile in view and Space focuses and toggles it. Nothing for other keys or an empty grid.
    GridKeyAction keyAction(const TileSet& tiles, Qt::Key key, bool shift, int firstInView,
                            int lastInView) const;

Q_SIGNALS:
    // The focused tile changed (-1: none).
    void currentChanged(int index);

private:
    int current_ = -1;
    int anchor_ = -1;
};

}  // namespace lumidrop
