// The Camera Roll's tiles made on the connector's reader and maker threads, over the modern demo
// device's folder: a run stopped in the middle (as when the connection goes) and then gone on
// with makes every tile, and hands each over once.
#include "common/SharedModernDevice.h"
#include "connector/ThumbnailRun.h"
#include "media/MediaStore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace lumidrop;
using namespace lumidrop::test;
using namespace std::chrono_literals;

namespace {

constexpr int kTiles = 100;  // more than the first screen

// kTiles assets over the device's photos and videos, again and again, each with a tile of its own.
CameraRollList tileList(const QString& root, const QString& thumbnailFolder) {
    CameraRollList list;
    list.thumbnailFolder = thumbnailFolder;
    QStringList files;
    for (const QString& folder : QDir(root + "/DCIM").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString& name : QDir(root + "/DCIM/" + folder).entryList(QDir::Files))
            files << "DCIM/" + folder + "/" + name;
    for (int i = 0; i < kTiles && !files.isEmpty(); ++i) {
        CameraAsset asset;
        asset.devicePath = files[i % files.size()];
        asset.size = QFileInfo(root + "/" + asset.devicePath).size();
        list.assets.append(asset);
        list.thumbnailNames << QString("tile-%1.jpg").arg(i);
    }
    return list;
}

}  // namespace

TEST(TileRun, StoppedInTheMiddleAndGoneOnItMakesEveryTileAndHandsEachOverOnce) {
    const QString root = sharedModernDevice();
    ASSERT_TRUE(QFileInfo(root).isDir());
    QTemporaryDir cacheRoot;
    ThumbnailSettings settings;
    settings.cacheRoot = cacheRoot.path() + "/";
    const ThumbnailCache cache(settings, "00008030-001A2B3C4D5E6F70");
    ASSERT_TRUE(cache.prepare());
    CameraRollList list = tileList(root, cache.folder());
    ASSERT_EQ(list.assets.size(), kTiles);
    auto store = std::make_unique<LocalMediaFolder>(root);
    PhoneThumbnails phone = PhoneThumbnails::index(*store, {"DCIM/100APPLE"});
    ThumbnailRun run(std::move(list), cache, std::move(phone), 160, std::move(store));
    run.setTestDelay(20ms);  // a slow phone: the stop comes while tiles are being read and made
    ASSERT_TRUE(run.takeCached().isEmpty());

    std::atomic_bool stopping{false};
    std::map<int, int> handedOver;
    bool stoppedOnce = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!run.done() && std::chrono::steady_clock::now() < deadline) {
        for (const int index : run.makeNext(stopping)) ++handedOver[index];
        if (!stoppedOnce) {
            run.stop();
            stoppedOnce = true;
        }
    }
    ASSERT_TRUE(run.done());
    EXPECT_EQ(handedOver.size(), std::size_t(kTiles));
    for (const auto& [index, times] : handedOver) {
        SCOPED_TRACE(index);
        EXPECT_EQ(times, 1);
        EXPECT_GT(QFileInfo(run.list().thumbnailFolder + run.list().thumbnailNames[index]).size(),
                  0);
    }
}
