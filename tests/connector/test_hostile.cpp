// A hostile device against the real connector process: each one once made the connector hang,
// loop, leave the device or take gigabytes. The connector must answer with its file list, its
// tiles and its copies, and say in its log what it refused.

#include "ConnectorProcess.h"
#include "common/HostileDevice.h"
#include "common/TestImages.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/LocalNames.h"
#include "media/Thumbnailer.h"
#include "platform/AtomicFileWriter.h"

#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr std::uint64_t kThumbnailsReply = 3;

QStringList pathsOf(const CameraRollList& list) {
    QStringList paths;
    for (const CameraAsset& a : list.assets) paths << a.devicePath;
    return paths;
}

// A small JPEG of one colour, as a phone's photo.
QByteArray smallJpeg(QRgb colour = qRgb(200, 60, 40)) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    flatPicture(64, colour).save(&buffer, "JPEG", 90);
    return bytes;
}

class HostileConnector : public ::testing::Test {
protected:
    void SetUp() override { app.environment.insert("XDG_CACHE_HOME", app.work.path() + "/cache"); }

    QSet<int> readyIndices() const {
        QSet<int> ready;
        for (const Reply& r : app.replies)
            if (r.kind == kThumbnailsReply)
                for (const IndexRange& range :
                     parseIndexRanges(r.text).value_or(QList<IndexRange>()))
                    for (int i = range.first; i <= range.last; ++i) ready.insert(i);
        return ready;
    }
    // Starts a connector and waits for its file list; the Camera Roll list it wrote.
    std::optional<CameraRollList> arrive() {
        app.replies.clear();
        process = &app.start();
        EXPECT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }, 60000))
            << log().toStdString();
        return CameraRollList::fromJson(readFile(app.dataFolder + localnames::kCameraRollList));
    }
    bool waitForTiles(int count) {
        return app.waitUntil([&] { return readyIndices().size() >= count; }, 120000);
    }
    QString log() const { return QString::fromUtf8(readFile(app.dataFolder + "orvellpx.log")); }
    void end() {
        app.destroy(app.connectorWindow());
        EXPECT_TRUE(app.endsCleanly(*process));
    }

    ConnectorHarness app;
    QProcess* process = nullptr;
};

}  // namespace

TEST_F(HostileConnector, AnAssetTableThatIsAViewOfEndlessRowsIsRefusedAndTheFoldersServe) {
    // A 4 KB database whose ZASSET is a view over an endless recursive query.
    writeViewAssetDevice(app.deviceFolder, 0);
    const auto list = arrive();
    ASSERT_TRUE(list);
    EXPECT_EQ(pathsOf(*list), QStringList{"DCIM/100APPLE/IMG_0001.JPG"});
    EXPECT_TRUE(log().contains("ZASSET is not a stored table")) << log().toStdString();
    end();
}

TEST_F(HostileConnector, PipesWhereFilesBelongNeverBlockTheConnector) {
    // A pipe opened for reading waits for a writer that never comes.
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0001.JPG", smallJpeg());
    makeFifo(app.deviceFolder + "/DCIM/100APPLE/IMG_0002.JPG");
    writeAssetTable(app.deviceFolder,
                    "(1,'DCIM/100APPLE','IMG_0001.JPG','a',0,0,0,0,64,64,1,0,700000000),"
                    "(2,'DCIM/100APPLE','IMG_0002.JPG','b',0,0,0,0,64,64,1,0,700000001)");
    makeFifo(app.deviceFolder + "/PhotoData/Photos.sqlite-wal");
    const auto list = arrive();
    ASSERT_TRUE(list);
    // The pipe is no photo of the phone: not there, as an original kept in iCloud.
    ASSERT_EQ(pathsOf(*list),
              QStringList({"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/IMG_0002.JPG"}));
    EXPECT_TRUE(list->assets[1].originalMissing);
    ASSERT_TRUE(waitForTiles(1));
    EXPECT_EQ(readyIndices(), QSet<int>{0});

    // A copy of the pipe fails at once, and the next copy is served.
    const QString out = app.work.path() + "/out/";
    QDir().mkpath(out);
    app.request(6, "DCIM/100APPLE/IMG_0002.JPG", out + "pipe.JPG");
    ASSERT_TRUE(app.waitForText("2", 1, 30000));
    EXPECT_FALSE(QFileInfo::exists(out + "pipe.JPG"));
    app.request(6, "DCIM/100APPLE/IMG_0001.JPG", out + "IMG_0001.JPG");
    ASSERT_TRUE(app.waitForText("2", 2, 30000));
    EXPECT_EQ(readFile(out + "IMG_0001.JPG"), smallJpeg());
    end();
}

TEST_F(HostileConnector, LinkedFoldersAreNotWalkedAndLinksOutOfTheDeviceShowNothing) {
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0001.JPG", smallJpeg());
    // Folders linked back at DCIM: walked, each level multiplied the listings by six.
    for (int i = 0; i < 6; ++i)
        makeLink(".", app.deviceFolder + QStringLiteral("/DCIM/loop%1").arg(i));
    makeLink("..", app.deviceFolder + "/DCIM/100APPLE/up");
    // A link to a file outside the device, and one to a photo inside it.
    writeFile(app.work.path() + "/private/secret.JPG", patternBytes(12345, 9));
    makeLink(app.work.path() + "/private/secret.JPG",
             app.deviceFolder + "/DCIM/100APPLE/IMG_0002.JPG");
    makeLink("IMG_0001.JPG", app.deviceFolder + "/DCIM/100APPLE/IMG_0003.JPG");
    const auto list = arrive();
    ASSERT_TRUE(list);
    ASSERT_EQ(pathsOf(*list),
              QStringList({"DCIM/100APPLE/IMG_0001.JPG", "DCIM/100APPLE/IMG_0003.JPG"}));
    EXPECT_EQ(list->assets[1].size, smallJpeg().size());
    end();
}

TEST_F(HostileConnector, PicturesThatDecodeToGigabytesGetThePlaceholderInBoundedMemory) {
    // Eight HEICs of 8192 x 8192 (a few kilobytes each, no thumbnail item) and eight progressive
    // JPEGs of the same size: made into tiles on eight threads, they took gigabytes.
    const QByteArray heic = bombHeic(8192);
    ASSERT_FALSE(heic.isEmpty()) << "libheif cannot encode HEVC here";
    const QByteArray jpeg = progressiveJpeg(8192);
    for (int i = 1; i <= 8; ++i) {
        writeFile(app.deviceFolder +
                      QStringLiteral("/DCIM/100APPLE/IMG_%1.HEIC").arg(i, 4, 10, QLatin1Char('0')),
                  heic);
        writeFile(
            app.deviceFolder +
                QStringLiteral("/DCIM/100APPLE/IMG_%1.JPG").arg(i + 10, 4, 10, QLatin1Char('0')),
            jpeg);
    }
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0099.JPG", smallJpeg());
    const auto list = arrive();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->assets.size(), 17);
    ASSERT_TRUE(waitForTiles(17));
    // Measured from outside, before the connector ends: far below one such picture decoded
    // on each thread (8 x 8192 x 8192 x 3 bytes is 1.5 GB).
    QFile status(QStringLiteral("/proc/%1/status").arg(process->processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    qint64 peakKb = 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            peakKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, 600 * 1024);

    const QByteArray placeholder = ThumbnailMaker(160).tooLargePlaceholder();
    for (int i = 0; i < list->assets.size(); ++i) {
        SCOPED_TRACE(list->assets[i].devicePath.toStdString());
        const QByteArray tile = readFile(list->thumbnailFolder + list->thumbnailNames[i]);
        if (list->assets[i].devicePath.endsWith("IMG_0099.JPG"))
            EXPECT_NE(tile, placeholder);
        else
            EXPECT_EQ(tile, placeholder);
    }
    end();
}

TEST_F(HostileConnector, TheTileCacheDropsStaleTemporariesAndNeverFollowsALinkedFolder) {
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0001.JPG", smallJpeg());
    const auto first = arrive();
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForTiles(1));
    end();
    const QString folder = QDir::cleanPath(first->thumbnailFolder);
    const QString root = QFileInfo(folder).absolutePath();

    // Tiles half-written by connectors that were killed, in this device's folder and another's:
    // their process is gone.
    QProcess gone;
    gone.start("true");
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 dead = gone.processId();
    const QString stale = QStringLiteral(".tile.jpg.%1.0badc0de.part").arg(dead);
    writeFile(folder + "/" + stale, "half a tile");
    writeFile(root + "/other-device/" + stale, "half a tile");
    ASSERT_TRUE(isWriterTemporary(stale));
    ASSERT_TRUE(arrive());
    ASSERT_TRUE(waitForTiles(1));
    EXPECT_FALSE(QFileInfo::exists(folder + "/" + stale));
    EXPECT_FALSE(QFileInfo::exists(root + "/other-device/" + stale));
    end();

    // The device's folder replaced by a link to a folder of the user's: neither made private
    // nor filled.
    const QString elsewhere = app.work.path() + "/elsewhere";
    QDir().mkpath(elsewhere);
    ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0755), 0);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    makeLink(elsewhere, folder);
    ASSERT_TRUE(arrive());
    ASSERT_TRUE(app.waitUntil([&] { return log().contains("cannot make the thumbnail folder"); }));
    EXPECT_EQ(modeOf(elsewhere), 0755u);
    EXPECT_TRUE(folderEntries(elsewhere).isEmpty());
    EXPECT_TRUE(readyIndices().isEmpty());
    end();
}
