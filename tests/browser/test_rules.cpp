// The browser's rules without widgets: placement, tile names, selection, pointer tracking and the
// loaders' decisions, each as a table of cases.
#include "QtPrinters.h"
#include "browser/CameraFolder.h"
#include "browser/CameraRollTiles.h"
#include "browser/GridPlacement.h"
#include "browser/GridSelection.h"
#include "browser/LoaderRules.h"
#include "browser/PhotosDatabase.h"
#include "browser/PointerTracker.h"
#include "browser/TileNames.h"
#include "shell/LanguageText.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <vector>

namespace lumidrop {
namespace {

// ---- placement

struct PlacementCase {
    // Tile side in pixels; every expected rectangle is side + 6 square and tiles sit side + 12
    // apart, so side 65 gives 71-pixel tiles at x = 6, 83, 160 and so on.
    int side;
    // Width of the box holding the grid; at 635 a row of side-65 tiles holds eight, since the
    // eighth ends at 545 + 71 = 616, inside 635 - 6 = 629, while a ninth would end at 622 + 71 =
    // 693.
    int boxWidth;
    int index;  // 0-based tile of the load
    // Rectangle, as x, y, width, height, that the last call to place() must return.
    QRect expected;
};

// Each case replays a whole load from tile 0, because a cursor only moves forward and the
// rectangle of tile n depends on the n tiles before it.
TEST(GridPlacement, PlacesTilesInRowsOfEight) {
    const std::vector<PlacementCase> cases{
        {65, 635, 0, {6, 6, 71, 71}},
        {65, 635, 1, {83, 6, 71, 71}},
        {65, 635, 7, {545, 6, 71, 71}},
        {65, 635, 8, {6, 83, 71, 71}},  // the ninth album tile
        {65, 635, 16, {6, 160, 71, 71}},
        {60, 635, 0, {6, 6, 66, 66}},
        {60, 635, 7, {510, 6, 66, 66}},
        {60, 635, 8, {6, 78, 66, 66}},  // the ninth camera-folder tile
        {60, 635, 17, {78, 150, 66, 66}},
        // The row breaks when the next tile's right edge would pass width - 6.
        {65, 622, 7, {545, 6, 71, 71}},
        {65, 621, 7, {6, 83, 71, 71}},
        // A box narrower than two tiles still takes one tile per row.
        {65, 100, 1, {6, 83, 71, 71}},
    };
    for (const PlacementCase& c : cases) {
        // A fresh cursor per case, so rows from one case never carry into the next.
        GridPlacement cursor(c.side, c.boxWidth);
        QRect r;
        for (int i = 0; i <= c.index; ++i) {
            // nextNumber() gives the 1-based number of the tile the next place() will put down, so
            // it reads i + 1 before the i-th placement.
            EXPECT_EQ(cursor.nextNumber(), i + 1);
            r = cursor.place();
        }
        // Only the last rectangle is compared; for side 60, tile 17 is row 2, column 1, so x = 6 +
        // 72 = 78 and y = 6 + 2 * 72 = 150.
        EXPECT_EQ(r, c.expected) << "side " << c.side << " width " << c.boxWidth << " tile "
                                 << c.index;
        // The pitch stays side + 12 whatever the box width, e.g. 77 for side 65 even in the
        // 100-pixel box.
        EXPECT_EQ(cursor.pitch(), c.side + 12);
    }
}

// ---- names

struct NamesCase {
    // Names asked for, in the order take() is called.
    QStringList wanted;
    // Names take() must hand back for them, one per wanted name.
    QStringList given;
};

// The cases expect slashes, spaces, dots and non-ASCII letters to become underscores, an empty
// wish to become "Image", and a clash with a name already held to get _2, _3 and so on; "Image.a"
// becomes "Image_a", finds it taken and gets "Image_a_2", so a later literal "Image_a_2" gets
// "Image_a_2_2".
TEST(TileNames, SafeAndUnique) {
    const std::vector<NamesCase> cases{
        {{"ImageDCIMSLASH100APPLESLASHIMG_0001"}, {"ImageDCIMSLASH100APPLESLASHIMG_0001"}},
        {{"ImageDCIM/100APPLE/IMG 1.JPG"}, {"ImageDCIM_100APPLE_IMG_1_JPG"}},
        {{"Image64", "Image64", "Image64"}, {"Image64", "Image64_2", "Image64_3"}},
        {{"Image_a", "Image.a", "Image_a_2"}, {"Image_a", "Image_a_2", "Image_a_2_2"}},
        {{QString::fromUtf8("Image\xC3\x89t\xC3\xA9")}, {"Image_t_"}},
        {{"", ""}, {"Image", "Image_2"}},
    };
    for (const NamesCase& c : cases) {
        // One registry per case, so clashes only count among the names of that case.
        TileNameRegistry names;
        QStringList given;
        for (const QString& w : c.wanted) given << names.take(w);
        EXPECT_EQ(given, c.given) << c.wanted.join(",").toStdString();
    }
}

// release() hands a single name back for reuse; clear() forgets every name at once.
TEST(TileNames, ReleasedNameIsFreeAgain) {
    TileNameRegistry names;
    EXPECT_EQ(names.take("A"), "A");
    names.release("A");
    EXPECT_EQ(names.take("A"), "A");
    names.clear();
    EXPECT_FALSE(names.contains("A"));
}

// ---- selection

// A grid of tiles as placed by the album loader, with selected flags.
class TileTable : public TileSet {
public:
    // Lays out count tiles with the same cursor and 635-pixel box as the placement test, so
    // centre() can compute each tile's middle; all tiles start unselected.
    explicit TileTable(int count, int side = 65) {
        GridPlacement cursor(side, 635);
        for (int i = 0; i < count; ++i) rects.push_back(cursor.place());
        selected.assign(count, false);
    }
    int tileCount() const override { return int(rects.size()); }
    // Shifts each stored rectangle up by scroll, so GridSelection sees tiles where they show on
    // screen rather than where they sit in the content.
    QRect tileRect(int i) const override { return rects[i].translated(0, -scroll); }
    bool tileSelected(int i) const override { return selected[i]; }
    void setTileSelected(int i, bool s) override { selected[i] = s; }

    // Content rectangles in grid order, as GridPlacement returned them.
    std::vector<QRect> rects;
    // Selected flags that setTileSelected() writes; the tests compare them with the selection
    // list.
    std::vector<bool> selected;
    // Vertical scroll in pixels; 77 is one row pitch for side 65.
    int scroll = 0;
};

// Middle of a tile in content coordinates, repeating the placement arithmetic for eight tiles per
// row: tile 9 is column 1, row 1, so both coordinates are 6 + 77 + 71 / 2 = 118.
QPoint centre(int index, int side = 65) {
    const int size = side + 6, pitch = side + 12;
    return {6 + (index % 8) * pitch + size / 2, 6 + (index / 8) * pitch + size / 2};
}

// The selection as decimal grid indexes, in the order selected.
QStringList asText(const QList<int>& list) {
    QStringList text;
    for (int index : list) text << QString::number(index);
    return text;
}

using SelectionStep = std::function<void(GridSelection&)>;

// One selection scenario: the steps run in order on one GridSelection, then the list must read
// expected.
struct SelectionCase {
    const char* name;
    int tiles;
    // Two flags; judging by the cases, {true, false} lets selection work, while a false first flag
    // (no device) or a true second one (a copy running) makes every step leave the list empty.
    SelectionGate gate;
    std::vector<SelectionStep> steps;
    QStringList expected;
};

// Wraps each GridSelection call in a step, so a scenario can be written as a list of values in the
// case table.
SelectionStep toggle(QPoint p) {
    return [p](GridSelection& s) { s.ToggleTileAtPoint(p); };
}
SelectionStep rect(QPoint a, QPoint b) {
    return [a, b](GridSelection& s) { s.SelectInRectangle(a, b); };
}
SelectionStep selectTile(int i) {
    return [i](GridSelection& s) { s.SelectTile(i); };
}
SelectionStep unselectTile(int i) {
    return [i](GridSelection& s) { s.UnselectTile(i); };
}
// Steps without arguments are single shared lambdas.
const SelectionStep selectAll = [](GridSelection& s) { s.SelectAll(); };
const SelectionStep invert = [](GridSelection& s) { s.InvertSelect(); };
const SelectionStep clearAll = [](GridSelection& s) { s.ClearSelect(); };

TEST(GridSelection, Rules) {
    const SelectionGate on{true, false};
    const SelectionGate copying{true, true};
    const SelectionGate off{false, false};
    // Tile 0 covers x and y 6 to 76 and tile 1 starts at x 83, so {80, 40} falls in the gap, {83,
    // 40} on tile 1's left edge, which the cases count as outside, and {84, 7} one pixel inside
    // tile 1. A point outside every tile clears the whole selection, rectangles only add, and the
    // list keeps the order tiles were first selected in.
    const std::vector<SelectionCase> cases{
        {"click selects", 12, on, {toggle(centre(3))}, {"3"}},
        {"second click unselects", 12, on, {toggle(centre(3)), toggle(centre(3))}, {}},
        {"unselect keeps the others' order",
         12,
         on,
         {toggle(centre(5)), toggle(centre(1)), toggle(centre(9)), toggle(centre(1))},
         {"5", "9"}},
        {"click in the gap clears",
         12,
         on,
         {toggle(centre(0)), toggle(centre(2)), toggle({80, 40})},
         {}},
        {"a tile's outermost pixel is outside", 12, on, {toggle(centre(0)), toggle({83, 40})}, {}},
        {"strictly inside by one pixel", 12, on, {toggle({84, 7})}, {"1"}},
        {"drag across three adds",
         12,
         on,
         {toggle(centre(9)), rect(centre(1), centre(3))},
         {"9", "1", "2", "3"}},
        {"rectangle inside one tile", 12, on, {rect({90, 20}, {120, 50})}, {"1"}},
        {"rectangle reversed", 12, on, {rect(centre(10), centre(1))}, {"1", "2", "9", "10"}},
        {"rectangle never unselects",
         12,
         on,
         {toggle(centre(2)), rect(centre(1), centre(2))},
         {"2", "1"}},
        {"rectangle in the gap between rows", 12, on, {rect({0, 78}, {700, 82})}, {}},
        {"rectangle over the first row only",
         12,
         on,
         {rect({0, 0}, {700, 40})},
         {"0", "1", "2", "3", "4", "5", "6", "7"}},
        {"select twice, no duplicate", 12, on, {selectTile(4), selectTile(4)}, {"4"}},
        {"unselect an unselected tile", 12, on, {selectTile(4), unselectTile(5)}, {"4"}},
        {"index outside the grid", 12, on, {selectTile(12), selectTile(-1)}, {}},
        {"select all twice", 5, on, {selectAll, selectAll}, {"0", "1", "2", "3", "4"}},
        {"select all keeps the earlier order",
         4,
         on,
         {selectTile(2), selectAll},
         {"2", "0", "1", "3"}},
        {"invert", 4, on, {selectTile(0), selectTile(2), invert}, {"1", "3"}},
        {"clear", 12, on, {selectTile(0), selectTile(7), clearAll}, {}},
        {"menu without a device", 4, off, {selectAll, invert}, {}},
        {"mouse during a copy", 12, copying, {toggle(centre(0)), rect(centre(1), centre(3))}, {}},
        {"menu during a copy", 4, copying, {selectAll, invert, clearAll}, {}},
    };
    // Each case gets a fresh grid and an empty list; GridSelection changes both through the
    // references it is given, so the test reads them after the steps.
    for (const SelectionCase& c : cases) {
        TileTable tiles(c.tiles);
        QList<int> list;
        GridSelection selection(tiles, list, c.gate);
        for (const SelectionStep& step : c.steps) step(selection);
        EXPECT_EQ(asText(list), c.expected) << c.name;
        // The flags must agree with the list tile by tile, so no step may change one without the
        // other.
        for (int i = 0; i < c.tiles; ++i)
            EXPECT_EQ(tiles.selected[i], list.contains(i)) << c.name << " tile " << i;
    }
}

// With scroll 77 the centre of on-screen tile 0 lies over content tile 8, which is what gets
// toggled.
TEST(GridSelection, UsesVisibleCoordinates) {
    TileTable tiles(40);
    tiles.scroll = 77;  // row 1 now shows at the top
    QList<int> list;
    GridSelection selection(tiles, list, {true, false});
    selection.ToggleTileAtPoint(centre(0));
    EXPECT_EQ(list, QList<int>{8});
}

TEST(GridSelection, ClearStopsWhenTheListIsEmpty) {
    // A selected flag without its list entry stays: the scan ends once the list is empty.
    TileTable tiles(4);
    QList<int> list{1};
    tiles.selected = {false, true, false, true};
    // A temporary selection is enough, as its effect lands in tiles and list.
    GridSelection(tiles, list, {true, false}).ClearSelect();
    EXPECT_TRUE(list.isEmpty());
    // Tile 1 was cleared through the list; tile 3's flag had no list entry and survives.
    EXPECT_EQ(tiles.selected, (std::vector<bool>{false, false, false, true}));
}

// ---- pointer tracking

struct PointerEvent {
    // Only presses and releases are replayed here; the pointer's course while held is checked
    // through dragRectangle() further down.
    enum Kind { Press, Release } kind;
    QPoint position;
    // Scroll position when the event happened; the tracker uses the change between press and
    // release to move the pressed point with the content.
    int scroll = 0;
    Qt::MouseButton button = Qt::LeftButton;
    // Whether Shift was held at the press.
    bool shift = false;
};

struct PointerCase {
    const char* name;
    std::vector<PointerEvent> events;
    std::vector<PointerGesture> gestures;  // one per event
};

using K = PointerGesture::Kind;

// All trackers here use a drag distance of 10. The cases fit the sum of the x and y offsets: {15,
// 6} from {10, 10} is 5 + 4 = 9, a click, and {15, 15} is 5 + 5 = 10, a drag. A press moved by
// scrolling keeps its place in the content: pressed at y 100 with scroll 0 and released with
// scroll 77, it becomes y 23. A shift-press makes a rectangle from the last plain press, or from
// {0, 0} without one.
TEST(PointerTracker, Gestures) {
    const PointerEvent::Kind P = PointerEvent::Press, R = PointerEvent::Release;
    const std::vector<PointerCase> cases{
        {"click", {{P, {10, 10}}, {R, {10, 10}}}, {{}, {K::Toggle, {10, 10}, {10, 10}}}},
        {"drag", {{P, {10, 10}}, {R, {50, 60}}}, {{}, {K::Rectangle, {10, 10}, {50, 60}}}},
        // A real mouse jitters: under the drag distance (10 here) a release is a click on the
        // pressed point; at the distance it is a rectangle.
        {"one pixel is a click",
         {{P, {10, 10}}, {R, {11, 10}}},
         {{}, {K::Toggle, {10, 10}, {10, 10}}}},
        {"just under the drag distance is a click",
         {{P, {10, 10}}, {R, {15, 6}}},
         {{}, {K::Toggle, {10, 10}, {10, 10}}}},
        {"at the drag distance is a drag",
         {{P, {10, 10}}, {R, {15, 15}}},
         {{}, {K::Rectangle, {10, 10}, {15, 15}}}},
        {"a shift-press one pixel from the anchor is a rectangle",
         {{P, {10, 10}}, {R, {10, 10}}, {P, {11, 10}, 0, Qt::LeftButton, true}},
         {{}, {K::Toggle, {10, 10}, {10, 10}}, {K::Rectangle, {10, 10}, {11, 10}}}},
        {"right press without shift",
         {{P, {10, 10}, 0, Qt::RightButton}, {R, {10, 10}, 0, Qt::RightButton}},
         {{}, {}}},
        {"middle press is a plain press",
         {{P, {5, 5}, 0, Qt::MiddleButton}, {R, {5, 5}}},
         {{}, {K::Toggle, {5, 5}, {5, 5}}}},
        {"release without press", {{R, {10, 10}}}, {{}}},
        {"second release does nothing",
         {{P, {1, 1}}, {R, {1, 1}}, {R, {1, 1}}},
         {{}, {K::Toggle, {1, 1}, {1, 1}}, {}}},
        {"shift-press without anchor starts at the origin",
         {{P, {40, 50}, 0, Qt::LeftButton, true}},
         {{K::Rectangle, {0, 0}, {40, 50}}}},
        {"shift-click from the anchor",
         {{P, {10, 10}}, {R, {10, 10}}, {P, {200, 300}, 0, Qt::LeftButton, true}},
         {{}, {K::Toggle, {10, 10}, {10, 10}}, {K::Rectangle, {10, 10}, {200, 300}}}},
        {"shift with the right button acts",
         {{P, {10, 10}}, {R, {10, 10}}, {P, {30, 30}, 0, Qt::RightButton, true}},
         {{}, {K::Toggle, {10, 10}, {10, 10}}, {K::Rectangle, {10, 10}, {30, 30}}}},
        {"scrolled between press and release",
         {{P, {10, 100}, 0}, {R, {20, 40}, 77}},
         {{}, {K::Rectangle, {10, 23}, {20, 40}}}},
        {"same photo after scrolling is a click",
         {{P, {10, 100}, 0}, {R, {10, 30}, 70}},
         {{}, {K::Toggle, {10, 30}, {10, 30}}}},
        {"scrolled up",
         {{P, {10, 10}, 154}, {R, {10, 10}, 0}},
         {{}, {K::Rectangle, {10, 164}, {10, 10}}}},
        {"second shift-press keeps the same photo as anchor",
         {{P, {10, 100}, 0},
          {R, {10, 100}, 0},
          {P, {50, 200}, 0, Qt::LeftButton, true},
          {P, {50, 200}, 77, Qt::LeftButton, true},
          {P, {50, 200}, 0, Qt::LeftButton, true}},
         {{},
          {K::Toggle, {10, 100}, {10, 100}},
          {K::Rectangle, {10, 100}, {50, 200}},
          {K::Rectangle, {10, 23}, {50, 200}},
          {K::Rectangle, {10, 100}, {50, 200}}}},
        {"shift-press during a drag leaves the drag pending",
         {{P, {10, 10}}, {P, {90, 90}, 0, Qt::LeftButton, true}, {R, {60, 60}}},
         {{}, {K::Rectangle, {10, 10}, {90, 90}}, {K::Rectangle, {10, 10}, {60, 60}}}},
    };
    for (const PointerCase& c : cases) {
        // ASSERT stops a malformed case before the loop indexes gestures past its end.
        ASSERT_EQ(c.events.size(), c.gestures.size()) << c.name;
        // A fresh tracker per case, so no anchor or pending press leaks between cases.
        PointerTracker tracker(10);
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const PointerEvent& e = c.events[i];
            // A default PointerGesture, written {}, is what the cases expect when an event makes
            // no gesture.
            const PointerGesture g = e.kind == P
                                         ? tracker.press(e.position, e.button, e.shift, e.scroll)
                                         : tracker.release(e.position, e.scroll);
            EXPECT_EQ(g, c.gestures[i])
                << c.name << " event " << i << ": got " << int(g.kind) << " (" << g.from.x() << ","
                << g.from.y() << ")-(" << g.to.x() << "," << g.to.y() << ")";
        }
    }
}

// dragRectangle() gives a rectangle only while a left press is pending and the pointer has gone
// the drag distance, with corners ordered whatever the drag direction.
TEST(PointerTracker, DragRectangleWhileTheButtonIsHeld) {
    PointerTracker t(10);
    EXPECT_FALSE(t.dragRectangle({50, 50}, 0));  // no press
    t.press({100, 100}, Qt::LeftButton, false, 0);
    // Offsets 4 + 5 = 9, under the distance of 10.
    EXPECT_FALSE(t.dragRectangle({104, 105}, 0));  // still a click
    // Dragging left and down from {100, 100} to {60, 130} yields left 60, top 100, right 100,
    // bottom 130.
    EXPECT_EQ(t.dragRectangle({60, 130}, 0), QRect(QPoint(60, 100), QPoint(100, 130)));
    // Scrolled by 40 under the held button: the anchor moved up with the content.
    EXPECT_EQ(t.dragRectangle({60, 130}, 40), QRect(QPoint(60, 60), QPoint(100, 130)));
    t.release({60, 130}, 0);
    EXPECT_FALSE(t.dragRectangle({60, 130}, 0));
    // A right press draws nothing.
    t.press({100, 100}, Qt::RightButton, false, 0);
    EXPECT_FALSE(t.dragRectangle({10, 10}, 0));
}

// Reads the tracker's public fields directly: a plain press records the point and scroll, a
// Shift-press records the up point, and a release clears the pending flag.
TEST(PointerTracker, FieldsFollowThePresses) {
    PointerTracker t;
    t.press({5, 6}, Qt::LeftButton, false, 40);
    EXPECT_EQ(t.FDownPoint, QPoint(5, 6));
    EXPECT_EQ(t.FBackupBarPos, 40);
    EXPECT_TRUE(t.FStartSelect);
    t.press({7, 8}, Qt::LeftButton, true, 40);
    EXPECT_EQ(t.FUpPoint, QPoint(7, 8));
    EXPECT_TRUE(t.FStartSelect);  // a Shift-press leaves the pending release alone
    t.release({9, 9}, 40);
    EXPECT_FALSE(t.FStartSelect);
}

// ---- loader decisions

TEST(LoaderRules, CameraRollSource) {
    // Flags as copied from the device; only the database copied without either BTH file leads to
    // PhotosDatabase, every other mix in the table to CameraFolder.
    struct Case {
        bool sqlite, bth5, bth7;
        CameraRollSource expected;
    };
    const std::vector<Case> cases{
        {false, false, false, CameraRollSource::CameraFolder},
        {true, false, false, CameraRollSource::PhotosDatabase},
        {true, true, false, CameraRollSource::CameraFolder},
        {true, false, true, CameraRollSource::CameraFolder},
        {false, true, true, CameraRollSource::CameraFolder},
    };
    for (const Case& c : cases) {
        // Other flags keep their defaults; only the three read here are set.
        CopiedFlags flags;
        flags.F_PhotossqliteCopied = c.sqlite;
        flags.F_BTH_5Copied = c.bth5;
        flags.F_BTH_7Copied = c.bth7;
        EXPECT_EQ(chooseCameraRollSource(flags), c.expected) << c.sqlite << c.bth5 << c.bth7;
    }
}

// Without the 120x120 cache there is no reader; with it alone the reader's side is 115, and once
// the 158x158 file is there too that reader wins.
TEST(LoaderRules, SlotCache) {
    CopiedFlags flags;
    EXPECT_FALSE(chooseSlotCache(flags));
    flags.F_120x120ithmbCopied = true;
    EXPECT_EQ(chooseSlotCache(flags)->side, 115);
    flags.F_158x158ithmbCopied = true;  // codes "2" and "8" together: the 158 reader
    EXPECT_EQ(chooseSlotCache(flags)->side, 158);
}

// The cases accept an optional sign followed by decimal digits within the 32-bit signed range, so
// 2147483647 passes and 2147483648 does not; spaces, hexadecimal, fractions, trailing letters, a
// bare sign and empty text give no value.
TEST(LoaderRules, ThumbnailIndex) {
    const std::vector<std::pair<QString, std::optional<qint64>>> cases{
        {"5", 5},
        {"0", 0},
        {"+7", 7},
        {"-1", -1},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
        {"2147483648", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"abc", std::nullopt},
        {"5a", std::nullopt},
        {" 5", std::nullopt},
        {"0x10", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parseThumbnailIndex(text), expected) << text.toStdString();
}

// Per the cases, only names ending in upper-case ".THM" or ".JPG" are taken. Every ".thm" or
// ".jpg" in any case is then replaced by ".JPG" for the file, or removed for the stem; a .THM file
// gets a move target, a .JPG file an empty one. The tile name is "ImageDCIMSLASH" plus the stem as
// written, and the device path is "DCIM/" plus the stem with each "SLASH", in any case, turned
// into "/".
TEST(LoaderRules, CameraFolderEntries) {
    struct Case {
        QString file;
        std::optional<CameraFolderEntry> expected;
    };
    // Every camera-folder entry expects thumbnail index -1.
    auto entry = [](QString moveTo, QString file, QString name, QString path) {
        return std::optional<CameraFolderEntry>(
            CameraFolderEntry{moveTo, file, TileSpec{name, path, -1}});
    };
    const std::vector<Case> cases{
        {"100APPLESLASHIMG_0001.THM",
         entry("100APPLESLASHIMG_0001.JPG", "100APPLESLASHIMG_0001.JPG",
               "ImageDCIMSLASH100APPLESLASHIMG_0001", "DCIM/100APPLE/IMG_0001")},
        {"100APPLESLASHIMG_0001.JPG",
         entry("", "100APPLESLASHIMG_0001.JPG", "ImageDCIMSLASH100APPLESLASHIMG_0001",
               "DCIM/100APPLE/IMG_0001")},
        // Every occurrence of the extension, in any case, is replaced or removed.
        {"A.thmB.THM", entry("A.JPGB.JPG", "A.JPGB.JPG", "ImageDCIMSLASHAB", "DCIM/AB")},
        {"X.jpgY.JPG", entry("", "X.jpgY.JPG", "ImageDCIMSLASHXY", "DCIM/XY")},
        // "SLASH" goes back to "/" in any case; the tile name keeps the text as it is.
        {"100appleslashIMG.JPG",
         entry("", "100appleslashIMG.JPG", "ImageDCIMSLASH100appleslashIMG", "DCIM/100apple/IMG")},
        {"IMG_0001.jpg", std::nullopt},
        {"IMG_0001.thm", std::nullopt},
        {"IMG_0001.Jpg", std::nullopt},
        {"IMG_0001.PNG", std::nullopt},
        {"IMG_0001.JPG.partial", std::nullopt},
        {"README", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cameraFolderEntry(c.file), c.expected) << c.file.toStdString();
}

// The tile name is "Image" plus directory and file joined by "/", with each "/" spelled SLASH and
// the extension kept; the path joins directory and file with "/"; an index that does not parse
// gives no tile.
TEST(LoaderRules, PhotoTableRows) {
    EXPECT_EQ(
        photoTableTile("IMG_0001.JPG", "DCIM/100APPLE", "5"),
        (TileSpec{"ImageDCIMSLASH100APPLESLASHIMG_0001.JPG", "DCIM/100APPLE/IMG_0001.JPG", 5}));
    EXPECT_EQ(photoTableTile("IMG_0002", "DCIM/100APPLE", "0"),
              (TileSpec{"ImageDCIMSLASH100APPLESLASHIMG_0002", "DCIM/100APPLE/IMG_0002", 0}));
    EXPECT_FALSE(photoTableTile("IMG_0001.JPG", "DCIM/100APPLE", ""));
    EXPECT_FALSE(photoTableTile("IMG_0001.JPG", "DCIM/100APPLE", "seven"));
}

// Row id 42 becomes tile name "Image42" and the path joins directory and file. In the library only
// type 256 shows; in the camera view types 1, 3 and 512 show while 0 and 256 do not; an empty or
// non-numeric index hides the row whatever the type.
TEST(LoaderRules, AssetTableRows) {
    struct Case {
        qint64 type;
        QString index;
        bool library;
        bool shown;
    };
    const std::vector<Case> cases{
        {256, "1", true, true}, {0, "1", true, false},    {3, "1", true, false},
        {1, "1", true, false},  {256, "1", false, false}, {0, "1", false, false},
        {3, "1", false, true},  {1, "1", false, true},    {512, "1", false, true},
        {256, "", true, false}, {3, "x", false, false},
    };
    for (const Case& c : cases) {
        const auto tile =
            assetTableTile("42", "DCIM/100APPLE", "IMG_0042.JPG", c.type, c.index, c.library);
        EXPECT_EQ(tile.has_value(), c.shown)
            << c.type << " " << c.index.toStdString() << " " << c.library;
        if (tile) {
            EXPECT_EQ(*tile, (TileSpec{"Image42", "DCIM/100APPLE/IMG_0042.JPG", 1}));
        }
    }
}

TEST(LoaderRules, ViewSwitch) {
    // Only the exact, case-sensitive object name "Buttonlibrary" switches to the photo library.
    EXPECT_TRUE(sendsPhotoLibrary("Buttonlibrary"));
    EXPECT_FALSE(sendsPhotoLibrary("buttonlibrary"));
    EXPECT_FALSE(sendsPhotoLibrary("Buttoncamera"));
    EXPECT_FALSE(sendsPhotoLibrary("TFormMain"));
    EXPECT_FALSE(sendsPhotoLibrary(""));

    // The active view's button gets {19, 20, true, false} and the other {20, 19, false, true}; the
    // radios follow the view unless the later arguments say otherwise.
    const ViewLook library = viewLook(true);
    EXPECT_EQ(library.Buttonlibrary, (ViewButtonLook{19, 20, true, false}));
    EXPECT_EQ(library.Buttoncamera, (ViewButtonLook{20, 19, false, true}));
    EXPECT_TRUE(library.radiosEnabled);
    const ViewLook camera = viewLook(false);
    EXPECT_EQ(camera.Buttoncamera, (ViewButtonLook{19, 20, true, false}));
    EXPECT_EQ(camera.Buttonlibrary, (ViewButtonLook{20, 19, false, true}));
    EXPECT_FALSE(camera.radiosEnabled);
    // A library of device files (the asset table's synced photos) offers no resolution or format.
    const ViewLook files = viewLook(true, false);
    EXPECT_EQ(files.Buttonlibrary, library.Buttonlibrary);
    EXPECT_FALSE(files.radiosEnabled);
    // The Camera Roll of a phone of today is rendered from its originals by the connector.
    const ViewLook today = viewLook(false, true, true);
    EXPECT_EQ(today.Buttoncamera, camera.Buttoncamera);
    EXPECT_TRUE(today.radiosEnabled);
}

// ---- the Camera Roll of a phone of today

TEST(CameraRollTiles, MarksAndTheItemTheCopyTakes) {
    // A Live Photo with a companion movie and each field that photoItemOf() is checked to copy.
    CameraAsset live;
    live.devicePath = "DCIM/100APPLE/IMG_0004.HEIC";
    live.companionPath = "DCIM/100APPLE/IMG_0004.MOV";
    live.kind = CameraAsset::Kind::LivePhoto;
    live.size = 2412345;
    live.capturedMs = 1717236000000;
    live.uuid = "U-4";
    CameraAsset video;
    video.devicePath = "DCIM/100APPLE/IMG_0005.MOV";
    video.kind = CameraAsset::Kind::Video;
    video.durationSeconds = 4.5;
    CameraAsset cloud;
    cloud.devicePath = "DCIM/101APPLE/IMG_0007.HEIC";
    cloud.originalMissing = true;
    // The same video with an infinite duration.
    CameraAsset endless = video;
    endless.durationSeconds = std::numeric_limits<double>::infinity();

    struct Case {
        const CameraAsset& asset;
        TileMarks marks;
    };
    // A 4.5-second video is expected to show as 5 and an infinite duration as 0.
    const std::vector<Case> cases{{live, {true, false, false, 0}},
                                  {video, {false, true, false, 5}},
                                  {cloud, {false, false, true, 0}},
                                  {endless, {false, true, false, 0}}};
    for (const Case& c : cases)
        EXPECT_EQ(CameraRollTiles::marksOf(c.asset), c.marks) << c.asset.devicePath.toStdString();

    // Converts an asset to the item a copy takes, stamped with its grid index; a field left at its
    // default, such as the cloud photo's capture time, comes through as 0.
    const PhotoItem item = CameraRollTiles::photoItemOf(live, 3);
    EXPECT_EQ(item.gridIndex, 3);
    EXPECT_EQ(item.kind, PhotoItem::Kind::CameraFile);
    EXPECT_EQ(item.devicePath, live.devicePath);
    EXPECT_EQ(item.companionPath, live.companionPath);
    EXPECT_EQ(item.size, 2412345);
    EXPECT_EQ(item.capturedMs, 1717236000000);
    EXPECT_EQ(item.uuid, "U-4");
    EXPECT_FALSE(item.video);
    EXPECT_FALSE(item.originalMissing);
    EXPECT_TRUE(CameraRollTiles::photoItemOf(video, 4).video);
    EXPECT_TRUE(CameraRollTiles::photoItemOf(cloud, 5).originalMissing);
    EXPECT_EQ(CameraRollTiles::photoItemOf(cloud, 5).capturedMs, 0);
}

// The status line for a selection: its total size where the device gives sizes (the Camera
// Roll), its count alone where it gives none (the Photo Library), never "0 bytes".
TEST(CameraRollTiles, TheSelectionsStatusGivesItsSizeOnlyWhereItIsKnown) {
    // Two sizes of -1 give the count alone, 1000 + 500 bytes reads 1.5 kB in the English locale,
    // and 1000 plus a -1 and a zero reads 1,000 bytes.
    const LanguageTable texts;
    const QLocale locale(QLocale::English);
    const auto item = [](qint64 size) {
        PhotoItem p;
        p.size = size;
        return p;
    };
    const struct {
        PhotoItems items;
        QString status;
    } cases[] = {
        {{item(-1), item(-1)}, "2 selected"},
        {{item(1000), item(500)}, "2 selected (1.5 kB)"},
        {{item(1000), item(-1), item(0)}, "3 selected (1,000 bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(selectionStatusText(c.items, texts, locale), c.status);
}

// tilePath() must give the folder plus a plain name or nothing: empty names, "." and "..", names
// with a slash or an embedded NUL, an index past the list and an empty folder all give an empty
// path.
TEST(CameraRollTiles, ATileFileNeverLiesOutsideItsFolder) {
    CameraRollList list;
    list.thumbnailFolder = "/cache/tiles";
    list.thumbnailNames = {"ab12.jpg", "", "../Pdsq.ant", "a/b.jpg", "..", ".", "placeholder"};
    // Replaces the placeholder with a name holding a NUL character between "a" and "b".
    list.thumbnailNames[6] = QString("a") + QChar(0) + "b";
    list.assets.resize(list.thumbnailNames.size());
    EXPECT_EQ(CameraRollTiles::tilePath(list, 0), "/cache/tiles/ab12.jpg");
    for (int i = 1; i < list.thumbnailNames.size(); ++i)
        EXPECT_EQ(CameraRollTiles::tilePath(list, i), "") << i;
    EXPECT_EQ(CameraRollTiles::tilePath(list, 99), "");
    list.thumbnailFolder.clear();
    EXPECT_EQ(CameraRollTiles::tilePath(list, 0), "");
}

// mark() takes inclusive index ranges and returns the newly ready indices in ascending order, each
// once: {2, 4} and {0, 0} give 0, 2, 3, 4, and a later {3, 6} adds only 5 and 6.
TEST(ThumbnailReadiness, MarksEachItemOnceWithinBounds) {
    ThumbnailReadiness ready;
    EXPECT_EQ(ready.mark({{2, 4}, {0, 0}}), (QList<int>{0, 2, 3, 4}));
    EXPECT_EQ(ready.mark({{3, 6}}), (QList<int>{5, 6}));  // 3 and 4 were ready already
    EXPECT_TRUE(ready.isReady(6));
    EXPECT_FALSE(ready.isReady(1));
    EXPECT_FALSE(ready.isReady(-1));
    EXPECT_FALSE(ready.isReady(1000));
    // readyBelow(n) lists ready indices strictly under n, ascending.
    EXPECT_EQ(ready.readyBelow(4), (QList<int>{0, 2, 3}));
    // Ranges no list can have are ignored, or cut at the bound, never a huge array.
    const int max = ThumbnailReadiness::kMaxItems;
    // Ranges starting at kMaxItems, negative ranges and reversed ones add nothing; one starting
    // just below the bound is cut to that single index.
    EXPECT_TRUE(ready.mark({{max, 2147483647}, {-5, -1}, {9, 8}}).isEmpty());
    EXPECT_EQ(ready.mark({{max - 1, 2147483647}}), (QList<int>{max - 1}));
    ready.clear();
    // clear() forgets every ready mark.
    EXPECT_FALSE(ready.isReady(0));
}

// take(count, first, last) first takes waiting tiles between first and last inclusive, in grid
// order, then fills the rest from the lowest index; last below first means no tile is in view.
// Taken tiles leave the queue, e.g. 0, 1, 50, 90 with view 50 to 60 and count 3 gives 50, 0, 1 and
// leaves 90.
TEST(TileFillQueue, TilesInViewFirstThenInGridOrder) {
    struct Case {
        QList<int> waiting;
        int count, first, last;
        QList<int> taken;
    };
    const std::vector<Case> cases{
        {{0, 1, 2, 3}, 2, 0, -1, {0, 1}},                   // nothing in view: grid order
        {{0, 1, 50, 51, 52, 90}, 3, 50, 60, {50, 51, 52}},  // the screen scrolled to
        {{0, 1, 50, 90}, 3, 50, 60, {50, 0, 1}},            // then the rest from the top
        {{10, 20}, 5, 0, 100, {10, 20}},                    // fewer than asked
        {{}, 5, 0, 10, {}},
    };
    for (const Case& c : cases) {
        TileFillQueue queue;
        for (int i : c.waiting) queue.add(i);
        EXPECT_EQ(queue.take(c.count, c.first, c.last), c.taken) << c.first;
        // The queue shrinks by exactly the tiles handed out.
        EXPECT_EQ(queue.size(), c.waiting.size() - c.taken.size());
    }
}

// ---- the camera folder and the database, on real files

TEST(CameraFolder, ListsFilesInNameOrderAndMovesWithoutReplacing) {
    // QTemporaryDir removes the folder and its contents when the test ends.
    QTemporaryDir dir;
    const QString root = dir.path() + "/camera/";
    EXPECT_FALSE(CameraFolder::list(root));  // missing: the listing cannot start
    QDir().mkpath(root);
    // An existing empty folder lists as an empty list, which differs from the missing folder's
    // lack of a value.
    EXPECT_EQ(CameraFolder::list(root), QStringList{});
    for (const char* name : {"b.THM", "A.JPG", "c.jpg", "B.JPG"}) {
        QFile f(root + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // A directory named like a photo must not appear in the listing.
    QDir().mkpath(root + "sub.JPG");
    // Names sort case-sensitively, upper-case letters before lower-case, as the expected order A,
    // B, b, c shows.
    EXPECT_EQ(CameraFolder::list(root), (QStringList{"A.JPG", "B.JPG", "b.THM", "c.jpg"}));

    // Moving onto an existing name fails and leaves both files as they were.
    EXPECT_FALSE(CameraFolder::move(root, "b.THM", "B.JPG"));
    QFile kept(root + "B.JPG");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "B.JPG");
    EXPECT_TRUE(QFile::exists(root + "b.THM"));
    EXPECT_TRUE(CameraFolder::move(root, "b.THM", "b.JPG"));
    EXPECT_FALSE(QFile::exists(root + "b.THM"));
    EXPECT_TRUE(QFile::exists(root + "b.JPG"));
}

// Creates the database file if needed and runs the script; a failed ASSERT returns from this
// helper only, so the calling test goes on.
void execSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

TEST(PhotosDatabase, TablesRowsAndDamage) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Pdsq.ant";
    // The second title holds a quote and SQL text, which forEachRow() must hand back as plain
    // data; its index is NULL, and the third row's index is text.
    execSql(path,
            "CREATE TABLE Photo (title TEXT, directory TEXT, filename TEXT, thumbnailIndex);"
            "INSERT INTO Photo VALUES ('a', 'DCIM/100APPLE', 'a.JPG', 3);"
            "INSERT INTO Photo VALUES ('b''; DROP TABLE Photo; --', 'd', 'b', NULL);"
            "INSERT INTO Photo VALUES ('c', 'd', 'c', 'x');");
    QString error;
    auto db = PhotosDatabase::open(path, &error);
    ASSERT_TRUE(db) << error.toStdString();
    // hasTable() answers with an optional: true or false when the lookup works, and the
    // expectations show table names match case-sensitively.
    EXPECT_EQ(db->hasTable("Photo", &error), std::optional<bool>(true));
    EXPECT_EQ(db->hasTable("ZGENERICASSET", &error), std::optional<bool>(false));
    EXPECT_EQ(db->hasTable("photo", &error), std::optional<bool>(false));

    QStringList seen;
    // forEachRow() runs the query and calls the function once per row; a NULL column reads as
    // empty text.
    EXPECT_TRUE(db->forEachRow(
        "Select title,directory,filename,thumbnailIndex from Photo",
        [&](const SqlRow& row) {
            seen << row.text(0) + "|" + row.text(3);
            return true;
        },
        &error));
    EXPECT_EQ(seen, (QStringList{"a|3", "b'; DROP TABLE Photo; --|", "c|x"}));
    int rows = 0;
    // Returning false from the callback stops the walk after two rows, yet forEachRow() still
    // reports success.
    EXPECT_TRUE(db->forEachRow(
        "Select title from Photo", [&](const SqlRow&) { return ++rows < 2; }, &error));
    EXPECT_EQ(rows, 2);
    // A query naming a column the table lacks fails and fills error.
    EXPECT_FALSE(db->forEachRow(
        "Select nothing from Photo", [](const SqlRow&) { return true; }, &error));
    EXPECT_FALSE(error.isEmpty());
    // Read-only: nothing appears beside the file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Pdsq.ant"});

    // Opening a missing file fails rather than creating one.
    EXPECT_FALSE(PhotosDatabase::open(dir.path() + "/missing.ant", &error));
    QFile garbage(dir.path() + "/garbage.ant");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'Z'));
    garbage.close();
    // Eight kilobytes of 'Z' is not a database; opening may still succeed, but then hasTable()
    // must give no answer at all, not a false one.
    auto damaged = PhotosDatabase::open(garbage.fileName(), &error);
    if (damaged) {
        EXPECT_FALSE(damaged->hasTable("Photo", &error));
    }
}

}  // namespace
}  // namespace lumidrop
