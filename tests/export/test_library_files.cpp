// Library photos of the demo device copied by the job into real folders: names, sizes, pixels,
// full-resolution copies, and earlier copies kept.
#include "FakeHost.h"
#include "common/TestFiles.h"
#include "common/TestImages.h"

#include "demo/DemoDevice.h"
#include "export/CopyJob.h"
#include "iPhonecomponent/PhotoLocator.h"
#include "iPhonecomponent/TiPhone.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr int kRoadTrip = 2;  // photos 5, 8, 9, 10, 12: a skipped container, a ".jpeg" master
constexpr int kSummer = 1;    // photos 2, 3, 6, 7

// Gives the mode the test expects the job to have looked up for a resolution setting. It is used
// with layout().locate to find the picture that should have been written.
int wantedMode(int resolution) {
    return locatorModeForResolution(resolution) + 13;
}

class LibraryFiles : public ::testing::Test {
protected:
    // The demo device is written once for the whole suite and only read afterwards, by SetUp and
    // by copyTo.
    static void SetUpTestSuite() {
        demo = new DemoDevice();
        device = new QTemporaryDir();
        ASSERT_TRUE(demo->write(device->path()));
    }
    static void TearDownTestSuite() {
        delete device;
        delete demo;
    }

    void SetUp() override {
        // Each test parses its own TiPhone from the shared device database. The host's locator
        // forwards the job's lookups to it, and the job's data folder is a per-test temporary
        // directory.
        ASSERT_TRUE(iphone.readPhotoDatabaseFile(device->path() + "/" + kDemoPhotoDatabase));
        host.locator = [this](qint64 id, int mode) {
            return iphone.ReadImageDetailByIDAndMode(id, mode);
        };
        host.start.dataFolder = data.path() + "/";
        host.attach(job);
    }

    // Shows an album in the grid (tile k is its k-th photo) and selects all of it.
    void showAlbum(int album) {
        // Tile k and selection entry k are the album's k-th photo, so its output file is named k
        // plus an extension, as the expectations below assume.
        host.tiles.clear();
        host.start.selection.clear();
        const QList<std::uint32_t>& ids = demo->layout().albums[album].imageIds;
        for (qsizetype k = 0; k < ids.size(); ++k) {
            host.tiles.insert(int(k), {QString(), ids[k]});
            host.start.selection.append(int(k));
        }
    }

    // Runs a whole job, playing the connector's part for each request 5 from the device folder.
    void copyTo(const QString& folder, int resolution, int format) {
        // host.choice is the folder the fake picker hands back when the click asks for one.
        host.choice = folder;
        host.start.resolution = resolution;
        host.start.fileFormat = format;
        job.CopyOutPhotoClick();
        ASSERT_TRUE(job.copying());
        FakeConnector connector{job, host};
        FakeConnector::settle();
        qsizetype served = 0;
        while (job.copying()) {
            // `served` counts the requests already answered. Each request is answered once, when
            // the count grows; otherwise the loop waits for the job to issue the next one.
            if (host.requests.size() == served) {
                FakeConnector::settle();  // a picture still being written
                continue;
            }
            served = host.requests.size();
            const protocol::Request& r = host.requests.constLast();
            ASSERT_EQ(int(r.command), 5);
            // inputPath has the form path<offset>size. For "/a/b.jpg<100>2048", the path is
            // "/a/b.jpg", the offset is 100 and the size is 2048.
            const qsizetype open = r.inputPath.lastIndexOf('<');
            const qsizetype close = r.inputPath.indexOf('>', open);
            const QString path = r.inputPath.left(open);
            const qint64 offset = r.inputPath.mid(open + 1, close - open - 1).toLongLong();
            const qint64 size = r.inputPath.mid(close + 1).toLongLong();
            // The device path already begins with a separator, so it is appended to the device
            // folder directly.
            QFile source(device->path() + path);
            ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << path.toStdString();
            source.seek(offset);
            // Each request is answered with exactly the requested slice of the device file, the
            // way the real connector would fetch it.
            connector.workerEnds();
            connector.fetch(source.read(size));
            connector.reply();
        }
    }

    static DemoDevice* demo;
    static QTemporaryDir* device;
    QTemporaryDir data;
    TiPhone iphone;
    FakeHost host;
    // `host` is declared before `job`, so it is constructed first and outlives the job that holds
    // references to it.
    CopyJob job{host, host, host};
};

// These are set in SetUpTestSuite and freed in TearDownTestSuite.
DemoDevice* LibraryFiles::demo = nullptr;
QTemporaryDir* LibraryFiles::device = nullptr;

}  // namespace

TEST_F(LibraryFiles, FivePhotosAtEachResolutionInJpegAndBmp) {
    showAlbum(kRoadTrip);
    const QList<std::uint32_t> ids = demo->layout().albums[kRoadTrip].imageIds;
    ASSERT_EQ(ids.size(), 5);
    // Covers four resolutions in both formats. Format 1 gives ".bmp" names and format 2 gives
    // ".jpg" names, as the checks below show.
    for (int resolution = 1; resolution <= 4; ++resolution) {
        for (int format : {1, 2}) {
            const std::string where =
                "resolution " + std::to_string(resolution) + ", format " + std::to_string(format);
            // A fresh folder per combination keeps an earlier run's files from forcing numbered
            // names.
            QTemporaryDir out;
            copyTo(out.path(), resolution, format);
            ASSERT_FALSE(host.reports.isEmpty());
            EXPECT_EQ(host.reports.constLast().summary.copied, 5) << where;
            EXPECT_EQ(host.reports.constLast().summary.failed, 0)
                << where << host.logs.join("\n").toStdString();

            QStringList expectedNames;
            for (int k = 0; k < 5; ++k) {
                const std::optional<DemoPicture> picture =
                    demo->layout().locate(ids[k], wantedMode(resolution));
                ASSERT_TRUE(picture) << where;
                // Full-resolution pictures are copied byte for byte, named by tile index and
                // device extension, whatever format was chosen.
                if (picture->fullResolution) {
                    const QString name =
                        QString::number(k) + deviceFileExtension(picture->devicePath);
                    expectedNames.append(name);
                    EXPECT_EQ(readFile(out.filePath(name)),
                              demo->files().value(picture->relativePath()))
                        << where << " " << name.toStdString();
                    continue;
                }
                const QString name = QString::number(k) + (format == 2 ? ".jpg" : ".bmp");
                expectedNames.append(name);
                const QByteArray bytes = readFile(out.filePath(name));
                const QImage written = QImage::fromData(bytes);
                ASSERT_EQ(written.size(), picture->content.size()) << where << " " << k;
                if (format == 1) {
                    // BMP rows hold 3 bytes per pixel, padded to a multiple of 4 after a 54-byte
                    // header. For width 10, 30 bytes round up to 32, so height 5 gives 54 + 160 =
                    // 214 bytes.
                    const int rowBytes = (picture->content.width() * 3 + 3) & ~3;
                    EXPECT_EQ(bytes.size(), 54 + rowBytes * picture->content.height()) << where;
                    // BMP is lossless, so the pixels must match exactly.
                    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), picture->content)
                        << where << " " << k;
                } else {
                    // The file must open with the JPEG SOI marker and carry a baseline SOF0 frame.
                    // Since JPEG is lossy, the pixels are only required to be close on average.
                    EXPECT_TRUE(bytes.startsWith("\xFF\xD8"));
                    EXPECT_TRUE(bytes.contains("\xFF\xC0")) << "baseline";
                    EXPECT_LT(meanDifference(written, picture->content), 6.0) << where << " " << k;
                }
            }
            expectedNames.sort();
            // Hidden files are listed too, so a leftover temporary file would fail this
            // comparison.
            EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), expectedNames)
                << where;
        }
    }
}

// The second album's photos 0..3 meet names already taken by different content. They land as "k
// (1).jpg" while the first five files keep their bytes, which makes 9 files in all.
TEST_F(LibraryFiles, ASecondCopyOfAnotherAlbumKeepsTheFirstCopysFiles) {
    QTemporaryDir out;
    showAlbum(kRoadTrip);
    copyTo(out.path(), 2, 2);
    QMap<QString, QByteArray> first;
    for (const QString& name : QDir(out.path()).entryList(QDir::Files))
        first.insert(name, readFile(out.filePath(name)));
    ASSERT_EQ(first.size(), 5);

    showAlbum(kSummer);
    copyTo(out.path(), 2, 2);
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        EXPECT_EQ(readFile(out.filePath(it.key())), it.value()) << it.key().toStdString();
    for (int k = 0; k < 4; ++k) {
        const QString numbered = QString("%1 (1).jpg").arg(k);
        EXPECT_TRUE(QFileInfo::exists(out.filePath(numbered))) << numbered.toStdString();
    }
    EXPECT_EQ(host.reports.constLast().summary.copied, 4);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 9);

    // The same album again: every photo is already there, nothing new is written.
    showAlbum(kRoadTrip);
    // Each photo is found with identical content and counted as copied, but nothing is written, so
    // the count stays at 9.
    copyTo(out.path(), 2, 2);
    EXPECT_EQ(host.reports.constLast().summary.copied, 5);
    EXPECT_EQ(host.reports.constLast().summary.failed, 0);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), 9);
}

TEST_F(LibraryFiles, ADamagedPictureIsLoggedAndTheJobGoesOn) {
    showAlbum(kRoadTrip);
    // Tile 1's picture comes back one byte short, as a damaged fetch would leave it.
    host.locator = [this](qint64 id, int mode) {
        LocateResult r = iphone.ReadImageDetailByIDAndMode(id, mode);
        // The location is checked first because a lookup can come back without one.
        if (id == demo->layout().albums[kRoadTrip].imageIds[1] && r.location)
            r.location->size -= 1;
        return r;
    };
    QTemporaryDir out;
    copyTo(out.path(), 2, 1);
    const CopySummary& s = host.reports.constLast().summary;
    EXPECT_EQ(s.copied, 4);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(s.statusText, "Copy Finished, 1 of 5 failed; see log");
    ASSERT_FALSE(host.logs.isEmpty());
    // The log counts from 1, so tile 1 is "photo 2 of 5".
    EXPECT_TRUE(host.logs[0].startsWith("GenerateOnePhoto:photo 2 of 5 (image"))
        << host.logs[0].toStdString();
    EXPECT_TRUE(host.logs[0].contains("not a decodable size")) << host.logs[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(out.filePath("1.bmp")));
    EXPECT_TRUE(QFileInfo::exists(out.filePath("4.bmp")));
}
