#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace lumidrop {

// The tiles of a grid as the selection sees them: rectangles in the box's visible coordinates, in
// grid order, and each tile's selected state.
class TileSet {
public:
    virtual ~TileSet() = default;
    virtual int tileCount() const = 0;
    virtual QRect tileRect(int index) const = 0;
    virtual bool tileSelected(int index) const = 0;
    virtual void setTileSelected(int index, bool selected) = 0;
};

// When selecting is allowed: the menu commands need a connected device; nothing changes the
// selection while a copy runs (the copy reads the list by position).
struct SelectionGate {
    bool iPodConnected = false;
    bool Copying = false;
};

// The selection rules over a grid and its selection list (the grid index of each selected tile,
// in the order selected, without duplicates). A tile is selected exactly when its index is in the
// list. Holds no state of its own.
class GridSelection {
public:
    GridSelection(TileSet& tiles, QList<int>& selectList, SelectionGate gate)
        : tiles_(tiles), list_(selectList), gate_(gate) {}

    void SelectTile(int index);
    void UnselectTile(int index);

    // Toggles the first tile that strictly contains the point; a point in no tile clears the whole
    // selection.
    void ToggleTileAtPoint(QPoint point);
    // Adds every tile the rectangle between the two points overlaps (strictly), scanning in grid
    // order and stopping after the first tile that lies below the rectangle.
    void SelectInRectangle(QPoint a, QPoint b);

    // The keyboard's Space: toggles that tile.
    void ToggleTile(int index);
    // The keyboard's Shift+arrows: the tiles from `anchor` to `to` (grid order) become selected,
    // nearest the anchor first, and those of the range from `anchor` to `from` that lie outside the
    // new range are unselected again, so that stepping back shrinks the range.
    void ExtendRange(int anchor, int from, int to);

    void SelectAll();
    void InvertSelect();
    void ClearSelect();
    // Exactly these tiles, in this order ("Select New"); indexes outside the grid are skipped.
    void SelectOnly(const QList<int>& indexes);

private:
    bool menuAllowed() const { return gate_.iPodConnected && !gate_.Copying; }

    TileSet& tiles_;
    QList<int>& list_;
    SelectionGate gate_;
};

}  // namespace lumidrop
