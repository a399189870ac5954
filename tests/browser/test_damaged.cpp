// Damaged device files: a photo whose picture cannot be read is passed over (or shows a
// placeholder) and the rest load; a damaged database ends the load with the tiles placed so far.
// Nothing crashes, every problem is logged, and the status line ends with the count shown and a
// note of what could not be read.
#include "DeviceRun.h"
#include "browser/TilePictures.h"

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

using test::DeviceRun;
using test::readFile;
using test::runSql;
using test::writeBytes;

bool loggedBy(const QStringList& log, const char* operation) {
    return !log.filter(QLatin1String(operation) + QLatin1String(": ")).isEmpty();
}

TEST(DamagedInput, CorruptPhotosDatabase) {
    DeviceRun run;
    run.connect();
    writeBytes(run.harness.dataFolder + "Pdsq.ant", QByteArray(16384, '\x5A'));

    run.browser().LoadCameraRoll();
    const LoadOutcome camera = run.settle();
    EXPECT_FALSE(camera.complete);
    EXPECT_FALSE(camera.error.isEmpty());
    EXPECT_EQ(run.box().tileCount(), 0);

    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_NE(run.side.lastStatus(), "Photos in iPhone Camera.");
    EXPECT_EQ(run.side.lastStatus(), "0 Photos in iPhone Camera. (damaged database)");

    // The Photo Library does not depend on that file: its albums still show.
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 12);
    EXPECT_EQ(run.side.lastStatus(), "12 photos in album Photo Library");

    // Without albums the library looks for the asset table in that file: it counts as absent,
    // and is logged.
    run.side.iPhone.clear();
    run.browser().ButtonlibraryClick("Buttoncamera");
    run.settle();
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadAlbumPhotos"));
    EXPECT_EQ(run.side.lastStatus(), "No image in your iPhone Photo Library");
    EXPECT_EQ(run.side.albumLines, QStringList{"Click 'Camera Roll' to get camera photo"});
}

TEST(DamagedInput, TruncatedPhotosDatabase) {
    DeviceRun run;
    run.connect();
    const QString path = run.harness.dataFolder + "Pdsq.ant";
    const QByteArray whole = readFile(path);
    writeBytes(path, whole.left(whole.size() / 2));
    // The first half holds the schema but not the page of the photos' rows: SQLite finds that
    // page missing and calls the file malformed before the first row, so no tile is placed.
    run.browser().LoadCameraRoll();
    const LoadOutcome outcome = run.settle();
    EXPECT_EQ(outcome.tiles, 0);
    EXPECT_FALSE(outcome.complete);
    EXPECT_TRUE(outcome.error.contains("malformed")) << outcome.error.toStdString();
    EXPECT_EQ(run.box().tileCount(), 0);

    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 0);
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_NE(run.side.lastStatus(), "Photos in iPhone Camera.");
}

TEST(DamagedInput, ThumbnailIndexPastTheEndOfTheCache) {
    DeviceRun run;
    run.connect();
    runSql(run.harness.dataFolder + "Pdsq.ant",
           "UPDATE Photo SET thumbnailIndex = 999 WHERE title = 'IMG_0003.JPG'");
    run.browser().TimerLoadDataTimer();
    run.settle();
    // That photo has no tile; the others load.
    ASSERT_EQ(run.box().tileCount(), 5);
    EXPECT_EQ(run.box().tile(1)->PathIniPhone, "DCIM/100APPLE/IMG_0002.JPG");
    EXPECT_EQ(run.box().tile(2)->PathIniPhone, "DCIM/100APPLE/IMG_0004.JPG");
    EXPECT_TRUE(run.side.logged.filter("IMG_0003.JPG").size() == 1)
        << run.side.logged.join("\n").toStdString();
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_NE(run.side.lastStatus(), "Photos in iPhone Camera.");
    EXPECT_EQ(run.side.lastStatus(), "5 Photos in iPhone Camera. (1 unreadable)");
}

TEST(DamagedInput, MoreDatabaseRowsThanTheCacheHolds) {
    DeviceRun run;
    run.connect();
    // 120 more photos than the thumbnail cache has slots for (the demo's six use slots 0..5).
    QByteArray sql = "BEGIN;";
    for (int i = 0; i < 120; ++i)
        sql += QStringLiteral(
                   "INSERT INTO Photo (title, directory, filename, thumbnailIndex) "
                   "VALUES ('IMG_%1.JPG', 'DCIM/101APPLE', 'IMG_%1.JPG', %2);")
                   .arg(1000 + i)
                   .arg(6 + i)
                   .toUtf8();
    sql += "COMMIT;";
    runSql(run.harness.dataFolder + "Pdsq.ant", sql.constData());
    run.browser().TimerLoadDataTimer();
    const LoadOutcome outcome = run.settle();
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.tiles, 6);
    EXPECT_EQ(outcome.unreadable, 120);
    EXPECT_EQ(run.box().tileCount(), 6);
    EXPECT_EQ(run.side.logged.size(), 120);
    EXPECT_EQ(run.side.lastStatus(), "6 Photos in iPhone Camera. (120 unreadable)");
    // The views go on working: each load ends with its own text.
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    EXPECT_EQ(run.side.lastStatus(), "12 photos in album Photo Library");
    run.browser().ButtonlibraryClick("Buttoncamera");
    run.settle();
    EXPECT_EQ(run.side.lastStatus(), "6 Photos in iPhone Camera. (120 unreadable)");
}

TEST(DamagedInput, ThumbnailIndexPastTheEndInTheAssetTable) {
    DemoOptions options;
    options.assetTable = true;
    DeviceRun run(options);
    run.connect();
    runSql(run.harness.dataFolder + "Pdsq.ant",
           "UPDATE ZGENERICASSET SET ZTHUMBNAILINDEX = 4000000 WHERE Z_PK = 4");
    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_EQ(run.tileNames(),
              (QStringList{"Image1", "Image2", "Image5", "Image6"}));  // 3 is hidden
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_EQ(run.side.lastStatus(), "4 Photos in iPhone Camera. (1 unreadable)");
}

TEST(DamagedInput, ShortCameraRollCache) {
    DeviceRun run;
    run.connect();
    // The database rows use slots 5 down to 0; keep slots 0..2 and half of slot 3.
    const QString path = run.harness.dataFolder + "Pdst.ant";
    writeBytes(path, readFile(path).left(3 * 50588 + 20000));
    run.browser().TimerLoadDataTimer();
    run.settle();
    // The first three rows need slots 5, 4 and 3; the last three load.
    EXPECT_EQ(run.tilePaths(),
              (QStringList{"DCIM/100APPLE/IMG_0004.JPG", "DCIM/100APPLE/IMG_0005.JPG",
                           "DCIM/100APPLE/IMG_0006.JPG"}));
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_EQ(run.side.lastStatus(), "3 Photos in iPhone Camera. (3 unreadable)");
}

TEST(DamagedInput, DamagedJpegInTheCameraFolder) {
    DeviceRun run;
    run.connect([](const QString& device) { QFile::remove(device + "/PhotoData/Photos.sqlite"); });
    writeBytes(run.cameraFolder() + "100APPLESLASHIMG_0003A.JPG",
               QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(4000, '\x11'));
    run.browser().TimerLoadDataTimer();
    run.settle();
    // Every photo has its tile; the damaged one a placeholder, which can still be selected.
    ASSERT_EQ(run.box().tileCount(), 7);
    EXPECT_EQ(run.box().tile(3)->PathIniPhone, "DCIM/100APPLE/IMG_0003A");
    EXPECT_EQ(run.box().tile(3)->picture(), TilePictures::placeholder(QSize(66, 66)));
    EXPECT_NE(run.box().tile(4)->picture(), TilePictures::placeholder(QSize(66, 66)));
    EXPECT_EQ(run.box().tile(6)->PathIniPhone, "DCIM/100APPLE/IMG_0006");
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_EQ(run.side.logged.size(), 1);
    EXPECT_NE(run.side.lastStatus(), "Photos in iPhone Camera.");
    EXPECT_EQ(run.side.lastStatus(), "7 Photos in iPhone Camera. (1 unreadable)");
}

TEST(DamagedInput, AlbumThumbnailsMissingOrShort) {
    DeviceRun run;
    run.connect();
    const QString path = run.harness.dataFolder + "Pdaq.ant";
    writeBytes(path, readFile(path).left(38400 * 2));
    run.browser().TimerLoadDataTimer();
    run.settle();
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    // Pictures past the end show blank; every photo keeps its tile.
    EXPECT_EQ(run.box().tileCount(), 12);
    EXPECT_EQ(run.side.lastStatus(), "12 photos in album Photo Library");
    QFile::remove(path);
    run.browser().AlbumsListBoxClick(1);
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 4);
}

TEST(DamagedInput, AlbumEntryWithoutItsPhoto) {
    DeviceRun run;
    run.connect([&](const QString& device) {
        DemoLayout layout = run.device.layout();
        layout.albums[1].imageIds.insert(1, 999);
        writeBytes(device + "/Photos/Photo Database", PhotoDatabaseWriter::build(layout));
    });
    run.browser().TimerLoadDataTimer();
    run.settle();
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    run.browser().AlbumsListBoxClick(1);
    run.settle();
    EXPECT_EQ(run.tilePaths(), (QStringList{"65", "66", "69", "70"}));
    EXPECT_TRUE(run.side.statuses.contains("Reading iPhone photos 5/5"));
    EXPECT_EQ(run.side.lastStatus(), QString::fromUtf8("4 photos in album Été à Zürich"));
    EXPECT_TRUE(
        run.side.logged.contains("LoadAlbumPhotos: image 999 is not in the Photo Database"));
}

}  // namespace
}  // namespace lumidrop
