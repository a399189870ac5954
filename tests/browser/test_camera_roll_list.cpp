// The Camera Roll of a phone of today in the browser, from a Camera Roll list and tile files
// written here: placeholders at once, each picture when a thumbnail reply names its item, replies
// that came before the view, a grid that goes before its pictures land, tiles that cannot be read.
#include "BrowserFixture.h"
#include "browser/CameraRollTiles.h"
#include "browser/TilePictures.h"
#include "devicelink/LocalNames.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

using test::BrowserWindow;
using test::WindowSide;

QColor colourOf(int list, int i) {
    return QColor::fromHsv((list * 90 + i * 37) % 360, 220, 200);
}

// A data folder with a Camera Roll list of `count` items ("Pdas.ant") and, in its thumbnail
// folder, a 160 x 120 tile of a colour of its own for each. `damaged` items get a file that is
// not a picture.
struct ListFolder {
    ListFolder(int count, int listNumber = 0, QList<int> damaged = {}) {
        data = dir.path() + "/data/";
        QDir().mkpath(data);
        list.thumbnailFolder = dir.path() + QStringLiteral("/tiles%1/").arg(listNumber);
        QDir().mkpath(list.thumbnailFolder);
        for (int i = 0; i < count; ++i) {
            CameraAsset a;
            a.devicePath = QStringLiteral("DCIM/10%1APPLE/IMG_%2.HEIC").arg(listNumber).arg(i);
            a.size = 1000 + i;
            list.assets << a;
            list.thumbnailNames << QStringLiteral("tile%1.jpg").arg(i);
            QImage tile(160, 120, QImage::Format_RGB32);
            tile.fill(colourOf(listNumber, i));
            if (damaged.contains(i))
                writeFile(list.thumbnailFolder + list.thumbnailNames[i], "not a picture");
            else
                EXPECT_TRUE(tile.save(list.thumbnailFolder + list.thumbnailNames[i], "JPEG", 95));
        }
        writeFile(data + localnames::kCameraRollList, list.toJson());
    }
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
            << path.toStdString();
    }

    QTemporaryDir dir;
    QString data;
    CameraRollList list;
};

struct Window {
    explicit Window(const QString& dataFolder) {
        side.flags.F_CameraRollListCopied = true;
        w = std::make_unique<BrowserWindow>(side, dataFolder);
    }
    PhotoBrowser& browser() { return *w->browser; }
    TSunScrollBox& box() { return *w->box; }
    QList<int> withPicture() {
        QList<int> shown;
        for (int i = 0; i < box().tileCount(); ++i)
            if (box().tile(i)->hasPicture())
                shown << i;
        return shown;
    }
    // Waits until the browser has decoded every picture announced so far.
    void waitForPictures() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !browser().picturesPending(); }, 10000));
    }

    WindowSide side;
    std::unique_ptr<BrowserWindow> w;
};

bool near(QRgb a, const QColor& b, int tolerance = 12) {
    return std::abs(qRed(a) - b.red()) <= tolerance &&
           std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QList<int> range(int first, int last) {
    QList<int> all;
    for (int i = first; i <= last; ++i) all << i;
    return all;
}

TEST(CameraRollList, PlaceholdersAtOnceThenEachPictureWhenItsReplyNamesIt) {
    ListFolder folder(100);
    Window win(folder.data);
    win.browser().TimerLoadDataTimer();
    const LoadOutcome outcome = win.w->settle();
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.tiles, 100);
    ASSERT_EQ(win.box().tileCount(), 100);
    EXPECT_TRUE(win.withPicture().isEmpty());
    EXPECT_EQ(win.box().tile(7)->PathIniPhone, "DCIM/100APPLE/IMG_7.HEIC");
    EXPECT_EQ(win.box().tile(8)->geometry(), QRect(6, 83, 71, 71));
    EXPECT_TRUE(win.side.statuses.contains("Reading iPhone photos 100/100"));
    EXPECT_EQ(win.side.lastStatus(), "100 Photos in iPhone.");
    EXPECT_TRUE(win.side.looks.last().radiosEnabled);

    win.browser().ThumbnailsReady({{2, 4}, {97, 97}});
    win.waitForPictures();
    EXPECT_EQ(win.withPicture(), (QList<int>{2, 3, 4, 97}));
    for (int i : {2, 3, 4, 97}) {
        const QImage& picture = win.box().tile(i)->picture();
        // Fitted into the square: 71 x 53, the tile draws the bars.
        EXPECT_EQ(picture.size(), QSize(71, 53));
        EXPECT_TRUE(near(picture.pixel(35, 26), colourOf(0, i))) << i;
        const QImage look = win.box().tile(i)->composed(win.box().overlays());
        EXPECT_EQ(look.pixel(35, 2), qRgb(0, 0, 0)) << i;
        EXPECT_TRUE(near(look.pixel(35, 35), colourOf(0, i))) << i;
    }
    // Named again, or out of the list: nothing changes.
    win.browser().ThumbnailsReady({{3, 3}, {100, 5000}});
    win.waitForPictures();
    EXPECT_EQ(win.withPicture(), (QList<int>{2, 3, 4, 97}));

    // Selected as they are, pictures or not.
    win.browser().SelectAllClick();
    const PhotoItems items = win.browser().selectedItems();
    ASSERT_EQ(items.size(), 100);
    EXPECT_EQ(items[50].devicePath, "DCIM/100APPLE/IMG_50.HEIC");
    EXPECT_EQ(items[50].size, 1050);
}

TEST(CameraRollList, RepliesBeforeTheViewShowAsSoonAsItOpens) {
    ListFolder folder(30);
    Window win(folder.data);
    // The file list, then at once the tiles the cache holds, while the views are not due yet.
    win.browser().FileListRead({"1", "10"});
    win.browser().ThumbnailsReady({{0, 9}, {20, 29}});
    win.browser().TimerLoadDataTimer();
    win.w->settle();
    win.waitForPictures();
    EXPECT_EQ(win.withPicture(), range(0, 9) + range(20, 29));

    // The next device's file list starts anew: what was ready is not ready for its list.
    win.browser().ConnectionLost();
    win.browser().FileListRead({"1", "10"});
    win.browser().TimerLoadDataTimer();
    win.w->settle();
    win.waitForPictures();
    EXPECT_EQ(win.box().tileCount(), 30);
    EXPECT_TRUE(win.withPicture().isEmpty());
}

TEST(CameraRollList, NoPictureLandsInAGridThatFollowed) {
    ListFolder first(600, 0);
    Window win(first.data);
    win.browser().TimerLoadDataTimer();
    win.w->settle();
    // Every picture announced: decoding is under way when a new list arrives (the connector
    // started again) and the grid is loaded anew.
    win.browser().ThumbnailsReady({{0, 599}});
    const ListFolder second(600, 1);
    QDir(first.data).removeRecursively();
    ASSERT_TRUE(QDir().rename(second.data, first.data));
    win.browser().FileListRead({"10"});
    win.w->settle();
    win.waitForPictures();
    ASSERT_EQ(win.box().tileCount(), 600);
    EXPECT_EQ(win.box().tile(0)->PathIniPhone, "DCIM/101APPLE/IMG_0.HEIC");
    EXPECT_TRUE(win.withPicture().isEmpty());
    win.browser().ThumbnailsReady({{5, 5}});
    win.waitForPictures();
    EXPECT_EQ(win.withPicture(), QList<int>{5});
    EXPECT_TRUE(near(win.box().tile(5)->picture().pixel(35, 26), colourOf(1, 5)));
}

TEST(CameraRollList, ATileThatCannotBeReadShowsTheCrossedPlaceholder) {
    ListFolder folder(4, 0, {1});
    // A name that climbs out of the thumbnail folder is never read.
    folder.list.thumbnailNames[2] = "../data/Pdas.ant";
    ListFolder::writeFile(folder.data + localnames::kCameraRollList, folder.list.toJson());
    Window win(folder.data);
    win.browser().TimerLoadDataTimer();
    win.w->settle();
    win.browser().ThumbnailsReady({{0, 3}});
    win.waitForPictures();
    EXPECT_EQ(win.withPicture(), range(0, 3));
    const QImage crossed = TilePictures::placeholder(QSize(71, 71));
    for (int i : {1, 2}) EXPECT_EQ(win.box().tile(i)->picture(), crossed) << i;
    EXPECT_NE(win.box().tile(0)->picture(), crossed);
}

TEST(CameraRollList, AListThatCannotBeReadSaysNoImage) {
    ListFolder folder(3);
    ListFolder::writeFile(folder.data + localnames::kCameraRollList, "{\"version\": 99}");
    Window win(folder.data);
    win.browser().TimerLoadDataTimer();
    const LoadOutcome outcome = win.w->settle();
    EXPECT_EQ(win.box().tileCount(), 0);
    EXPECT_FALSE(outcome.complete);
    EXPECT_EQ(win.side.lastStatus(), "No Image In Your iPhone Camera.");
    ASSERT_EQ(win.side.logged.size(), 1);
    EXPECT_TRUE(win.side.logged[0].startsWith("LoadCameraRoll: cannot read the Camera Roll list"));
}

}  // namespace
}  // namespace lumidrop
