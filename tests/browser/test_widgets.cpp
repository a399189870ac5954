// The tile and the scroll box on the offscreen platform: looks, scrolling, painting, names.
#include "BrowserFixture.h"
#include "browser/TilePictures.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

using test::BrowserWindow;
using test::tileCentre;
using test::WindowSide;

QRgb blend(QRgb under, QRgb over, int alpha) {
    auto mix = [&](int a, int b) { return (b * alpha + a * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)),
                mix(qBlue(under), qBlue(over)));
}

bool near(QRgb a, QRgb b, int tolerance = 2) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST(TSunImage, SelectedLookVeilAndBadge) {
    const TileOverlays overlays = TileOverlays::drawn();
    ASSERT_EQ(overlays.veil.size(), QSize(1, 1));
    EXPECT_EQ(qAlpha(overlays.veil.pixel(0, 0)), 151);
    ASSERT_EQ(overlays.badge.size(), QSize(22, 22));

    for (int size : {66, 71}) {
        TSunScrollBox box;
        TSunImage* tile = box.addTile("Image1", QRect(6, 6, size, size));
        QImage blue(160, 120, QImage::Format_RGB888);
        blue.fill(qRgb(0, 0, 200));
        tile->setBitmapStretch(blue);
        ASSERT_EQ(tile->picture().size(), QSize(size, size));
        ASSERT_EQ(tile->picture().format(), QImage::Format_RGB32);

        const QImage plain = tile->composed(overlays);
        EXPECT_EQ(plain.pixel(10, 10), qRgb(0, 0, 200));
        tile->SetSelected(true);
        EXPECT_TRUE(tile->Selected());
        const QImage look = tile->composed(overlays);
        const QRgb veiled = blend(qRgb(0, 0, 200), qRgb(255, 255, 255), 151);
        const int w = size, h = size;
        // The veil covers (0,0)-(W-4,H-4): a 4-pixel strip stays plain at the right and bottom.
        EXPECT_TRUE(near(look.pixel(0, 0), veiled)) << size;
        EXPECT_TRUE(near(look.pixel(w - 5, 3), veiled)) << size;
        EXPECT_EQ(look.pixel(w - 4, 3), qRgb(0, 0, 200)) << size;
        EXPECT_EQ(look.pixel(3, h - 4), qRgb(0, 0, 200)) << size;
        EXPECT_EQ(look.pixel(w - 1, h - 1), qRgb(0, 0, 200)) << size;
        // The badge from (W-27,H-27) to (W-5,H-5): red at its middle, nothing past it.
        const QRgb middle = look.pixel(w - 27 + 3, h - 27 + 11);
        EXPECT_GT(qRed(middle), 180) << size;
        EXPECT_LT(qGreen(middle), 90) << size;
        EXPECT_TRUE(near(look.pixel(w - 5, h - 16), veiled)) << size;
        EXPECT_EQ(look.pixel(w - 4, h - 16), qRgb(0, 0, 200)) << size;
        EXPECT_TRUE(near(look.pixel(w - 28, h - 16), veiled)) << size;

        tile->SetSelected(false);
        EXPECT_EQ(tile->composed(overlays), plain);
    }
}

// A selected video keeps its length readable: the badge sits above the strip, and no red of it
// falls on the strip.
TEST(TSunImage, TheSelectionBadgeNeverCoversAVideosLength) {
    const TileOverlays overlays = TileOverlays::drawn();
    TSunScrollBox box;
    TSunImage* tile = box.addTile("Image1", QRect(6, 6, 71, 71));
    QImage plain(71, 71, QImage::Format_RGB32);
    plain.fill(qRgb(0x60, 0x70, 0x80));
    tile->setBitmapStretch(plain);
    tile->Marks.video = true;
    tile->Marks.durationSeconds = 3 * 3600 + 62;  // the widest length, "3:01:02"
    tile->SetSelected(true);
    const QImage look = tile->composed(overlays);
    const QRect strip(0, 71 - TileOverlays::kVideoStrip, 71, TileOverlays::kVideoStrip);
    int red = 0, badgeRed = 0;
    for (int y = 0; y < 71; ++y)
        for (int x = 0; x < 71; ++x) {
            const QRgb p = look.pixel(x, y);
            const bool isRed = qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100;
            badgeRed += isRed;
            red += isRed && strip.contains(x, y);
        }
    EXPECT_GT(badgeRed, 100);  // the badge is there
    EXPECT_EQ(red, 0);         // and none of it on the strip
    EXPECT_FALSE(TileOverlays::badgeArea(QRect(0, 0, 71, 71), tile->Marks, overlays.badge.size())
                     .intersects(strip));
    // A photo's badge stays in its corner.
    EXPECT_EQ(TileOverlays::badgeArea(QRect(0, 0, 71, 71), {}, QSize(22, 22)),
              QRect(44, 44, 22, 22));
}

TEST(TSunImage, KeepsOneTileSizedPicture) {
    TSunScrollBox box;
    TSunImage* tile = box.addTile("Image1", QRect(6, 6, 71, 71));
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::red);
    tile->setBitmapStretch(big);
    EXPECT_EQ(tile->picture().size(), QSize(71, 71));
    EXPECT_EQ(tile->picture().sizeInBytes(), 71 * 71 * 4);
    // An empty bitmap (no picture found) gives a blank tile.
    tile->setBitmapStretch(QImage());
    EXPECT_EQ(tile->picture().size(), QSize(71, 71));
    EXPECT_EQ(tile->picture().pixel(30, 30), qRgb(255, 255, 255));
}

// The marks of tiles of a phone of today on a plain picture: where each is drawn, and that it is
// drawn at the screen's own scale (a mark scaled up from a 1x drawing would be blurred).
TEST(TSunImage, MarksSayLivePhotoVideoAndICloudSharplyAtEveryScale) {
    const QRgb grey = qRgb(0x60, 0x70, 0x80);
    struct Case {
        const char* name;
        TileMarks marks;
        QRect where;  // the mark lies inside, at 1x
    };
    TileMarks live, video, cloud;
    live.livePhoto = true;
    video.video = true;
    video.durationSeconds = 75;
    cloud.iCloudOnly = true;
    const std::vector<Case> cases{{"live", live, QRect(0, 0, 20, 20)},
                                  {"video", video, QRect(0, 57, 71, 14)},
                                  {"cloud", cloud, QRect(51, 0, 20, 20)}};
    const TileOverlays overlays = TileOverlays::drawn();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSunScrollBox box;
        TSunImage* tile = box.addTile("Image1", QRect(6, 6, 71, 71));
        QImage plain(71, 71, QImage::Format_RGB32);
        plain.fill(grey);
        tile->setBitmapStretch(plain);
        tile->Marks = c.marks;
        // The share of white pixels in the mark's place that are pure white (the rest are its
        // soft edges), at each scale.
        double pureShare[3] = {0, 0, 0};
        for (const int scale : {1, 2}) {
            const QImage look = tile->composed(overlays, scale);
            ASSERT_EQ(look.size(), QSize(71, 71) * scale);
            int whiteish = 0, pure = 0, changedOutside = 0;
            for (int y = 0; y < look.height(); ++y)
                for (int x = 0; x < look.width(); ++x) {
                    const QRgb p = look.pixel(x, y);
                    const bool inside = c.where.contains(QPoint(x / scale, y / scale));
                    if (!inside) {
                        changedOutside += p != grey;
                        continue;
                    }
                    whiteish += qGray(p) > 0xC0;
                    pure += qRed(p) == 255 && qGreen(p) == 255 && qBlue(p) == 255;
                }
            EXPECT_EQ(changedOutside, 0) << scale;
            EXPECT_GT(whiteish, 12 * scale * scale) << scale;
            pureShare[scale] = whiteish > 0 ? double(pure) / whiteish : 0;
        }
        // Drawn anew at 2x, the edges are half as wide against the mark's body: more of it is
        // pure white than at 1x.
        EXPECT_GT(pureShare[2], pureShare[1] * 1.15) << pureShare[1] << " " << pureShare[2];
        tile->Marks = {};
        EXPECT_EQ(tile->composed(overlays), plain);
    }
    EXPECT_EQ(durationText(0), "0:00");
    EXPECT_EQ(durationText(75), "1:15");
    EXPECT_EQ(durationText(600), "10:00");
    EXPECT_EQ(durationText(3 * 3600 + 62), "3:01:02");
}

TEST(TSunImage, APlaceholderIsAPlainSquareWithoutAPicture) {
    TSunScrollBox box;
    TSunImage* tile = box.addTile("Image1", QRect(6, 6, 71, 71));
    EXPECT_FALSE(tile->hasPicture());
    EXPECT_TRUE(tile->picture().isNull());  // nothing held for it
    const QImage look = tile->composed(TileOverlays::drawn());
    EXPECT_EQ(look.pixel(0, 0), TSunImage::kPlaceholder);
    EXPECT_EQ(look.pixel(70, 70), TSunImage::kPlaceholder);
}

TEST(TSunScrollBox, DesignedLook) {
    WindowSide side;
    BrowserWindow w(side);
    TSunScrollBox& box = *w.box;
    EXPECT_EQ(box.objectName(), "ImagesBox");
    EXPECT_EQ(box.geometry(), QRect(4, 58, 635, 477));
    EXPECT_EQ(box.BorderColor(), QColor(0x8D, 0x8D, 0x8D));
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QImage shot = box.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0x8D, 0x8D, 0x8D));
    EXPECT_EQ(shot.pixel(634, 200), qRgb(0x8D, 0x8D, 0x8D));
    EXPECT_EQ(shot.pixel(300, 476), qRgb(0x8D, 0x8D, 0x8D));
    EXPECT_EQ(shot.pixel(1, 1), qRgb(0xF0, 0xF8, 0xF8));
    EXPECT_EQ(shot.pixel(300, 300), qRgb(0xF0, 0xF8, 0xF8));

    box.setProperty("BorderColor", QColor(Qt::red));
    shot = box.grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), qRgb(255, 0, 0));

    // The first tile sits at (6, 6) of the visible area, inside the border.
    w.fill(3);
    shot = box.viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5), qRgb(0xF0, 0xF8, 0xF8));
    EXPECT_EQ(shot.pixel(6, 6), box.tile(0)->picture().pixel(0, 0));
}

TEST(TSunScrollBox, WheelPageAndEnds) {
    WindowSide side;
    BrowserWindow w(side);
    TSunScrollBox& box = *w.box;
    w.fill(200);  // 25 rows
    EXPECT_EQ(box.lineStep(), 77);
    const int bottom = box.verticalScrollBar()->maximum();
    EXPECT_EQ(bottom, 6 + 25 * 77 - box.viewport()->height());

    struct WheelCase {
        int delta;
        int moved;
    };
    for (const WheelCase& c :
         std::vector<WheelCase>{{-120, 77}, {-15, 77}, {-960, 77}, {120, -77}, {1, -77}}) {
        box.setScrollPosition(77);
        QWheelEvent wheel(QPointF(100, 100), box.viewport()->mapToGlobal(QPointF(100, 100)),
                          QPoint(), QPoint(0, c.delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box.viewport(), &wheel);
        EXPECT_EQ(box.scrollPosition(), 77 + c.moved) << c.delta;
    }
    {
        // Over the scroll bar too: one line.
        box.setScrollPosition(77);
        QScrollBar* bar = box.verticalScrollBar();
        QWheelEvent wheel(QPointF(5, 100), bar->mapToGlobal(QPointF(5, 100)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bar, &wheel);
        EXPECT_EQ(box.scrollPosition(), 154);
        box.setScrollPosition(77);
    }
    w.browser->FormMouseWheel(240);  // from the window: one line up
    EXPECT_EQ(box.scrollPosition(), 0);
    w.browser->FormMouseWheel(0);  // a sideways wheel moves nothing
    EXPECT_EQ(box.scrollPosition(), 0);

    box.scrollPages(1);
    EXPECT_EQ(box.scrollPosition(), box.viewport()->height());
    box.scrollToBottom();
    EXPECT_EQ(box.scrollPosition(), bottom);
    box.scrollLines(1);
    EXPECT_EQ(box.scrollPosition(), bottom);
    box.scrollToTop();
    EXPECT_EQ(box.scrollPosition(), 0);
    // Scrolling moves the tiles: Top is visible coordinates.
    box.setScrollPosition(77);
    EXPECT_EQ(box.tile(8)->Top(), 6);
    EXPECT_EQ(box.tile(0)->Top(), -71);
    EXPECT_EQ(box.tile(8)->geometry().top(), 83);
}

TEST(TSunScrollBox, ScrollingPaintsOnlyTilesInView) {
    WindowSide side;
    BrowserWindow w(side);
    TSunScrollBox& box = *w.box;
    w.fill(2000);
    QApplication::processEvents();
    box.resetPaintedTiles();
    box.viewport()->repaint();
    const qint64 screen = box.paintedTiles();
    EXPECT_GT(screen, 40);
    EXPECT_LE(screen, 8 * 8);  // 475 pixels show at most 7 rows and parts of an eighth

    box.resetPaintedTiles();
    for (int i = 0; i < 50; ++i) {
        box.scrollLines(1);
        QApplication::processEvents();  // paints what the scroll exposed
    }
    const qint64 perLine = box.paintedTiles() / 50;
    EXPECT_GT(box.paintedTiles(), 0);
    RecordProperty("tiles_per_screen", int(screen));
    RecordProperty("tiles_painted_per_line", int(perLine));
    EXPECT_LE(perLine, screen) << "a scroll paints at most one screen of tiles";

    box.resetPaintedTiles();
    box.scrollToBottom();
    QApplication::processEvents();
    EXPECT_LE(box.paintedTiles(), screen + 8);
}

TEST(TSunScrollBox, ToolTipAndContextMenu) {
    WindowSide side;
    BrowserWindow w(side);
    TSunScrollBox& box = *w.box;
    GridPlacement cursor(kCameraThumbnailSide, box.width());
    w.browser->AddTileFromBitmap(cursor, QImage(),
                                 {"ImageDCIMSLASH100APPLESLASHIMG_0001", "DCIM/100APPLE/IMG_0001",
                                  0, TSunImage::Menu::PopupMenu});
    EXPECT_EQ(box.toolTipFor(*box.tile(0)), "IMG_0001");
    EXPECT_EQ(box.tileAt({6, 6}), 0);
    EXPECT_EQ(box.tileAt({5, 6}), -1);

    QSignalSpy menu(&box, &TSunScrollBox::contextMenuRequested);
    QContextMenuEvent onTile(QContextMenuEvent::Mouse, QPoint(20, 20),
                             box.viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(box.viewport(), &onTile);
    QContextMenuEvent onSpace(QContextMenuEvent::Mouse, QPoint(300, 300),
                              box.viewport()->mapToGlobal(QPoint(300, 300)));
    QApplication::sendEvent(box.viewport(), &onSpace);
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0][1].value<TSunImage*>(), box.tile(0));
    EXPECT_EQ(menu[1][1].value<TSunImage*>(), nullptr);
}

// A file name of markup is shown as the name it is: never a table, a picture or a red box.
TEST(TSunScrollBox, TheHintShowsTheFileNameAsPlainText) {
    WindowSide side;
    BrowserWindow w(side);
    TSunScrollBox& box = *w.box;
    GridPlacement cursor(kCameraThumbnailSide, box.width());
    // No "/" in it: a file name cannot hold one.
    const QString name = "<font color=red size=7>x<img width=1000 height=500>.JPG";
    w.browser->AddTileFromBitmap(
        cursor, QImage(), {"ImageHostile", "DCIM/100APPLE/" + name, 0, TSunImage::Menu::PopupMenu});
    QHelpEvent help(QEvent::ToolTip, QPoint(20, 20), box.viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(box.viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    QTextDocument shown;
    shown.setHtml(QToolTip::text());
    EXPECT_EQ(shown.toPlainText(), name);
    QToolTip::hideText();
}

TEST(PhotoBrowser, GridStepsNamesTagsAndCountdown) {
    WindowSide side;
    BrowserWindow w(side);
    TSunScrollBox& box = *w.box;
    GridPlacement cursor(kAlbumThumbnailSide, box.width());
    for (const char* name : {"Image a.b", "Image a.b", "Image_a_b"})
        w.browser->AddTileFromBitmap(cursor, QImage(),
                                     {name, "PhotoData/a.b", 0, TSunImage::Menu::PopupMenu});
    ASSERT_EQ(box.tileCount(), 3);
    EXPECT_EQ(box.tile(0)->objectName(), "Image_a_b");
    EXPECT_EQ(box.tile(1)->objectName(), "Image_a_b_2");
    EXPECT_EQ(box.tile(2)->objectName(), "Image_a_b_3");
    EXPECT_EQ(box.tile(1)->PathIniPhone, "PhotoData/a.b");
    EXPECT_EQ(box.tile(2)->Tag, 3);
    EXPECT_EQ(box.findChild<TSunImage*>("Image_a_b_2"), box.tile(1));
    EXPECT_EQ(box.findTile("Image_a_b_3"), box.tile(2));

    side.statuses.clear();
    w.browser->ClearGrid();
    EXPECT_EQ(box.tileCount(), 0);
    EXPECT_EQ(side.statuses,
              (QStringList{"Waiting for 2/3", "Waiting for 1/3", "Waiting for 0/3"}));
    EXPECT_TRUE(box.findChildren<TSunImage*>().isEmpty());
    // The names are free again for the next load.
    GridPlacement again(kAlbumThumbnailSide, box.width());
    w.browser->AddTileFromBitmap(again, QImage(), {"Image a.b", "", 0, TSunImage::Menu::PopupMenu});
    EXPECT_EQ(box.tile(0)->objectName(), "Image_a_b");
}

TEST(PhotoBrowser, StatusTextsComeFromTheLanguageTable) {
    QTemporaryDir dir;
    QFile file(dir.path() + "/de.lng");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray lines;
    for (int i = 0; i < 30; ++i)
        lines += i == 23 ? "Warte auf\n" : i == 27 ? "Fotos der Kamera\n" : "\n";
    file.write(lines);
    file.close();
    WindowSide side;
    ASSERT_TRUE(side.texts.LoadLanguageFile(file.fileName()));
    BrowserWindow w(side, dir.path() + "/");
    w.fill(2);
    side.statuses.clear();
    w.browser->ClearGrid();
    EXPECT_EQ(side.statuses, (QStringList{"Warte auf 1/2", "Warte auf 0/2"}));
    // An empty camera folder: the Camera Roll's final text, translated.
    QDir().mkpath(dir.path() + "/camera");
    w.browser->LoadCameraRoll();
    w.settle();
    EXPECT_EQ(side.lastStatus(), "Fotos der Kamera");
}

TEST(PhotoBrowser, TilePicturesFromFiles) {
    WindowSide side;
    BrowserWindow w(side);
    QTemporaryDir dir;
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(qRgb(30, 160, 60));
    ASSERT_TRUE(photo.save(dir.path() + "/A.JPG", "JPEG", 95));
    QFile bad(dir.path() + "/B.JPG");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(3000, 'x'));
    bad.close();
    // A PNG under a ".JPG" name is decoded by its extension, so it is refused.
    ASSERT_TRUE(photo.save(dir.path() + "/C.JPG", "PNG"));

    GridPlacement cursor(kCameraThumbnailSide, w.box->width());
    const QSize size(cursor.tileSize(), cursor.tileSize());
    QString error;
    const auto a = TilePictures::fromFile(dir.path() + "/A.JPG", size, &error);
    ASSERT_TRUE(a) << error.toStdString();
    TSunImage* tile = w.browser->AddTileFromBitmap(
        cursor, *a, {"ImageA", "DCIM/A", 0, TSunImage::Menu::PopupMenu});
    EXPECT_EQ(tile->picture().size(), QSize(66, 66));
    EXPECT_TRUE(near(tile->picture().pixel(33, 33), qRgb(30, 160, 60), 6));
    // 4:3 keeps its shape: black bars above and below the 66 x 50 picture.
    EXPECT_TRUE(near(tile->picture().pixel(33, 5), qRgb(0, 0, 0), 6));
    EXPECT_TRUE(near(tile->picture().pixel(33, 12), qRgb(30, 160, 60), 6));
    EXPECT_FALSE(TilePictures::fromFile(dir.path() + "/B.JPG", size, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(TilePictures::fromFile(dir.path() + "/C.JPG", size, &error));
    EXPECT_FALSE(TilePictures::fromFile(dir.path() + "/missing.JPG", size, &error));
    EXPECT_EQ(w.box->tileCount(), 1);
    // The placeholder of a picture that cannot be read fills the tile.
    EXPECT_EQ(TilePictures::placeholder(size).size(), size);
}

}  // namespace
}  // namespace lumidrop
