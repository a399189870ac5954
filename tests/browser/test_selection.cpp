// Selection through the real widgets: synthesized presses and releases on ImagesBox with the global
// cursor placed where a user's pointer would be.
#include "BrowserFixture.h"

#include <QGuiApplication>
#include <QScrollBar>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace lumidrop {
namespace {

using test::BrowserWindow;
using test::tileCentre;
using test::WindowSide;

// The selection code takes the pointer from the global cursor (see
// PointerPositionComesFromTheCursor), so this check comes first: if the platform ignored setPos,
// the later failures would look like selection faults.
TEST(Selection, CursorCanBePlacedOnTheOffscreenPlatform) {
    QCursor::setPos(QPoint(321, 123));
    ASSERT_EQ(QCursor::pos(), QPoint(321, 123))
        << "the selection tests need QCursor::setPos to take effect";
}

// Holds references to one case's side and window, so a Step can act on the browser or set a flag
// on the side before the next step runs.
struct Env {
    WindowSide& side;
    BrowserWindow& w;
};
using Step = std::function<void(Env&)>;

// Each helper returns a Step that captures its points by value; the steps of a case run in order
// against that case's single Env.
Step click(QPoint p) {
    return [p](Env& e) { e.w.click(p); };
}
Step clickTile(int i) {
    return click(tileCentre(i));
}
// No move events are sent between press and release, so only the distance from `from` to `to`
// decides between a click and a rectangle.
Step drag(QPoint from, QPoint to) {
    return [from, to](Env& e) {
        e.w.press(from);
        e.w.release(to);
    };
}
Step shiftClick(QPoint p) {
    return [p](Env& e) { e.w.click(p, Qt::ShiftModifier); };
}
// The case "right press without shift" expects the selection made before it to stay unchanged.
Step rightClick(QPoint p) {
    return [p](Env& e) {
        e.w.press(p, Qt::RightButton);
        e.w.release(p, Qt::RightButton);
    };
}
Step press(QPoint p) {
    return [p](Env& e) { e.w.press(p); };
}
Step release(QPoint p) {
    return [p](Env& e) { e.w.release(p); };
}
// Changes the scroll position between a press and a release, to check that the press anchor moves
// with the content and not with the screen.
Step scrollTo(int position) {
    return [position](Env& e) { e.w.box->setScrollPosition(position); };
}
const Step selectAllClick = [](Env& e) { e.w.browser->SelectAllClick(); };
const Step invertClick = [](Env& e) { e.w.browser->InvertSelectClick(); };
const Step clearAllClick = [](Env& e) { e.w.browser->ClearSelectClick(); };
// These set WindowSide flags directly; the cases using them expect clicks, drags and Select All to
// leave the selection empty.
const Step startCopy = [](Env& e) { e.side.Copying = true; };
const Step disconnect = [](Env& e) { e.side.iPodConnected = false; };

// `tiles` is the count passed to fill(), and `steps` run in order. `expected` lists the selection
// in the order it was made: in "drag across three tiles", "10" comes first because it was clicked
// before the drag.
struct WidgetCase {
    const char* name;
    int tiles;
    std::vector<Step> steps;
    QStringList expected;
};

TEST(Selection, ThroughTheWidgets) {
    // The platform's drag distance: a real mouse moves a little between press and release.
    const int d = QGuiApplication::styleHints()->startDragDistance();
    // With d equal to 1 the jitter would be (0,0), which is no move at all.
    ASSERT_GT(d, 1);
    // The two components add up to d-1, so the move stays under the drag distance and counts as a
    // click. For example, d=10 gives (5,4). The third case moves exactly d and expects a
    // rectangle.
    const QPoint jitter(d / 2, (d - 1) - d / 2);
    // The grid holds 8 tiles per row. In "shift-click rectangle", tile 1 is at row 0, column 1 and
    // tile 18 is at row 2, column 2, so the rectangle covers columns 1 to 2 of rows 0 to 2: tiles
    // 1, 2, 9, 10, 17 and 18.
    const std::vector<WidgetCase> cases{
        {"a click that jitters unselects",
         12,
         {clickTile(2), drag(tileCentre(2), tileCentre(2) + jitter)},
         {}},
        {"a click that jitters selects", 12, {drag(tileCentre(4), tileCentre(4) - jitter)}, {"4"}},
        {"a move of the drag distance inside one tile is a rectangle",
         12,
         {clickTile(2), drag(tileCentre(2), tileCentre(2) + QPoint(d, 0))},
         {"2"}},
        {"click", 12, {clickTile(2)}, {"2"}},
        {"second click", 12, {clickTile(2), clickTile(5), clickTile(2)}, {"5"}},
        {"click in the gap", 12, {clickTile(0), clickTile(9), click({80, 40})}, {}},
        {"drag across three tiles",
         12,
         {clickTile(10), drag(tileCentre(1), tileCentre(3))},
         {"10", "1", "2", "3"}},
        {"drag inside one tile", 12, {drag({90, 20}, {120, 60})}, {"1"}},
        {"shift-click rectangle",
         24,
         {clickTile(1), shiftClick(tileCentre(18))},
         {"1", "2", "9", "10", "17", "18"}},
        {"shift-click from a drag's anchor",
         24,
         {drag(tileCentre(0), tileCentre(0) + QPoint(1, 0)), shiftClick(tileCentre(9))},
         {"0", "1", "8", "9"}},
        {"select all twice",
         12,
         {selectAllClick, selectAllClick},
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {"invert select", 4, {clickTile(0), clickTile(2), invertClick}, {"1", "3"}},
        {"clear select", 12, {clickTile(0), clickTile(7), clearAllClick}, {}},
        {"right press without shift", 12, {clickTile(4), rightClick(tileCentre(6))}, {"4"}},
        // Press on tile 0, the box scrolls one row, release over what is now tile 17's place:
        // the anchor moved up with the content, so rows 0 to 2 are spanned.
        {"drag while the box scrolled",
         80,
         {press(tileCentre(0)), scrollTo(77), release(tileCentre(17) - QPoint(0, 77))},
         {"0", "1", "8", "9", "16", "17"}},
        {"scrolled back to the pressed photo is a click",
         80,
         {press(tileCentre(8)), scrollTo(77), release(tileCentre(8) - QPoint(0, 77))},
         {"8"}},
        {"mouse during a copy",
         12,
         {startCopy, clickTile(0), drag(tileCentre(1), tileCentre(3))},
         {}},
        {"menu without a device", 12, {disconnect, selectAllClick}, {}},
    };
    // A fresh side and window for each case keep selections and flags from leaking between cases.
    for (const WidgetCase& c : cases) {
        WindowSide side;
        BrowserWindow w(side);
        w.fill(c.tiles);
        Env env{side, w};
        for (const Step& step : c.steps) step(env);
        EXPECT_EQ(test::selectionText(*w.browser), c.expected) << c.name;
        // Every tile's painted Selected flag must agree with the browser's list, so the model and
        // the widgets cannot drift apart.
        for (int i = 0; i < w.box->tileCount(); ++i)
            EXPECT_EQ(w.box->tile(i)->Selected(), w.browser->PhotoImagesSelectList().contains(i))
                << c.name << " tile " << i;
    }
}

TEST(Selection, PointerPositionComesFromTheCursor) {
    WindowSide side;
    BrowserWindow w(side);
    w.fill(12);
    // The event says one place, the cursor another: the cursor decides, as for a press that
    // arrives through a tile.
    w.moveTo(tileCentre(5));
    // The event reports (300,400) while the cursor is at tile 5; the expectations below show the
    // cursor decides both the down point and the up point.
    QTest::mousePress(w.box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
    QTest::mouseRelease(w.box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 400));
    EXPECT_EQ(test::selectionText(*w.browser), QStringList{"5"});
    EXPECT_EQ(w.browser->pointer().FDownPoint, tileCentre(5));
    EXPECT_EQ(w.browser->pointer().FUpPoint, tileCentre(5));
    // Press and release at the same cursor place start no rectangle selection.
    EXPECT_FALSE(w.browser->pointer().FStartSelect);

    // An injected cursor source serves platforms that cannot place the cursor.
    w.box->setCursorSource([&] { return w.box->viewport()->mapToGlobal(tileCentre(7)); });
    // The cursor source reports tile 7, so this click adds 7 to the earlier 5 despite the event
    // point (1,1).
    QTest::mouseClick(w.box->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(test::selectionText(*w.browser), (QStringList{"5", "7"}));
}

TEST(Selection, ADragShowsItsRectangleWhileItIsDrawn) {
    WindowSide side;
    BrowserWindow w(side);
    w.fill(24);
    const int d = QGuiApplication::styleHints()->startDragDistance();
    // Moves the cursor first and then sends a move with the left button held, because the box
    // reads position from the cursor and the held buttons from the event.
    const auto moveHeld = [&](QPoint visible) {
        w.moveTo(visible);
        QMouseEvent move(QEvent::MouseMove, QPointF(visible),
                         QPointF(w.box->viewport()->mapToGlobal(visible)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.box->viewport(), &move);
    };
    const QPoint from = tileCentre(1);
    w.press(from);
    moveHeld(from + QPoint(1, 1));
    EXPECT_FALSE(w.box->dragRectangle()) << "jitter draws nothing";
    // Adding d past tile 10's centre makes sure the move exceeds the drag distance.
    const QPoint to = tileCentre(10) + QPoint(d, 0);
    moveHeld(to);
    ASSERT_TRUE(w.box->dragRectangle());
    EXPECT_EQ(*w.box->dragRectangle(), QRect(from, to));  // from lies above and left of to
    EXPECT_TRUE(side.selectionChanges == 0) << "nothing is selected before the release";
    w.release(to);
    EXPECT_FALSE(w.box->dragRectangle());
    // Tile 1 (row 0, column 1) to tile 10 (row 1, column 2) spans tiles 1, 2, 9 and 10.
    EXPECT_EQ(test::selectionText(*w.browser), (QStringList{"1", "2", "9", "10"}));
    EXPECT_EQ(side.selectionChanges, 1);
}

TEST(Selection, SelectedItemsAreTypedInTheOrderSelected) {
    WindowSide side;
    BrowserWindow w(side);
    w.browser->ClearGrid();
    // This GridPlacement lays out each added tile in turn; it is not the mouse pointer.
    GridPlacement cursor(kAlbumThumbnailSide, w.box->width());
    w.browser->AddTileFromBitmap(
        cursor, QImage(),
        {"Image64", "64", 64, TSunImage::Menu::InnerPopupMenu, PhotoItem::Kind::LibraryPhoto});
    w.browser->AddTileFromBitmap(cursor, QImage(),
                                 {"ImageDCIM", "DCIM/100APPLE/IMG_0001.JPG", 0,
                                  TSunImage::Menu::PopupMenu, PhotoItem::Kind::CameraFile});
    w.click(tileCentre(1));
    w.click(tileCentre(0));
    // The items come back in click order (tile 1 before tile 0), not in grid order.
    EXPECT_EQ(w.browser->selectedItems(),
              (PhotoItems{{1, "DCIM/100APPLE/IMG_0001.JPG", 0, PhotoItem::Kind::CameraFile},
                          {0, "", 64, PhotoItem::Kind::LibraryPhoto}}));
    EXPECT_EQ(side.selectionChanges, 2);
    // A cleared grid takes its selection with it.
    w.browser->ClearGrid();
    EXPECT_TRUE(w.browser->selectedItems().isEmpty());
    // Clearing a grid that has a selection counts as one more change.
    EXPECT_EQ(side.selectionChanges, 3);
}

TEST(Selection, SelectedTilesPaintTheirLook) {
    WindowSide side;
    BrowserWindow w(side);
    w.fill(3);
    w.click(tileCentre(1));
    // Runs the repaint that the click queued, so the grab shows the selected look.
    QApplication::processEvents();
    const QImage shot = w.box->viewport()->grab().toImage();
    const TSunImage* tile = w.box->tile(1);
    // The painted area must equal the composed look with overlays and differ from the bare
    // picture, which proves the selection overlay is actually painted.
    EXPECT_EQ(shot.copy(tile->geometry()), tile->composed(w.box->overlays()));
    EXPECT_NE(shot.copy(tile->geometry()), tile->picture());
}

}  // namespace
}  // namespace lumidrop
