#pragma once

#include "browser/GridSelection.h"
#include "browser/SunImage.h"
#include "browser/TileNames.h"
#include "browser/TileOverlays.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>

#include <functional>
#include <optional>

class QRubberBand;

namespace lumidrop {

// The scroll box of the thumbnail grid (the main window's `ImagesBox`): vertical scrolling only,
// a pale background and a 1-pixel border in `BorderColor`. It owns the tiles and paints those in
// view; its component list is the grid, so a tile's index is its place in the grid.
//
// Positions the selection works with are the box's visible coordinates: the viewport's, inside
// the border, where the first tile sits at (6, 6) before scrolling. Presses and releases anywhere
// on the grid (a tile or the space between) arrive as mousePressed/mouseReleased; the position to
// use is pointerPosition(), taken from the global cursor.
class TSunScrollBox : public QAbstractScrollArea, public TileSet {
    Q_OBJECT
    Q_PROPERTY(QColor BorderColor READ BorderColor WRITE setBorderColor)

public:
    static constexpr int kDesignedWidth = 635;
    static constexpr int kDesignedHeight = 477;
    static constexpr QRgb kBackground = 0xF0F8F8;  // red F0, green F8, blue F8
    static constexpr QRgb kDefaultBorder = 0x8D8D8D;

    explicit TSunScrollBox(QWidget* parent = nullptr);
    ~TSunScrollBox() override;

    QColor BorderColor() const { return FBorderColor; }
    void setBorderColor(const QColor& color);

    void setOverlays(TileOverlays overlays);
    const TileOverlays& overlays() const { return overlays_; }

    // The grid. addTile names the tile `wantedName` made safe and unique within the grid;
    // `geometry` is in content coordinates.
    TSunImage* addTile(const QString& wantedName, const QRect& geometry);
    // Frees the last tile (the grid shrinks from its end).
    void removeLastTile();
    const QList<TSunImage*>& tiles() const { return tiles_; }
    TSunImage* tile(int index) const;
    TSunImage* findTile(const QString& name) const;
    int indexOf(const TSunImage* tile) const;
    // The tile under a visible point (edges included), or -1.
    int tileAt(QPoint visible) const;
    // The part of the content the tile occupies in visible coordinates.
    QRect visibleRect(const TSunImage* tile) const;
    // The first and last index of the tiles in view (last < first when none is).
    std::pair<int, int> tilesInView() const;

    // TileSet, in visible coordinates.
    int tileCount() const override { return int(tiles_.size()); }
    QRect tileRect(int index) const override;
    bool tileSelected(int index) const override;
    void setTileSelected(int index, bool selected) override;

    // Scrolling. One line is one row pitch of the current grid (77 or 72 pixels; 77 when empty).
    int scrollPosition() const;
    void setScrollPosition(int position);
    int lineStep() const;
    void scrollLines(int lines);
    void scrollPages(int pages);
    void scrollToTop();
    void scrollToBottom();
    // One wheel event: a positive vertical delta scrolls one line up, a negative one one line down,
    // whatever its size.
    void wheelScroll(int deltaY);

    // The global cursor in visible coordinates. The source of the global position can be replaced
    // (tests); it is QCursor::pos() otherwise.
    QPoint pointerPosition() const;
    void setCursorSource(std::function<QPoint()> source);

    // Tooltips name the tile's device file; the default text is the last part of PathIniPhone.
    void setToolTipProvider(std::function<QString(const TSunImage&)> provider);
    QString toolTipFor(const TSunImage& tile) const;

    // Asks for the tile to be painted again (after the current event) when it is in view.
    void updateTile(const TSunImage* tile);

    // The rectangle of a mouse drag in progress, in visible coordinates; nothing hides it.
    void showDragRectangle(const std::optional<QRect>& rectangle);
    // The drag rectangle as shown (tests); nothing when hidden.
    std::optional<QRect> dragRectangle() const;

    // The tile the keyboard is on, framed while the box has the focus (-1: none). Assistive tools
    // are told of the change.
    int focusedTile() const { return focusedTile_; }
    void setFocusedTile(int index);
    // Scrolls the least that brings the whole tile into view.
    void ensureTileVisible(int index);

    // Tiles painted since the count was reset: scrolling should paint only what comes into view.
    qint64 paintedTiles() const { return paintedTiles_; }
    void resetPaintedTiles() { paintedTiles_ = 0; }

    QSize sizeHint() const override { return {kDesignedWidth, kDesignedHeight}; }

Q_SIGNALS:
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // The pointer moved with a button held.
    void mouseMoved(Qt::MouseButtons buttons);
    // A context menu is asked for at a global position, over a tile (its menu) or the grid's
    // empty space (tile null: the grid's menu).
    void contextMenuRequested(QPoint globalPosition, TSunImage* tile);
    // An arrow key or Space while the box has the focus (other keys go on as usual: the window's
    // shortcuts, Enter to whoever takes it).
    void keyPressed(Qt::Key key, Qt::KeyboardModifiers modifiers);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The first tile whose bottom lies below content y (tiles come in rows from the top).
    qsizetype firstTileEndingBelow(int contentY) const;
    void updateScrollRange();
    // The focused tile's frame, around the tile in the gap between tiles.
    QRect focusFrame(int index) const;

    QList<TSunImage*> tiles_;
    TileNameRegistry names_;
    TileOverlays overlays_;
    QColor FBorderColor{QColor::fromRgb(kDefaultBorder)};
    std::function<QPoint()> cursorSource_;
    std::function<QString(const TSunImage&)> toolTipProvider_;
    QRubberBand* dragBand_ = nullptr;
    bool inRowOrder_ = true;
    int focusedTile_ = -1;
    qint64 paintedTiles_ = 0;
};

}  // namespace lumidrop
