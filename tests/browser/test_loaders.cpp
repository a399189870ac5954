// The views and loaders on a data folder filled by the real connector from the demo device, for
// both layouts of the device's photo database.
#include "DeviceRun.h"

#include "shell/TextIds.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumidrop {
namespace {

using test::DeviceRun;
using test::pictureDistance;
using test::readFile;
using test::writeBytes;

const QString kCameraDone = "Photos in iPhone Camera.";
const QString kAssetsDone = "Photos in iPhone.";
const QString kNoCamera = "No Image In Your iPhone Camera.";

// A device whose Camera Roll lives in DCIM only: no photo database, and `extra` more photos
// (IMG_0007.THM, ...) beside the demo's six.
std::function<void(const QString&)> dcimOnly(int extra) {
    return [extra](const QString& device) {
        QFile::remove(device + "/PhotoData/Photos.sqlite");
        const QString dcim = device + "/DCIM/100APPLE/";
        const QByteArray thm = readFile(dcim + "IMG_0001.THM");
        for (int i = 0; i < extra; ++i)
            writeBytes(dcim + QStringLiteral("IMG_%1.THM").arg(7 + i, 4, 10, QLatin1Char('0')),
                       thm);
    };
}

QStringList cameraNames(int first, int count, const QString& suffix = {}) {
    QStringList names;
    for (int i = first; i < first + count; ++i)
        names
            << QStringLiteral("ImageDCIMSLASH100APPLESLASHIMG_%1").arg(i, 4, 10, QLatin1Char('0')) +
                   suffix;
    return names;
}

TEST(PhotoTableDevice, FirstTickOpensTheCameraRollFromTheDatabase) {
    DeviceRun run;
    run.connect();
    EXPECT_EQ(run.codes, (QStringList{"1", "8", "3", "4"}));

    run.browser().TimerLoadDataTimer();
    const LoadOutcome outcome = run.settle();
    EXPECT_FALSE(run.browser().FIsShowlibrary());
    ASSERT_FALSE(run.side.looks.isEmpty());
    EXPECT_EQ(run.side.looks.last(), viewLook(false));
    EXPECT_EQ(run.tileNames(), cameraNames(1, 6, "_JPG"));
    EXPECT_EQ(run.tilePaths().first(), "DCIM/100APPLE/IMG_0001.JPG");
    EXPECT_EQ(run.box().tile(0)->geometry(), QRect(6, 6, 66, 66));
    EXPECT_EQ(run.box().tile(0)->PopupMenu, TSunImage::Menu::PopupMenu);
    EXPECT_EQ(run.box().tile(0)->ImageID, 0);
    // Each row shows its own slot (the demo stores them in reverse).
    const auto& photos = run.device.layout().cameraPhotos;
    for (int i = 0; i < 6; ++i) {
        EXPECT_LT(pictureDistance(run.box().tile(i)->picture(), photos[i].thumbnail158), 3.0) << i;
        if (i > 0) {
            EXPECT_GT(pictureDistance(run.box().tile(i)->picture(), photos[0].thumbnail158), 10.0);
        }
    }
    EXPECT_EQ(run.side.lastStatus(), kCameraDone);
    EXPECT_TRUE(run.side.albumLines.isEmpty());
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.tiles, 6);
    EXPECT_TRUE(run.side.logged.isEmpty()) << run.side.logged.join("\n").toStdString();
    for (const TSunImage* tile : run.box().tiles())
        EXPECT_EQ(tile->Kind, PhotoItem::Kind::CameraFile);

    // A second tick, or the Camera Roll button, finds the Camera Roll current: no reload.
    const auto statuses = run.side.statuses.size();
    run.browser().TimerLoadDataTimer();
    run.browser().ButtonlibraryClick("Buttoncamera");
    EXPECT_EQ(run.side.statuses.size(), statuses);
}

TEST(PhotoTableDevice, LibraryListsTheAlbumsAndLoadsAlbumZero) {
    DeviceRun run;
    run.connect();
    run.browser().TimerLoadDataTimer();
    run.settle();
    run.side.statuses.clear();

    // The window serves its events while an album loads: a call queued as the load starts runs
    // before the load's end.
    bool servedDuringTheLoad = false;
    QMetaObject::invokeMethod(
        &run.browser(), [&] { servedDuringTheLoad = run.browser().loading(); },
        Qt::QueuedConnection);
    run.browser().ButtonlibraryClick("Buttonlibrary");
    EXPECT_TRUE(run.browser().loading());
    run.settle();
    EXPECT_TRUE(servedDuringTheLoad);
    EXPECT_TRUE(run.browser().FIsShowlibrary());
    EXPECT_EQ(run.side.looks.last(), viewLook(true));
    EXPECT_EQ(run.side.albumLines, (QStringList{"Photo Library", QString::fromUtf8("Été à Zürich"),
                                                "Road Trip", QString::fromUtf8("東京の夜")}));
    EXPECT_EQ(run.side.albumRow, 0);
    ASSERT_EQ(run.box().tileCount(), 12);
    const TSunImage* ninth = run.box().tile(8);
    EXPECT_EQ(ninth->Left(), 6);
    EXPECT_EQ(ninth->Top(), 83);
    EXPECT_EQ(ninth->Width(), 71);
    EXPECT_EQ(ninth->objectName(), "Image72");
    EXPECT_EQ(ninth->PathIniPhone, "72");
    EXPECT_EQ(ninth->ImageID, 72);
    EXPECT_EQ(ninth->Tag, 9);
    EXPECT_EQ(ninth->PopupMenu, TSunImage::Menu::InnerPopupMenu);
    for (int i = 0; i < 12; ++i)
        EXPECT_LT(pictureDistance(run.box().tile(i)->picture(),
                                  test::storedF3009(run.device.layout(), 64 + i)),
                  3.0)
            << i;
    // Cleared grid countdown, one progress text per tile, then the album's count and name.
    EXPECT_EQ(run.side.statuses.first(), "Waiting for 5/6");
    EXPECT_TRUE(run.side.statuses.contains("Reading iPhone photos 1/12"));
    EXPECT_EQ(run.side.statuses[run.side.statuses.size() - 2], "Reading iPhone photos 12/12");
    EXPECT_EQ(run.side.lastStatus(), "12 photos in album Photo Library");
    // Tiles of the first screen are painted as they arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return run.box().paintedTiles() >= 12; }, 5000));
    // Album photos are rendered from the library's pictures: the resolution and format apply.
    EXPECT_EQ(run.box().tile(0)->Kind, PhotoItem::Kind::LibraryPhoto);
    EXPECT_TRUE(run.side.looks.last().radiosEnabled);
    // The tooltip names the photo's own file where the library keeps one.
    EXPECT_EQ(run.box().toolTipFor(*run.box().tile(2)), "IMG_0003.JPG");
    EXPECT_EQ(run.box().toolTipFor(*run.box().tile(0)), "");

    // An album click loads that album and hands the focus to the Copy button.
    run.window->click(test::tileCentre(0));
    EXPECT_EQ(test::selectionText(run.browser()), QStringList{"0"});
    run.browser().AlbumsListBoxClick(2);
    run.settle();
    EXPECT_EQ(run.tilePaths(), (QStringList{"68", "71", "72", "73", "75"}));
    EXPECT_TRUE(run.browser().PhotoImagesSelectList().isEmpty());
    EXPECT_EQ(run.side.lastStatus(), "5 photos in album Road Trip");
    EXPECT_EQ(run.side.focusCopy, 1);
    run.browser().AlbumsListBoxClick(3);
    run.settle();
    EXPECT_EQ(run.side.lastStatus(), QString::fromUtf8("3 photos in album 東京の夜"));

    // The library button while the library shows, and anything while copying: nothing.
    const auto statuses = run.side.statuses.size();
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.side.Copying = true;
    run.browser().ButtonlibraryClick("Buttoncamera");
    run.browser().AlbumsListBoxClick(1);
    EXPECT_EQ(run.side.statuses.size(), statuses);
    EXPECT_TRUE(run.browser().FIsShowlibrary());
    run.side.Copying = false;

    // Back to the Camera Roll: an album click there loads nothing.
    run.browser().ButtonlibraryClick("Buttoncamera");
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 6);
    run.browser().AlbumsListBoxClick(0);
    EXPECT_EQ(run.box().tileCount(), 6);
}

TEST(PhotoTableDevice, NoAlbumsShowsTheHintLine) {
    DeviceRun run;
    run.connect([](const QString& device) { QFile::remove(device + "/Photos/Photo Database"); });
    EXPECT_FALSE(run.codes.contains("3"));
    run.browser().TimerLoadDataTimer();
    run.settle();
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 0);
    EXPECT_EQ(run.side.lastStatus(), "No image in your iPhone Photo Library");
    EXPECT_EQ(run.side.albumLines, QStringList{"Click 'Camera Roll' to get camera photo"});
    // Clicking the hint line loads nothing.
    const auto statuses = run.side.statuses.size();
    run.browser().AlbumsListBoxClick(0);
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 0);
    EXPECT_EQ(run.side.statuses.size(), statuses);
}

TEST(CameraFolderDevice, TilesFromTheCameraFolder) {
    DeviceRun run;
    run.connect(dcimOnly(4));
    EXPECT_FALSE(run.codes.contains("1"));
    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_EQ(run.tileNames(), cameraNames(1, 10));
    EXPECT_EQ(run.tilePaths()[2], "DCIM/100APPLE/IMG_0003");
    const TSunImage* ninth = run.box().tile(8);
    EXPECT_EQ(ninth->Left(), 6);
    EXPECT_EQ(ninth->Top(), 78);
    EXPECT_EQ(ninth->Width(), 66);
    EXPECT_EQ(ninth->Tag, 9);
    EXPECT_EQ(run.box().toolTipFor(*run.box().tile(0)), "IMG_0001");
    // The ".THM" files were moved to their ".JPG" names.
    const QStringList files = QDir(run.cameraFolder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files.size(), 10);
    EXPECT_TRUE(files.filter(".THM").isEmpty());
    EXPECT_TRUE(files.contains("100APPLESLASHIMG_0001.JPG"));
    EXPECT_EQ(run.side.lastStatus(), kCameraDone);
    EXPECT_TRUE(run.side.albumLines.isEmpty());

    // The next load finds the same photos under their ".JPG" names.
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    run.browser().ButtonlibraryClick("Buttoncamera");
    run.settle();
    EXPECT_EQ(run.tileNames(), cameraNames(1, 10));
}

// Device file names holding "slash" (any case) or "%", in nested folders: each tile names its
// own device file, and the connector copies that file for it.
TEST(CameraFolderDevice, NamesHoldingSlashNameTheirOwnDeviceFiles) {
    const QStringList photos{"100APPLE/IMG_slash_1", "100APPLE/sub/IMG_SLASH_2",
                             "100APPLE/sub/deeper%/Slash", "100APPLESLASHIMG_0003"};
    DeviceRun run;
    run.connect([&](const QString& device) {
        const QByteArray thm = readFile(device + "/DCIM/100APPLE/IMG_0003.THM");
        const QByteArray jpg = readFile(device + "/DCIM/100APPLE/IMG_0003.JPG");
        dcimOnly(0)(device);
        for (const QString& photo : photos) {
            QDir().mkpath(QFileInfo(device + "/DCIM/" + photo).absolutePath());
            writeBytes(device + "/DCIM/" + photo + ".THM", thm);
            writeBytes(device + "/DCIM/" + photo + ".JPG", jpg + photo.toUtf8());
        }
    });
    run.browser().TimerLoadDataTimer();
    run.settle();
    const QStringList paths = run.tilePaths();
    ASSERT_EQ(paths.size(), 6 + photos.size());
    for (const QString& photo : photos) {
        SCOPED_TRACE(photo.toStdString());
        ASSERT_EQ(paths.count("DCIM/" + photo), 1);
        const QString out = run.harness.work.path() + "/out.JPG";
        QFile::remove(out);
        const int done = run.harness.count("2");
        run.harness.request(6, "DCIM/" + photo, out);
        ASSERT_TRUE(run.harness.waitForText("2", done + 1));
        EXPECT_EQ(readFile(out), readFile(run.harness.deviceFolder + "/DCIM/" + photo + ".JPG"));
    }
}

TEST(CameraFolderDevice, ThmBesideJpgGivesOneTileAndLowerCaseIsIgnored) {
    DeviceRun run;
    run.connect(dcimOnly(0));
    const QString camera = run.cameraFolder();
    const QByteArray thm = readFile(camera + "100APPLESLASHIMG_0002.THM");
    ASSERT_FALSE(thm.isEmpty());
    writeBytes(camera + "100APPLESLASHIMG_0002.JPG", thm);
    writeBytes(camera + "100APPLESLASHIMG_0099.jpg", thm);
    writeBytes(camera + "100APPLESLASHIMG_0098.thm", thm);
    writeBytes(camera + "notes.txt", "x");

    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_EQ(run.tileNames(), cameraNames(1, 6));
    // The ".THM" that could not be moved stays; the lower-case files are left alone.
    EXPECT_TRUE(QFile::exists(camera + "100APPLESLASHIMG_0002.THM"));
    EXPECT_TRUE(QFile::exists(camera + "100APPLESLASHIMG_0099.jpg"));
    EXPECT_TRUE(QFile::exists(camera + "100APPLESLASHIMG_0098.thm"));
}

TEST(CameraFolderDevice, TilesKeepTheirPicturesShape) {
    DeviceRun run;
    run.connect(dcimOnly(0));
    run.browser().TimerLoadDataTimer();
    run.settle();
    ASSERT_EQ(run.box().tileCount(), 6);
    // IMG_0001 is 160 x 120, IMG_0002 120 x 160: each shows whole in the 66 x 66 tile, at its own
    // aspect, on black bars.
    for (const int i : {0, 1}) {
        const QImage thm = QImage::fromData(
            readFile(
                run.harness.deviceFolder +
                QStringLiteral("/DCIM/100APPLE/IMG_%1.THM").arg(i + 1, 4, 10, QLatin1Char('0'))),
            "JPEG");
        ASSERT_FALSE(thm.isNull());
        const QImage tile = run.box().tile(i)->picture();
        ASSERT_EQ(tile.size(), QSize(66, 66));
        const QSize shown = thm.size().scaled(66, 66, Qt::KeepAspectRatio);
        ASSERT_NE(shown, QSize(66, 66)) << i;
        const QRect inside((66 - shown.width()) / 2, (66 - shown.height()) / 2, shown.width(),
                           shown.height());
        EXPECT_LT(pictureDistance(tile.copy(inside.adjusted(1, 1, -1, -1)),
                                  thm.copy(QRect(QPoint(0, 0), thm.size()).adjusted(2, 2, -2, -2))),
                  6.0)
            << i;
        // The bars: the corners lie outside the picture.
        EXPECT_EQ(tile.pixel(0, 0), qRgb(0, 0, 0)) << i;
        EXPECT_EQ(tile.pixel(65, 65), qRgb(0, 0, 0)) << i;
    }
}

TEST(CameraFolderDevice, BthFiveMakesTheCameraFolderWin) {
    DeviceRun run;
    run.connect();
    ASSERT_TRUE(run.side.flags.F_PhotossqliteCopied);
    run.side.flags.F_BTH_5Copied = true;
    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_EQ(run.tileNames(), cameraNames(1, 6));  // the database would name them "..._JPG"
    EXPECT_EQ(run.side.lastStatus(), kCameraDone);
}

TEST(CameraFolderDevice, MissingFolderSaysSo) {
    DeviceRun run;
    run.connect(dcimOnly(0));
    ASSERT_TRUE(QDir(run.cameraFolder()).removeRecursively());
    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 0);
    EXPECT_EQ(run.side.lastStatus(), kNoCamera);
    EXPECT_EQ(run.side.albumLines, QStringList{kNoCamera});
    EXPECT_EQ(run.side.albumRow, -1);
}

TEST(AssetTableDevice, SavedAssetTypeFiltersBothViews) {
    DemoOptions options;
    options.assetTable = true;
    DeviceRun run(options);
    // A device that keeps its synced photos in the asset table only (no Photo Database).
    run.connect([](const QString& device) { QFile::remove(device + "/Photos/Photo Database"); });
    EXPECT_TRUE(run.codes.contains("1"));
    EXPECT_FALSE(run.codes.contains("5"));
    EXPECT_FALSE(run.codes.contains("3"));

    run.browser().TimerLoadDataTimer();
    run.settle();
    // Camera Roll: every kind but 256 (synced) and 0 (hidden).
    EXPECT_EQ(run.tileNames(), (QStringList{"Image1", "Image2", "Image4", "Image5", "Image6"}));
    EXPECT_EQ(run.tilePaths().first(), "DCIM/100APPLE/IMG_0001.JPG");
    EXPECT_EQ(run.box().tile(0)->geometry(), QRect(6, 6, 71, 71));
    EXPECT_TRUE(run.browser().FisLibraryThumbWithCamera());
    EXPECT_TRUE(run.side.statuses.contains(kAssetsDone));
    EXPECT_EQ(run.side.lastStatus(), kCameraDone);
    const auto& photos = run.device.layout().cameraPhotos;
    EXPECT_LT(pictureDistance(run.box().tile(2)->picture(), photos[3].thumbnail158), 3.0);

    // Photo Library: the synced photos only, and no album names.
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    EXPECT_EQ(run.tileNames(), (QStringList{"Image7", "Image8"}));
    EXPECT_EQ(run.tilePaths(), (QStringList{"PhotoData/Sync/100SYNCD/IMG_0101.JPG",
                                            "PhotoData/Sync/100SYNCD/IMG_0102.JPG"}));
    EXPECT_EQ(run.box().tile(0)->ImageID, 0);
    EXPECT_EQ(run.side.lastStatus(), kAssetsDone);
    EXPECT_TRUE(run.side.albumLines.isEmpty());
    EXPECT_EQ(run.box().toolTipFor(*run.box().tile(1)), "IMG_0102.JPG");
    // They are copied as the device's files: the resolution and format are not offered.
    EXPECT_EQ(run.box().tile(0)->Kind, PhotoItem::Kind::CameraFile);
    EXPECT_TRUE(run.browser().FisLibraryThumbWithCamera());
    EXPECT_EQ(run.side.looks.last(), viewLook(true, false));
}

TEST(AssetTableDevice, TheLibraryIsThePhotoDatabasesAlbumsAsTheCommandLineReadsIt) {
    // The demo device with the asset table also has a Photo Database: 12 library photos in 4
    // albums, as `lumidrop make-demo-device --asset-table` reports. The window shows the same.
    DemoOptions options;
    options.assetTable = true;
    DeviceRun run(options);
    run.connect();
    EXPECT_TRUE(run.codes.contains("3"));
    ASSERT_EQ(run.device.layout().albums.size(), 4);
    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_TRUE(run.browser().FisLibraryThumbWithCamera());  // the Camera Roll's asset table

    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    EXPECT_EQ(run.side.albumLines.size(), 4);
    EXPECT_EQ(run.box().tileCount(), 12);
    EXPECT_EQ(run.side.lastStatus(), "12 photos in album Photo Library");
    // Library pictures, rendered at the resolution and in the format chosen.
    EXPECT_FALSE(run.browser().FisLibraryThumbWithCamera());
    EXPECT_EQ(run.box().tile(0)->Kind, PhotoItem::Kind::LibraryPhoto);
    EXPECT_EQ(run.side.looks.last(), viewLook(true));
    run.window->click(test::tileCentre(3));
    EXPECT_EQ(run.browser().selectedItems(),
              (PhotoItems{{3, "", 67, PhotoItem::Kind::LibraryPhoto}}));
    // A photo chosen in one of the albums carries the album's title (for album subfolders); the
    // whole library is no album.
    EXPECT_TRUE(run.browser().selectedItems().value(0).album.isEmpty());
    run.browser().AlbumsListBoxClick(1);
    run.settle();
    ASSERT_GT(run.box().tileCount(), 0);
    run.window->click(test::tileCentre(0));
    ASSERT_EQ(run.browser().selectedItems().size(), 1);
    EXPECT_EQ(run.browser().selectedItems()[0].album, run.side.albumLines.value(1));
}

TEST(AssetTableDevice, CameraRollFromTheSmallerCache) {
    DemoOptions options;
    options.assetTable = true;
    options.cameraThumbs158 = false;
    options.cameraThumbs120 = true;
    DeviceRun run(options);
    run.connect();
    EXPECT_TRUE(run.codes.contains("2"));
    run.browser().TimerLoadDataTimer();
    run.settle();
    ASSERT_EQ(run.box().tileCount(), 5);
    const QImage shown = run.device.layout().cameraPhotos[0].thumbnail120.copy(0, 0, 115, 115);
    EXPECT_LT(pictureDistance(run.box().tile(0)->picture(), shown), 3.0);
}

TEST(DeviceLoss, ConnectionLostEmptiesTheViews) {
    DemoOptions options;
    options.assetTable = true;
    DeviceRun run(options);
    run.connect();
    run.browser().TimerLoadDataTimer();
    run.settle();
    run.window->click(test::tileCentre(1));
    ASSERT_EQ(test::selectionText(run.browser()), QStringList{"1"});
    ASSERT_EQ(run.browser().selectedItems(),
              (PhotoItems{{1, "DCIM/100APPLE/IMG_0002.JPG", 0, PhotoItem::Kind::CameraFile}}));
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    run.window->click(test::tileCentre(1));

    run.side.iPodConnected = false;
    run.side.flags.clear();
    run.side.iPhone.clear();
    run.browser().ConnectionLost();
    EXPECT_EQ(run.side.looks.last(), viewLook(true));
    EXPECT_EQ(run.box().tileCount(), 0);
    EXPECT_TRUE(run.side.albumLines.isEmpty());
    EXPECT_FALSE(run.browser().FisLibraryThumbWithCamera());
    EXPECT_TRUE(run.browser().PhotoImagesSelectList().isEmpty());
    EXPECT_TRUE(run.browser().selectedItems().isEmpty());
    EXPECT_TRUE(run.browser().FIsShowlibrary());
}

TEST(DeviceLoss, TheNextDeviceOpensItsCameraRollAgain) {
    DeviceRun run;
    run.connect();
    run.browser().TimerLoadDataTimer();
    run.settle();
    ASSERT_FALSE(run.browser().FIsShowlibrary());
    run.side.iPodConnected = false;
    run.browser().ConnectionLost();
    EXPECT_TRUE(run.browser().FIsShowlibrary());
    EXPECT_EQ(run.side.looks.last(), viewLook(true));

    run.side.iPodConnected = true;
    run.browser().TimerLoadDataTimer();
    run.settle();
    EXPECT_FALSE(run.browser().FIsShowlibrary());
    EXPECT_EQ(run.box().tileCount(), 6);
}

// A load is a running operation: what happens while it runs stops it, and no tile of a stopped
// load is placed afterwards.
TEST(RunningLoad, AHandlerThatReloadsOrLosesTheDeviceStopsTheLoad) {
    DeviceRun run;
    run.connect();
    run.browser().TimerLoadDataTimer();
    run.settle();
    // Another album asked for from a handler that runs while the first album's tiles are placed.
    const auto connection = QObject::connect(&run.browser(), &PhotoBrowser::statusTextChanged,
                                             [&](const QString& text) {
                                                 if (text == "Reading iPhone photos 3/12")
                                                     run.browser().AlbumsListBoxClick(1);
                                             });
    run.browser().ButtonlibraryClick("Buttonlibrary");
    run.settle();
    EXPECT_EQ(run.tilePaths(), (QStringList{"65", "66", "69", "70"}));
    EXPECT_EQ(run.side.lastStatus(), QString::fromUtf8("4 photos in album Été à Zürich"));
    EXPECT_FALSE(run.side.statuses.contains("Reading iPhone photos 4/12"));
    ASSERT_GE(run.side.outcomes.size(), 2);
    EXPECT_TRUE(run.side.outcomes[run.side.outcomes.size() - 2].cancelled);
    EXPECT_EQ(run.side.outcomes[run.side.outcomes.size() - 2].tiles, 3);
    QObject::disconnect(connection);

    // The device goes away while the album loads.
    QObject::connect(&run.browser(), &PhotoBrowser::statusTextChanged, [&](const QString& text) {
        if (text == "Reading iPhone photos 5/12") {
            run.side.iPodConnected = false;
            run.browser().ConnectionLost();
        }
    });
    run.browser().AlbumsListBoxClick(0);
    run.settle();
    EXPECT_EQ(run.box().tileCount(), 0);
    // Batches the worker had sent are not taken.
    EXPECT_TRUE(run.stoppedLoadsGone());
    EXPECT_EQ(run.box().tileCount(), 0);
}

TEST(RunningLoad, ANewLoadACopyOrACancelStopsItBeforeAnyTile) {
    DeviceRun run;
    run.connect();
    run.browser().TimerLoadDataTimer();
    run.settle();

    // A second view asked for before the first one's tiles arrived: only the second one's show.
    run.side.statuses.clear();
    run.browser().ButtonlibraryClick("Buttonlibrary");
    ASSERT_TRUE(run.browser().loading());
    run.browser().AlbumsListBoxClick(2);
    run.settle();
    EXPECT_EQ(run.tilePaths(), (QStringList{"68", "71", "72", "73", "75"}));
    EXPECT_TRUE(run.side.statuses.filter("/12").isEmpty());

    const struct {
        const char* name;
        std::function<void()> stop;
    } cases[] = {
        {"cancel", [&] { run.browser().cancelLoad(); }},
        {"a copy starts", [&] { run.side.Copying = true; }},
    };
    for (const auto& c : cases) {
        run.side.Copying = false;
        run.browser().AlbumsListBoxClick(0);
        ASSERT_TRUE(run.browser().loading()) << c.name;
        c.stop();
        const LoadOutcome outcome = run.settle();
        EXPECT_TRUE(run.stoppedLoadsGone()) << c.name;
        EXPECT_EQ(run.box().tileCount(), 0) << c.name;
        EXPECT_TRUE(outcome.cancelled) << c.name;
        EXPECT_FALSE(outcome.complete) << c.name;
        EXPECT_EQ(outcome.tiles, 0) << c.name;
    }
    run.side.Copying = false;
}

}  // namespace
}  // namespace lumidrop
