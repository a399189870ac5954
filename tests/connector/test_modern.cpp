#include "ConnectorProcess.h"
#include "DeviceFixture.h"
#include "common/LibheifReference.h"
#include "common/SharedModernDevice.h"
#include "common/TestImages.h"
#include "connector/ArrivalCopier.h"
#include "connector/FolderDeviceSource.h"
#include "connector/ThumbnailCache.h"
#include "demo/DemoPainter.h"
#include "demo/ModernDemo.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/ConnectorProtocol.h"
#include "devicelink/LocalNames.h"
#include "media/ImageCodecs.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

void writeModernDevice(const QString& root) {
    copyModernDevice(root);
}

QStringList visiblePaths() {
    // The demo's capture order: IMG_0009 was taken before IMG_0008; the burst shows its kept
    // frame IMG_0014.
    return {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0002.JPG",
            "DCIM/100APPLE/IMG_0003.PNG",  "DCIM/100APPLE/IMG_0004.HEIC",
            "DCIM/100APPLE/IMG_0005.MOV",  "DCIM/101APPLE/IMG_0007.HEIC",
            "DCIM/101APPLE/IMG_0009.JPG",  "DCIM/101APPLE/IMG_0011.JPG",
            "DCIM/101APPLE/IMG_0014.JPG",  "DCIM/101APPLE/IMG_0017.MOV",
            "DCIM/101APPLE/IMG_0008.HEIC", "DCIM/101APPLE/IMG_0010.HEIC"};
}

// Each of the Photos app's collections with the names of exactly its assets, in the Camera Roll's
// order, as the demo device holds them in either layout of its database.
const QStringList kCollections{
    "Favorites: IMG_0002.JPG",
    "Videos: IMG_0005.MOV IMG_0017.MOV",
    "Live Photos: IMG_0004.HEIC",
    "Screenshots: IMG_0003.PNG",
    "Selfies: IMG_0008.HEIC",
    "Panoramas: IMG_0011.JPG",
    "Bursts: IMG_0014.JPG",
    "Recently Added: IMG_0011.JPG IMG_0014.JPG IMG_0017.MOV IMG_0008.HEIC IMG_0010.HEIC",
};

QStringList collectionsOf(const CameraRollList& list) {
    QStringList collections;
    for (const PhoneAlbum& album : list.albums) {
        if (album.collection.isEmpty())
            continue;
        QStringList names;
        for (const int i : album.items) names << list.assets.value(i).devicePath.section('/', -1);
        collections << album.title + ": " + names.join(' ');
    }
    return collections;
}

// The picture a preview must show: the original decoded by Qt (a JPEG turned by its EXIF
// orientation) or by libheif (turned as the file says).
QImage decodedOriginal(const QString& file) {
    if (file.endsWith(".HEIC"))
        return libheifDecode(HeifPicture::Primary, file);
    QImageReader reader(file);
    reader.setAutoTransform(true);
    return reader.read();
}

QStringList pathsOf(const CameraAssets& assets) {
    QStringList paths;
    for (const CameraAsset& a : assets) paths << a.devicePath;
    return paths;
}

const ModernDemoAsset& demoAsset(const QString& path) {
    for (const ModernDemoAsset& a : modernDemo().assets())
        if (a.devicePath == path)
            return a;
    throw std::out_of_range("no such demo asset");
}

enum class Source { Folder, Usb };

class ModernConnector : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        writeModernDevice(app.deviceFolder);
        app.environment.insert("XDG_CACHE_HOME", app.work.path() + "/cache");
        if (GetParam() == Source::Usb) {
            ASSERT_TRUE(app.usePhone().isReady());
        }
    }
    // The indices every thumbnail reply so far has named.
    QSet<int> readyIndices() const {
        QSet<int> ready;
        for (const Reply& r : app.replies) {
            if (r.kind != kThumbnailsReply)
                continue;
            const auto ranges = parseIndexRanges(r.text);
            EXPECT_TRUE(ranges) << r.text.toStdString();
            for (const IndexRange& range : ranges.value_or(QList<IndexRange>()))
                for (int i = range.first; i <= range.last; ++i) ready.insert(i);
        }
        return ready;
    }
    std::optional<CameraRollList> readList() const {
        return CameraRollList::fromJson(readFile(app.dataFolder + localnames::kCameraRollList));
    }
    // Starts a connector and waits until the tiles of every asset with a picture are ready.
    std::optional<CameraRollList> connectAndWait(int expectedTiles) {
        app.replies.clear();
        app.start();
        EXPECT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
        EXPECT_TRUE(app.waitUntil([&] { return readyIndices().size() >= expectedTiles; }, 120000));
        return readList();
    }
    // The phone writes to its database's log, as it does for every change of its library.
    void touchDatabase() {
        QFile log(app.deviceFolder + "/PhotoData/Photos.sqlite-wal");
        ASSERT_TRUE(log.open(QIODevice::ReadWrite));
        ASSERT_TRUE(log.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5),
                                    QFileDevice::FileModificationTime));
    }
    void disconnect() {
        app.destroy(app.connectorWindow());
        for (auto& p : app.processes) EXPECT_TRUE(app.endsCleanly(*p));
    }

    static constexpr std::uint64_t kThumbnailsReply = 3;
    ConnectorHarness app;
};

INSTANTIATE_TEST_SUITE_P(Sources, ModernConnector, ::testing::Values(Source::Folder, Source::Usb),
                         [](const auto& info) {
                             return info.param == Source::Usb ? "Usb" : "Folder";
                         });

}  // namespace

TEST_P(ModernConnector, ListsTheCameraRollAndMakesItsTiles) {
    // Every visible asset but the iCloud-only one has a picture to show.
    const auto list = connectAndWait(visiblePaths().size() - 1);
    ASSERT_TRUE(list);
    // The database is announced as before, the Camera Roll list with code 10; no original is
    // copied into the camera folder.
    EXPECT_TRUE(app.lastFileList().contains("#10#") || app.lastFileList().startsWith("filelist10#"))
        << app.lastFileList().toStdString();
    EXPECT_TRUE(app.lastFileList().startsWith("filelist1#"));
    EXPECT_TRUE(folderEntries(app.dataFolder + "camera").isEmpty());
    EXPECT_EQ(modeOf(app.dataFolder + localnames::kCameraRollList), 0600u);

    // Trashed assets and Live Photo videos are not tiles; the row still only in the phone's log
    // is; the asset whose original is in iCloud is listed and marked.
    EXPECT_EQ(pathsOf(list->assets), visiblePaths());
    const int iCloud = visiblePaths().indexOf("DCIM/101APPLE/IMG_0007.HEIC");
    EXPECT_TRUE(list->assets[iCloud].originalMissing);
    EXPECT_EQ(list->assets[3].companionPath, "DCIM/100APPLE/IMG_0004.MOV");
    EXPECT_EQ(list->assets[4].kind, CameraAsset::Kind::Video);
    EXPECT_DOUBLE_EQ(list->assets[4].durationSeconds, 4.5);
    // The Photos app's collections, then the phone's own albums, travel with the list.
    QStringList albums;
    for (const PhoneAlbum& album : list->albums) albums << album.collection + ":" + album.title;
    EXPECT_EQ(albums, (QStringList{"favorites:Favorites", "videos:Videos", "live:Live Photos",
                                   "screenshots:Screenshots", "selfies:Selfies",
                                   "panoramas:Panoramas", "bursts:Bursts", "recent:Recently Added",
                                   ":Empty album", ":Pets", ":Summer 2026"}));
    EXPECT_EQ(list->albums.last().items, (QList<int>{10, 0, 3}));
    EXPECT_EQ(collectionsOf(*list), kCollections);
    // The edit and the burst's frames too.
    EXPECT_EQ(list->assets[0].editedPath,
              "PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.jpg");
    EXPECT_EQ(list->assets[8].burstFrames.size(), 4);
    EXPECT_TRUE(list->assets[8].burstPicked);

    QSet<int> expected;
    for (int i = 0; i < list->assets.size(); ++i)
        if (i != iCloud)
            expected.insert(i);
    EXPECT_EQ(readyIndices(), expected);
    // The first screen's tiles (here all of them) come in one reply.
    QList<int> firstScreen(expected.begin(), expected.end());
    std::sort(firstScreen.begin(), firstScreen.end());
    const auto firstReply = std::find_if(app.replies.begin(), app.replies.end(),
                                         [](const Reply& r) { return r.kind == kThumbnailsReply; });
    ASSERT_NE(firstReply, app.replies.end());
    EXPECT_EQ(firstReply->text, indexRangesText(rangesOf(firstScreen)));
    EXPECT_EQ(modeOf(list->thumbnailFolder), 0700u);
    for (const int i : expected) {
        const CameraAsset& asset = list->assets[i];
        SCOPED_TRACE(asset.devicePath.toStdString());
        const QString tilePath = list->thumbnailFolder + list->thumbnailNames[i];
        EXPECT_EQ(modeOf(tilePath), 0600u);
        const QImage tile = QImage::fromData(readFile(tilePath), "JPEG");
        ASSERT_FALSE(tile.isNull());
        EXPECT_LE(std::max(tile.width(), tile.height()), 160);
        const ModernDemoAsset& demo = demoAsset(asset.devicePath);
        if (demo.realMovie) {
            // A video without a phone-made thumbnail: its own first frame.
            const QImage frame =
                DemoPainter::draw(demo.number, QSize(320, 180), DemoPhotoStyle::Camera)
                    .scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(meanDifference(tile, frame), 14.0);
            continue;
        }
        if (demo.upright.isNull())
            continue;
        // Upright, whatever the file's orientation: close to the drawn picture.
        const QImage expectedPicture =
            demo.upright.scaled(tile.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(meanDifference(tile, expectedPicture), 12.0);
    }
    for (const Reply& r : app.replies) EXPECT_TRUE(r.wellFormed);
    disconnect();
}

TEST_P(ModernConnector, RendersAPhotoAtTheSizeAskedForAndCopiesALivePhotosVideoWhole) {
    app.start();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    const QString out = app.work.path() + "/out/";
    QDir().mkpath(out);
    // The sideways JPEG at 120*160 as BMP, the sideways HEIC as a full-size JPEG, numbered.
    struct Case {
        QString path;
        protocol::RenderParameter render;
        const char* name;
        const char* format;
    };
    const Case cases[] = {
        {"DCIM/100APPLE/IMG_0002.JPG", {160, OutputFormat::Bmp, false, false}, "a.bmp", "BMP"},
        {"DCIM/101APPLE/IMG_0008.HEIC",
         {0, OutputFormat::HeicAsJpeg, true, false},
         "b.jpg",
         "JPEG"},
    };
    std::uint64_t number = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const int done = app.count("2");
        Message m = protocol::requestMessage({protocol::Command::RenderFile, c.path, out + c.name,
                                              ++number, protocol::encodeRenderParameter(c.render)});
        app.dispatcher->sendMessage(app.connectorWindow(), m);
        ASSERT_TRUE(app.waitForText("2", done + 1, 5000))
            << readFile(app.dataFolder + "orvellpx.log").toStdString();
        const QImage written = QImage::fromData(readFile(out + c.name), c.format);
        const ModernDemoAsset& demo = demoAsset(c.path);
        const QSize size = c.render.maxSide ? fitWithin(demo.shown, c.render.maxSide) : demo.shown;
        ASSERT_EQ(written.size(), size);
        EXPECT_LT(meanDifference(written, demo.upright.scaled(size, Qt::IgnoreAspectRatio,
                                                              Qt::SmoothTransformation)),
                  12.0);
    }
    // Every reply of those requests carried its number.
    for (const Reply& r : app.replies)
        if (r.kind == 1 || r.kind == 2) {
            EXPECT_GT(r.request, 70u);
        }
    // The Live Photo's video, whole.
    const int done = app.count("2");
    app.request(6, "DCIM/100APPLE/IMG_0004.MOV", out + "IMG_0004.MOV");
    ASSERT_TRUE(app.waitForText("2", done + 1));
    EXPECT_EQ(readFile(out + "IMG_0004.MOV"),
              readFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0004.MOV"));
    disconnect();
}

// The preview: a photo (the sideways JPEG, a HEIC) or a video's first frame at the side asked for,
// upright, written where the request says with its facts beside it, answered with "2".
TEST_P(ModernConnector, RendersAPreviewOfAPhotoOrAVideosFrameUpright) {
    app.start();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    const QString out = app.work.path() + "/preview/";
    QDir().mkpath(out);
    struct Case {
        QString path;
        int side;
        QString camera;  // empty: the facts name none
    };
    const Case cases[] = {
        {"DCIM/100APPLE/IMG_0002.JPG", 640, "Apple iPhone 15"},
        {"DCIM/101APPLE/IMG_0008.HEIC", 500, "Apple iPhone 15"},
        {"DCIM/101APPLE/IMG_0017.MOV", 1000, ""},
    };
    std::uint64_t number = 90;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const int done = app.count("2");
        const QString picture = out + "preview.jpg";
        Message m = protocol::requestMessage(
            {protocol::Command::Preview, c.path, picture, ++number, std::uint64_t(c.side)});
        app.dispatcher->sendMessage(app.connectorWindow(), m);
        ASSERT_TRUE(app.waitForText("2", done + 1, 10000))
            << readFile(app.dataFolder + "orvellpx.log").toStdString();
        const QImage written = QImage::fromData(readFile(picture), "JPEG");
        const ModernDemoAsset& demo = demoAsset(c.path);
        const QImage expected =
            demo.realMovie ? DemoPainter::draw(demo.number, QSize(320, 180), DemoPhotoStyle::Camera)
                           : decodedOriginal(app.deviceFolder + "/" + c.path);
        ASSERT_FALSE(expected.isNull());
        // A picture larger than the side is fitted in it; a video's small frame is not enlarged.
        const QSize size = demo.realMovie ? QSize(320, 180) : fitWithin(demo.shown, c.side);
        ASSERT_EQ(written.size(), size);
        EXPECT_LT(meanDifference(written, expected.scaled(size, Qt::IgnoreAspectRatio,
                                                          Qt::SmoothTransformation)),
                  14.0);
        // Turned once, as the phone shows it: any other turn is far from the original.
        for (const int angle : {90, 270}) {
            if (!demo.realMovie) {
                EXPECT_GT(meanDifference(written.transformed(QTransform().rotate(angle)),
                                         expected.scaled(size.transposed(), Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation)),
                          20.0)
                    << angle;
            }
        }
        const QJsonObject facts =
            QJsonDocument::fromJson(readFile(protocol::previewFactsPath(picture))).object();
        EXPECT_EQ(facts.value("camera").toString(), c.camera);
        if (demo.realMovie) {
            EXPECT_NEAR(facts.value("duration").toDouble(), 2.0, 0.2);
        }
    }
    disconnect();
}

// The older layout of the database's columns (ZGENERICASSET, edits by their time, the front camera
// on the asset table, no screenshot flag): the same collections, their columns found by name.
TEST_P(ModernConnector, EachCollectionListsExactlyItsAssetsInTheOlderLayoutToo) {
    ModernDemoOptions options;
    options.assetTable = "ZGENERICASSET";
    options.olderColumns = true;
    options.pictureSide = 640;
    const QString older = app.work.path() + "/older";
    QString error;
    ASSERT_TRUE(ModernDemoDevice(options).write(older, &error)) << error.toStdString();
    // The phone's folder stays where the simulated phone serves it; only its contents change.
    for (const QString& entry :
         QDir(app.deviceFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        ASSERT_TRUE(QFileInfo(app.deviceFolder + "/" + entry).isDir()
                        ? QDir(app.deviceFolder + "/" + entry).removeRecursively()
                        : QFile::remove(app.deviceFolder + "/" + entry));
    copyFolder(older, app.deviceFolder);
    app.start();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    const auto list = readList();
    ASSERT_TRUE(list);
    EXPECT_EQ(collectionsOf(*list), kCollections);
    disconnect();
}

TEST_P(ModernConnector, ACopyIsServedBeforeTheTilesOfASlowPhone) {
    // Every tile takes 3 s to make: the first screen is ready long after the request comes.
    app.environment.insert(ThumbnailSettings::kTestDelayVariable, "3000");
    app.start();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    const QString out = app.work.path() + "/out/IMG_0002.JPG";
    QDir().mkpath(app.work.path() + "/out");
    app.request(6, "DCIM/100APPLE/IMG_0002.JPG", out);
    ASSERT_TRUE(app.waitForText("2"));
    EXPECT_EQ(readFile(out), readFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0002.JPG"));
    // The copy went before any tile, and the tiles come all the same afterwards.
    const auto firstTiles = std::find_if(app.replies.begin(), app.replies.end(),
                                         [](const Reply& r) { return r.kind == kThumbnailsReply; });
    EXPECT_EQ(firstTiles, app.replies.end());
    EXPECT_TRUE(
        app.waitUntil([&] { return readyIndices().size() >= visiblePaths().size() - 1; }, 120000));
    disconnect();
}

TEST_P(ModernConnector, TheNextConnectionTakesTheCachedTilesAndMakesOnlyWhatChanged) {
    const int tiles = visiblePaths().size() - 1;
    const auto first = connectAndWait(tiles);
    ASSERT_TRUE(first);
    disconnect();
    // Every tile made so far is marked (bytes after a JPEG's end are ignored): a tile made again
    // comes without the mark.
    const QByteArray mark = "kept from the first connection";
    for (const QString& name : first->thumbnailNames) {
        QFile tile(first->thumbnailFolder + name);
        if (tile.exists()) {
            ASSERT_TRUE(tile.open(QIODevice::Append));
            tile.write(mark);
        }
    }

    // One original changes (a new modification time, which the phone writes into its database
    // too), one tile is lost.
    const QString changed = "DCIM/101APPLE/IMG_0009.JPG";
    const QByteArray changedPath = QFile::encodeName(app.deviceFolder + "/" + changed);
    struct utimbuf times {
        1700000000, 1700000000
    };
    ASSERT_EQ(::utime(changedPath.constData(), &times), 0);
    touchDatabase();
    const int lost = visiblePaths().indexOf("DCIM/100APPLE/IMG_0003.PNG");
    ASSERT_TRUE(QFile::remove(first->thumbnailFolder + first->thumbnailNames[lost]));

    const auto second = connectAndWait(tiles);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->thumbnailFolder, first->thumbnailFolder);
    // The first thumbnail reply, right after the list, names every tile the cache held.
    const auto firstReply = std::find_if(app.replies.begin(), app.replies.end(),
                                         [](const Reply& r) { return r.kind == kThumbnailsReply; });
    ASSERT_NE(firstReply, app.replies.end());
    const int changedIndex = visiblePaths().indexOf(changed);
    QList<int> cached;
    for (int i = 0; i < second->assets.size(); ++i)
        if (i != lost && i != changedIndex && !second->assets[i].originalMissing)
            cached << i;
    EXPECT_EQ(firstReply->text, indexRangesText(rangesOf(cached)));
    // Only the lost tile and the changed asset's were made again.
    QStringList remade;
    for (int i = 0; i < second->assets.size(); ++i) {
        const QString& name = second->thumbnailNames[i];
        const QByteArray tile = readFile(second->thumbnailFolder + name);
        if (!tile.isEmpty() && !tile.endsWith(mark))
            remade << second->assets[i].devicePath;
    }
    EXPECT_EQ(remade, QStringList({"DCIM/100APPLE/IMG_0003.PNG", changed}));
    EXPECT_NE(second->thumbnailNames[changedIndex], first->thumbnailNames[changedIndex]);
    disconnect();
}

// The listing of the camera folders costs a request per photo: while the database and its log
// stay as they were, the next connection takes the listing of the last one.
TEST_P(ModernConnector, TheNextConnectionTakesTheListingWhileTheDatabaseIsUnchanged) {
    const int tiles = visiblePaths().size() - 1;
    const auto first = connectAndWait(tiles);
    ASSERT_TRUE(first);
    disconnect();
    // An original's time changes behind the database's back: not seen while the database and
    // its log are unchanged.
    const QString changed = "DCIM/101APPLE/IMG_0009.JPG";
    struct utimbuf times {
        1700000000, 1700000000
    };
    ASSERT_EQ(::utime(QFile::encodeName(app.deviceFolder + "/" + changed).constData(), &times), 0);
    const auto reused = connectAndWait(tiles);
    ASSERT_TRUE(reused);
    EXPECT_EQ(reused->assets, first->assets);
    disconnect();

    // The phone writes to its database: the camera folders are listed again.
    touchDatabase();
    const auto again = connectAndWait(tiles);
    ASSERT_TRUE(again);
    const int index = visiblePaths().indexOf(changed);
    EXPECT_EQ(again->assets.value(index).modifiedMs, qint64(1700000000) * 1000);
    disconnect();
}

TEST(ModernArrival, CopiesTheDatabaseWithItsLogAndNoOriginals) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/device";
    const QString data = tmp.path() + "/data/";
    writeModernDevice(root);
    QDir().mkpath(data);
    // A log and an index left by an earlier device must not be applied to this one's database.
    writeFile(data + "Pdsq.ant-wal", patternBytes(5000, 1));
    writeFile(data + "Pdsq.ant-shm", patternBytes(32768, 2));
    writeFile(data + "camera/100APPLESLASHIMG_0001.THM", "earlier device");
    FolderDeviceSource source(root);
    ConnectorLog log(data + "orvellpx.log");
    std::atomic_bool stopping{false};
    const QByteArray deviceLog = readFile(root + "/PhotoData/Photos.sqlite-wal");

    const auto arrival = ArrivalCopier(source, data, log, stopping).arrive();
    EXPECT_EQ(arrival.codes, QStringList({"1", "5"}));
    ASSERT_TRUE(arrival.cameraRoll);
    EXPECT_EQ(pathsOf(*arrival.cameraRoll), visiblePaths());
    EXPECT_TRUE(QDir(data + "camera").entryList(QDir::Files).isEmpty());
    // The phone's files are only read; the private copy took the log in.
    EXPECT_EQ(readFile(root + "/PhotoData/Photos.sqlite-wal"), deviceLog);
    EXPECT_EQ(modeOf(data + "Pdsq.ant"), 0600u);
    EXPECT_FALSE(QFileInfo::exists(log.path()));

    // Without a database the folders serve: the trashed photo shows, the Live Photo stays one.
    QFile::remove(root + "/PhotoData/Photos.sqlite");
    QFile::remove(root + "/PhotoData/Photos.sqlite-wal");
    QFile::remove(root + "/PhotoData/Photos.sqlite-shm");
    const auto fromFolders = ArrivalCopier(source, data, log, stopping).arrive();
    EXPECT_TRUE(fromFolders.codes.isEmpty());
    ASSERT_TRUE(fromFolders.cameraRoll);
    EXPECT_TRUE(pathsOf(*fromFolders.cameraRoll).contains("DCIM/101APPLE/IMG_0006.HEIC"));
    EXPECT_FALSE(pathsOf(*fromFolders.cameraRoll).contains("DCIM/100APPLE/IMG_0004.MOV"));
    for (const char* name : {"Pdsq.ant", "Pdsq.ant-wal", "Pdsq.ant-shm"})
        EXPECT_FALSE(QFileInfo::exists(data + name)) << name;

    // A database without a log, while a log of another database lies in the data folder: that
    // log is not applied (the newest row, only in the device's log, is not there either).
    writeFile(root + "/PhotoData/Photos.sqlite",
              readFile(sharedModernDevice() + "/PhotoData/Photos.sqlite"));
    writeFile(data + "Pdsq.ant-wal",
              readFile(sharedModernDevice() + "/PhotoData/Photos.sqlite-wal"));
    const auto withoutLog = ArrivalCopier(source, data, log, stopping).arrive();
    ASSERT_TRUE(withoutLog.cameraRoll);
    QStringList expected = visiblePaths();
    expected.removeAll("DCIM/101APPLE/IMG_0010.HEIC");
    EXPECT_EQ(pathsOf(*withoutLog.cameraRoll), expected);
}

TEST(ThumbnailCache, KeysTilesByFileAndDropsTheLeastRecentlyUsedOverTheCap) {
    QTemporaryDir tmp;
    ThumbnailSettings settings;
    settings.cacheRoot = tmp.path() + "/thumbnails/";
    settings.capBytes = 3000;
    const ThumbnailCache usb(settings, "00008030-001A2B3C4D5E6F70");
    const ThumbnailCache folder(settings, "/media/someone/My Phone/../x");
    EXPECT_EQ(usb.folder(), settings.cacheRoot + "00008030-001A2B3C4D5E6F70/");
    EXPECT_TRUE(folder.folder().startsWith(settings.cacheRoot + "folder-"));
    EXPECT_FALSE(folder.folder().contains("..")) << folder.folder().toStdString();

    CameraAsset a;
    a.devicePath = "DCIM/100APPLE/IMG_0001.HEIC";
    a.size = 1000;
    a.modifiedMs = 5;
    CameraAsset resized = a;
    resized.size = 1001;
    CameraAsset touched = a;
    touched.modifiedMs = 6;
    EXPECT_NE(ThumbnailCache::nameFor(a), ThumbnailCache::nameFor(resized));
    EXPECT_NE(ThumbnailCache::nameFor(a), ThumbnailCache::nameFor(touched));
    EXPECT_EQ(ThumbnailCache::nameFor(a), ThumbnailCache::nameFor(CameraAsset(a)));

    ASSERT_TRUE(usb.prepare() && folder.prepare());
    EXPECT_EQ(modeOf(settings.cacheRoot), 0700u);
    EXPECT_EQ(modeOf(usb.folder()), 0700u);
    // Four tiles of 1000 bytes, used at times 1..4; the one used first is used again last.
    const QStringList names = {"a.jpg", "b.jpg", "c.jpg", "d.jpg"};
    for (int i = 0; i < names.size(); ++i) {
        const ThumbnailCache& cache = i % 2 ? folder : usb;
        ASSERT_TRUE(cache.store(names[i], QByteArray(1000, 'x')));
        EXPECT_EQ(modeOf(cache.folder() + names[i]), 0600u);
        struct utimbuf times {
            1000000 + i, 1000000 + i
        };
        ::utime(QFile::encodeName(cache.folder() + names[i]).constData(), &times);
    }
    EXPECT_TRUE(usb.take("a.jpg"));
    EXPECT_FALSE(usb.take("b.jpg"));  // another device's
    EXPECT_EQ(usb.trim(), 1);
    EXPECT_FALSE(QFileInfo::exists(folder.folder() + "b.jpg"));
    for (const auto& [cache, name] :
         {std::pair{&usb, "a.jpg"}, std::pair{&usb, "c.jpg"}, std::pair{&folder, "d.jpg"}})
        EXPECT_TRUE(QFileInfo::exists(cache->folder() + name)) << name;
}

TEST(CameraRollList, RoundTripsAndRangesNeverReadAsOtherReplies) {
    CameraRollList list;
    list.thumbnailFolder = "/home/u/.cache/orvell-lumidrop/thumbnails/X/";
    CameraAsset live;
    live.devicePath = "DCIM/100APPLE/IMG_0001.HEIC";
    live.companionPath = "DCIM/100APPLE/IMG_0001.MOV";
    live.kind = CameraAsset::Kind::LivePhoto;
    live.size = 3 << 20;
    live.modifiedMs = 1717232400123;
    live.capturedMs = 1717232400000;
    live.uuid = "U";
    live.width = 4032;
    live.height = 3024;
    live.orientation = 6;
    // Edited, with its edited video, and showing a burst of three (one other frame kept).
    live.editedPath = "PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.heic";
    live.editedSize = 123456;
    live.editedModifiedMs = 1717232500000;
    live.editedCompanionPath =
        "PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.mov";
    live.burstPicked = true;
    live.burstFrames = {{"DCIM/100APPLE/IMG_0002.HEIC", 5, 6, 7, "F2", true},
                        {"DCIM/100APPLE/IMG_0003.HEIC", 8, 9, std::nullopt, {}, false}};
    CameraAsset missing;
    missing.devicePath = "DCIM/101APPLE/IMG_0200.MOV";
    missing.kind = CameraAsset::Kind::Video;
    missing.durationSeconds = 12.25;
    missing.originalMissing = true;
    list.assets = {live, missing};
    list.thumbnailNames = {"a.jpg", "b.jpg"};
    list.albums = {{"Favorites", {1}, "favorites"}, {"Trip", {0, 1}, {}}};
    const auto back = CameraRollList::fromJson(list.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->assets, list.assets);
    EXPECT_EQ(back->albums, list.albums);
    // A list written before edits, bursts and collections reads as one without them.
    const auto older = CameraRollList::fromJson(
        R"({"version":1,"thumbnails":"/t/","albums":[{"title":"Trip","items":[0]}],)"
        R"("assets":[{"path":"DCIM/100APPLE/IMG_0001.HEIC","kind":"photo","size":5,"mtime":6}]})");
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->assets[0].editedPath.isEmpty());
    EXPECT_FALSE(older->assets[0].isBurst());
    EXPECT_TRUE(older->albums[0].collection.isEmpty());
    EXPECT_EQ(back->thumbnailNames, list.thumbnailNames);
    EXPECT_EQ(back->thumbnailFolder, list.thumbnailFolder);
    EXPECT_FALSE(CameraRollList::fromJson("{\"version\": 99}"));
    EXPECT_FALSE(CameraRollList::fromJson("not json"));

    EXPECT_EQ(rangesOf({5, 0, 1, 2, 7, 6, 9}), QList<IndexRange>({{0, 2}, {5, 7}, {9, 9}}));
    EXPECT_EQ(indexRangesText(rangesOf({2})), "2-2");  // never "2", the "photo done" reply
    EXPECT_EQ(parseIndexRanges("0-59,61-61"), QList<IndexRange>({{0, 59}, {61, 61}}));
    for (const char* bad : {"", "2", "3-1", "a-b", "1-2-3", "-1-2"})
        EXPECT_FALSE(parseIndexRanges(bad)) << bad;
}
