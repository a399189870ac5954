// Damaged device files end a load with the tiles placed so far; nothing crashes and the reason is
// logged.
#include "DeviceRun.h"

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

    const LoadOutcome camera = run.browser().LoadCameraRoll();
    EXPECT_FALSE(camera.complete);
    EXPECT_FALSE(camera.error.isEmpty());
    EXPECT_EQ(run.box().tileCount(), 0);

    run.browser().TimerLoadDataTimer();
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_NE(run.side.lastStatus(), "Photos in iPhone Camera.");

    // The Photo Library does not depend on that file: its albums still show.
    run.browser().ButtonlibraryClick("Buttonlibrary");
    EXPECT_EQ(run.box().tileCount(), 12);
    EXPECT_EQ(run.side.lastStatus(), "12 photos in album Photo Library");
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadAlbumPhotos"));
}

TEST(DamagedInput, TruncatedPhotosDatabase) {
    DeviceRun run;
    run.connect();
    const QString path = run.harness.dataFolder + "Pdsq.ant";
    const QByteArray whole = readFile(path);
    writeBytes(path, whole.left(whole.size() / 2));
    // The first half holds the schema but not the page of the photos' rows: SQLite finds that
    // page missing and calls the file malformed before the first row, so no tile is placed.
    const LoadOutcome outcome = run.browser().LoadCameraRoll();
    EXPECT_EQ(outcome.tiles, 0);
    EXPECT_FALSE(outcome.complete);
    EXPECT_TRUE(outcome.error.contains("malformed")) << outcome.error.toStdString();
    EXPECT_EQ(run.box().tileCount(), 0);

    run.browser().TimerLoadDataTimer();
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
    ASSERT_EQ(run.box().tileCount(), 2);
    EXPECT_EQ(run.box().tile(1)->PathIniPhone, "DCIM/100APPLE/IMG_0002.JPG");
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_NE(run.side.lastStatus(), "Photos in iPhone Camera.");
}

TEST(DamagedInput, ThumbnailIndexPastTheEndInTheAssetTable) {
    DemoOptions options;
    options.assetTable = true;
    DeviceRun run(options);
    run.connect();
    runSql(run.harness.dataFolder + "Pdsq.ant",
           "UPDATE ZGENERICASSET SET ZTHUMBNAILINDEX = 4000000 WHERE Z_PK = 4");
    run.browser().TimerLoadDataTimer();
    EXPECT_EQ(run.box().tileCount(), 2);  // Z_PK 1 and 2; 3 is hidden
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
}

TEST(DamagedInput, ShortCameraRollCache) {
    DeviceRun run;
    run.connect();
    // The database rows use slots 5 down to 0; keep slots 0..2 and half of slot 3.
    const QString path = run.harness.dataFolder + "Pdst.ant";
    writeBytes(path, readFile(path).left(3 * 50588 + 20000));
    run.browser().TimerLoadDataTimer();
    EXPECT_EQ(run.box().tileCount(), 0);  // the first row needs slot 5
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
}

TEST(DamagedInput, DamagedJpegInTheCameraFolder) {
    DeviceRun run;
    run.connect([](const QString& device) { QFile::remove(device + "/PhotoData/Photos.sqlite"); });
    writeBytes(run.cameraFolder() + "100APPLESLASHIMG_0003A.JPG",
               QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(4000, '\x11'));
    run.browser().TimerLoadDataTimer();
    EXPECT_EQ(run.box().tileCount(), 3);  // IMG_0001..IMG_0003, then the damaged file
    EXPECT_TRUE(loggedBy(run.side.logged, "LoadCameraRoll"));
    EXPECT_NE(run.side.lastStatus(), "Photos in iPhone Camera.");
}

TEST(DamagedInput, AlbumThumbnailsMissingOrShort) {
    DeviceRun run;
    run.connect();
    const QString path = run.harness.dataFolder + "Pdaq.ant";
    writeBytes(path, readFile(path).left(38400 * 2));
    run.browser().TimerLoadDataTimer();
    run.browser().ButtonlibraryClick("Buttonlibrary");
    // Pictures past the end show blank; every photo keeps its tile.
    EXPECT_EQ(run.box().tileCount(), 12);
    EXPECT_EQ(run.side.lastStatus(), "12 photos in album Photo Library");
    QFile::remove(path);
    run.browser().AlbumsListBoxClick(1);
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
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.browser().AlbumsListBoxClick(1);
    EXPECT_EQ(run.tilePaths(), (QStringList{"65", "66", "69", "70"}));
    EXPECT_TRUE(run.side.statuses.contains("Reading iPhone photos 5/5"));
    EXPECT_EQ(run.side.lastStatus(), QString::fromUtf8("4 photos in album Été à Zürich"));
    EXPECT_TRUE(
        run.side.logged.contains("LoadAlbumPhotos: image 999 is not in the Photo Database"));
}

}  // namespace
}  // namespace lumidrop
