// The grid from the keyboard: keys sent to ImagesBox as the window delivers them to the focused
// grid, and the grid as assistive tools read it.
#include "BrowserFixture.h"

#include "browser/GridAccessibility.h"

#include <QAccessible>
#include <QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace lumidrop {
namespace {

using test::BrowserWindow;
using test::tileCentre;
using test::WindowSide;

// The window's grid with the keyboard on it.
struct FocusedGrid {
    // Builds a grid of `tiles` tiles and activates its window before setting the focus, because a
    // widget in an inactive window does not report hasFocus; every key click below goes to the
    // box, so each case begins from this check.
    explicit FocusedGrid(int tiles) : w(side) {
        w.fill(tiles);
        QApplication::setActiveWindow(&w.window);
        w.window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w.window));
        w.box->setFocus();
        EXPECT_TRUE(w.box->hasFocus());
    }
    // Declared before `w` so that it is constructed first: members are built in declaration order,
    // and the window is constructed from `side`.
    WindowSide side;
    BrowserWindow w;
};

using Step = std::function<void(FocusedGrid&)>;

// Each Step is a deferred action on a FocusedGrid, so a case can list its keys before any grid
// exists.
Step key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [k, modifiers](FocusedGrid& g) { QTest::keyClick(g.w.box, k, modifiers); };
}
// Sends unmodified clicks only; a count of zero sends nothing.
Step keys(Qt::Key k, int times) {
    return [k, times](FocusedGrid& g) {
        for (int i = 0; i < times; ++i) QTest::keyClick(g.w.box, k);
    };
}
Step shift(Qt::Key k) {
    return key(k, Qt::ShiftModifier);
}
// Goes through the window's mouse click at the tile's centre, so the keyboard cases can check that
// they continue from a mouse selection.
Step clickTile(int index) {
    return [index](FocusedGrid& g) { g.w.click(tileCentre(index)); };
}
Step scrollTo(int position) {
    return [position](FocusedGrid& g) { g.w.box->setScrollPosition(position); };
}
// Sets the copying flag on the side, so the steps after it run as during a copy.
const Step startCopy = [](FocusedGrid& g) { g.side.Copying = true; };

// `selected` holds tile texts in selection order, and `focused` is the index expected from both
// the browser's focus and the box.
struct Case {
    const char* name;
    int tiles;
    std::vector<Step> steps;
    QStringList selected;  // in the order selected
    int focused;
};

// With eight tiles to a row and the first arrow landing on tile 0, three Rights focus tile 2 and
// Down adds 8 to reach 10. Rows are 77 pixels apart and start at 6, so a scroll of 241 leaves the
// lower part of row 3 (237..308) in view, and its first tile is 24.
TEST(Keyboard, ArrowsMoveTheFocusSpaceTogglesShiftExtends) {
    // Eight tiles to a row: tile 10 lies below tile 2.
    const std::vector<Case> cases{
        {"the first arrow lands on the first tile in view", 12, {key(Qt::Key_Right)}, {}, 0},
        {"Right moves one tile on", 12, {keys(Qt::Key_Right, 3)}, {}, 2},
        {"Left at the first tile stays", 12, {key(Qt::Key_Right), key(Qt::Key_Left)}, {}, 0},
        {"Right at the last tile stays", 3, {keys(Qt::Key_Right, 5)}, {}, 2},
        {"Down goes to the tile below", 12, {keys(Qt::Key_Right, 3), key(Qt::Key_Down)}, {}, 10},
        {"Down onto a shorter row takes its nearest tile",
         12,
         {keys(Qt::Key_Right, 8), key(Qt::Key_Down)},
         {},
         11},
        {"Up from the first row stays", 12, {keys(Qt::Key_Right, 2), key(Qt::Key_Up)}, {}, 1},
        {"Up goes to the tile above",
         12,
         {keys(Qt::Key_Right, 3), key(Qt::Key_Down), key(Qt::Key_Up)},
         {},
         2},
        {"Space toggles the focused tile",
         12,
         {keys(Qt::Key_Right, 2), key(Qt::Key_Space)},
         {"1"},
         1},
        {"Space twice unselects it",
         12,
         {key(Qt::Key_Right), key(Qt::Key_Space), key(Qt::Key_Space)},
         {},
         0},
        {"Space with no tile focused takes the first in view", 12, {key(Qt::Key_Space)}, {"0"}, 0},
        {"Shift+arrows extend from the anchor",
         12,
         {keys(Qt::Key_Right, 2), shift(Qt::Key_Right), shift(Qt::Key_Right)},
         {"1", "2", "3"},
         3},
        {"stepping back shrinks the range",
         12,
         {keys(Qt::Key_Right, 2), shift(Qt::Key_Right), shift(Qt::Key_Right), shift(Qt::Key_Left)},
         {"1", "2"},
         2},
        {"crossing the anchor turns the range round",
         12,
         {keys(Qt::Key_Right, 4), shift(Qt::Key_Right), shift(Qt::Key_Left), shift(Qt::Key_Left)},
         {"3", "2"},
         2},
        {"Shift+Down spans the rows in grid order",
         12,
         {keys(Qt::Key_Right, 3), shift(Qt::Key_Down)},
         {"2", "3", "4", "5", "6", "7", "8", "9", "10"},
         10},
        {"a plain arrow after a range starts a new one, keeping the old",
         12,
         {key(Qt::Key_Right), shift(Qt::Key_Right), key(Qt::Key_Right), shift(Qt::Key_Right)},
         {"0", "1", "2", "3"},
         3},
        {"the keyboard goes on from a clicked tile",
         12,
         {clickTile(5), key(Qt::Key_Right), key(Qt::Key_Space)},
         {"5", "6"},
         6},
        {"a focused tile scrolled away: the arrow lands on the first tile in view",
         80,
         {keys(Qt::Key_Right, 2), scrollTo(3 * 77 + 10), key(Qt::Key_Right)},
         {},
         24},
        {"during a copy the focus moves but nothing is selected",
         12,
         {startCopy, key(Qt::Key_Right), key(Qt::Key_Space), shift(Qt::Key_Right)},
         {},
         1},
        {"Ctrl+arrows are not the tiles'",
         12,
         {key(Qt::Key_Right), key(Qt::Key_Right, Qt::ControlModifier),
          key(Qt::Key_Space, Qt::ControlModifier)},
         {},
         0},
    };
    // Each case gets a fresh grid, so no focus or selection carries over, and SCOPED_TRACE names
    // the case in any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusedGrid g(c.tiles);
        for (const Step& step : c.steps) step(g);
        // The browser's selection, its focus and the box's focused tile are checked separately, so
        // each must agree with the other two.
        EXPECT_EQ(test::selectionText(*g.w.browser), c.selected);
        EXPECT_EQ(g.w.browser->focus().current(), c.focused);
        EXPECT_EQ(g.w.box->focusedTile(), c.focused);
        // Each tile's own Selected flag must mirror the browser's select list, tile by tile.
        for (int i = 0; i < g.w.box->tileCount(); ++i)
            EXPECT_EQ(g.w.box->tile(i)->Selected(),
                      g.w.browser->PhotoImagesSelectList().contains(i))
                << "tile " << i;
    }
}

TEST(Keyboard, TheFocusedTileIsScrolledIntoViewAndFramed) {
    FocusedGrid g(80);
    TSunScrollBox& box = *g.w.box;
    // Counts the rows that fit in the view, using the 77-pixel row pitch (a 71-pixel tile and a
    // 6-pixel gap).
    const int rowsInView = box.viewport()->height() / 77;
    QTest::keyClick(&box, Qt::Key_Right);
    // After one Right, rowsInView + 1 Downs reach one row past the first screen. A viewport that
    // holds 5 rows gives tile 48, which forces a scroll.
    for (int row = 1; row <= rowsInView + 1; ++row) QTest::keyClick(&box, Qt::Key_Down);
    const int focused = 8 * (rowsInView + 1);
    ASSERT_EQ(box.focusedTile(), focused);
    EXPECT_GT(box.scrollPosition(), 0);
    const QRect shown = box.visibleRect(box.tile(focused));
    EXPECT_TRUE(box.viewport()->rect().contains(shown))
        << "the focused tile lies at " << shown.y() << ".." << shown.bottom();

    // The frame: the album list's selection blue in the gap around the focused tile, gone when
    // the grid loses the focus.
    const QRgb frameBlue = qRgb(0x02, 0x46, 0xCF);
    // The frame is searched in the 6-pixel gap around the tile, and pixels outside the grabbed
    // image are skipped.
    const QRect around = shown.adjusted(-6, -6, 6, 6);
    const auto framePixels = [&] {
        const QImage image = box.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = around.top(); y <= around.bottom(); ++y)
            for (int x = around.left(); x <= around.right(); ++x)
                count += image.rect().contains(x, y) && image.pixel(x, y) == frameBlue;
        return count;
    };
    // More than 240 blue pixels is fewer than a one-pixel line along the four 71-pixel sides
    // (284).
    EXPECT_GT(framePixels(), 4 * 60);
    // A second focusable child takes the focus; the window, as its parent, owns it.
    auto* other = new QWidget(&g.w.window);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    other->setFocus();
    ASSERT_FALSE(box.hasFocus());
    EXPECT_EQ(framePixels(), 0);
}

// Installed before the grid's interface is queried below.
TEST(Keyboard, ScreenReadersSeeTheGridAsAListOfSelectableTiles) {
    installGridAccessibility();
    FocusedGrid g(12);
    g.w.box->setAccessibleName(QStringLiteral("Camera Roll"));
    // Three Rights focus tile 2 and Space selects it, so tile 2 alone should be both selected and
    // focused.
    for (const Step& step : {keys(Qt::Key_Right, 3), key(Qt::Key_Space)}) step(g);

    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(g.w.box);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->role(), QAccessible::List);
    EXPECT_EQ(grid->text(QAccessible::Name), "Camera Roll");
    EXPECT_TRUE(grid->state().focused);
    ASSERT_EQ(grid->childCount(), 12);
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        QAccessibleInterface* tile = grid->child(i);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->role(), QAccessible::ListItem);
        EXPECT_EQ(tile->text(QAccessible::Name), QString::number(i + 1));  // its file's name
        EXPECT_EQ(tile->parent()->object(), g.w.box);
        EXPECT_EQ(grid->indexOfChild(tile), i);
        const QAccessible::State state = tile->state();
        EXPECT_TRUE(state.selectable);
        EXPECT_EQ(bool(state.selected), i == 2);
        EXPECT_EQ(bool(state.focused), i == 2);
        EXPECT_FALSE(state.offscreen);
    }
    ASSERT_NE(grid->focusChild(), nullptr);
    EXPECT_EQ(grid->focusChild()->object(), g.w.box->tile(2));
    // A point on the screen finds its tile.
    const QPoint onTile9 = g.w.box->viewport()->mapToGlobal(tileCentre(9));
    ASSERT_NE(grid->childAt(onTile9.x(), onTile9.y()), nullptr);
    EXPECT_EQ(grid->childAt(onTile9.x(), onTile9.y())->object(), g.w.box->tile(9));
}

}  // namespace
}  // namespace lumidrop
