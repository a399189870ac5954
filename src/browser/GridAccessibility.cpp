/*
 * Gives assistive tools a view of the thumbnail grid through a Qt accessibility factory: a
 * TSunScrollBox becomes a list interface and each TSunImage in it a list item. The list answers
 * for its children by asking the box for its tiles, their indices, the tile under a point and the
 * focused tile. Each item reads its name, rectangle and state from its parent box at every call,
 * so nothing is cached. A tile whose parent is not a TSunScrollBox counts as invalid.
 */
#include "browser/GridAccessibility.h"

#include "browser/SunImage.h"
#include "browser/SunScrollBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

namespace lumidrop {

namespace {

// A tile belongs to a grid only while its direct parent is a TSunScrollBox; otherwise this gives
// null.
TSunScrollBox* boxOf(const TSunImage* tile) {
    return tile ? qobject_cast<TSunScrollBox*>(tile->parent()) : nullptr;
}

// One tile: a list item with no children of its own.
class TileAccessible : public QAccessibleInterface {
public:
    explicit TileAccessible(TSunImage* tile) : tile_(tile) {}

    // tile_ is a QPointer, so a deleted tile makes the interface invalid instead of pointing at
    // freed memory.
    bool isValid() const override { return tile_ && boxOf(tile_); }
    QObject* object() const override { return tile_; }
    QWindow* window() const override {
        const TSunScrollBox* box = boxOf(tile_);
        return box ? box->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(boxOf(tile_));
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const TSunScrollBox* box = boxOf(tile_);
        if (!box || t != QAccessible::Name)
            return {};
        // Only the Name text is given, and it is the same hint text the box shows for the tile.
        return box->toolTipFor(*tile_);
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const TSunScrollBox* box = boxOf(tile_);
        if (!box)
            return {};
        // The box gives the tile's rectangle in viewport coordinates; accessibility wants screen
        // coordinates, hence the mapping.
        const QRect shown = box->visibleRect(tile_);
        return QRect(box->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override {
        QAccessible::State s;
        const TSunScrollBox* box = boxOf(tile_);
        if (!box)
            return s;
        s.selectable = true;
        s.focusable = true;
        s.selected = tile_->Selected();
        // Focused only while the box has keyboard focus and its focused index is this tile's.
        s.focused = box->hasFocus() && box->focusedTile() == box->indexOf(tile_);
        // A tile scrolled out of the viewport is off screen; a hidden box makes every tile
        // invisible.
        const bool inView = box->visibleRect(tile_).intersects(box->viewport()->rect());
        s.invisible = !box->isVisible();
        s.offscreen = !inView;
        return s;
    }

private:
    QPointer<TSunImage> tile_;
};

// The grid: a list of its tiles.
class GridAccessible : public QAccessibleWidget {
public:
    explicit GridAccessible(TSunScrollBox* box) : QAccessibleWidget(box, QAccessible::List) {}

    TSunScrollBox* box() const { return static_cast<TSunScrollBox*>(widget()); }

    int childCount() const override { return box()->tileCount(); }
    QAccessibleInterface* child(int index) const override {
        TSunImage* tile = box()->tile(index);
        return tile ? QAccessible::queryAccessibleInterface(tile) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* tile = child ? qobject_cast<const TSunImage*>(child->object()) : nullptr;
        return tile ? box()->indexOf(tile) : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The screen point is mapped into the viewport; child() gives null when tileAt finds no
        // tile there.
        const QPoint visible = box()->viewport()->mapFromGlobal(QPoint(x, y));
        return child(box()->tileAt(visible));
    }
    QAccessibleInterface* focusChild() const override {
        if (!box()->hasFocus())
            return nullptr;
        return child(box()->focusedTile());
    }
};

QAccessibleInterface* gridFactory(const QString& className, QObject* object) {
    // Qt passes the class name with its namespace; qobject_cast still checks the object's type
    // before an interface is made.
    if (className == QLatin1String("lumidrop::TSunScrollBox"))
        if (auto* box = qobject_cast<TSunScrollBox*>(object))
            return new GridAccessible(box);
    if (className == QLatin1String("lumidrop::TSunImage"))
        if (auto* tile = qobject_cast<TSunImage*>(object))
            return new TileAccessible(tile);
    // Other classes get null, so Qt's own interfaces serve them.
    return nullptr;
}

}  // namespace

void installGridAccessibility() {
    // Qt keeps a factory once, however often it is installed.
    QAccessible::installFactory(gridFactory);
}

}  // namespace lumidrop
