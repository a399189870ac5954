// The copy job against the real orvellpx on the demo device, over the real transport.
#include "SessionHost.h"

#include "common/TestFiles.h"

#include "demo/DemoDevice.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/LocalNames.h"
#include "export/CopyJob.h"
#include "iPhonecomponent/TiPhone.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

class RealConnector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(demo.write(host.deviceFolder));
        host.attach(job);
        host.choice = out.path();
    }

    void connect() { ASSERT_TRUE(host.connect()) << "the connector did not report the device"; }

    // The demo's camera photos as camera tiles 0..n-1, each followed by extra tiles.
    void showCamera(const QStringList& extraPaths = {}) {
        host.start.cameraRoute = true;
        host.start.selection.clear();
        host.tiles.clear();
        int k = 0;
        for (const DemoCameraPhoto& p : demo.layout().cameraPhotos) {
            if (!p.inDcim)
                continue;
            host.tiles.insert(k, {p.path(), 0});
            host.start.selection.append((k++));
        }
        for (const QString& path : extraPaths) {
            host.tiles.insert(k, {path, 0});
            host.start.selection.append((k++));
        }
    }

    bool runJob() {
        job.CopyOutPhotoClick();
        return host.runUntil([this] { return !job.copying(); });
    }

    DemoDevice demo;
    SessionHost host;
    CopyJob job{host, host, host};
    QTemporaryDir out;
};

}  // namespace

TEST_F(RealConnector, CameraPhotosArriveByteForByteUnderTheirNames) {
    // One tile names a photo the device does not have: it fails, the job goes on.
    connect();
    showCamera({"DCIM/100APPLE/IMG_9999.JPG"});
    const int total = int(host.start.selection.size());
    ASSERT_TRUE(runJob());
    ASSERT_EQ(host.reports.size(), 1);
    const CopySummary& s = host.reports[0].summary;
    EXPECT_EQ(s.copied, total - 1);
    EXPECT_EQ(s.failed, 1);
    EXPECT_EQ(host.statuses.constLast(),
              QString("Copy Finished, 1 of %1 failed; see log").arg(total));
    EXPECT_TRUE(host.logs[0].contains("DCIM/100APPLE/IMG_9999.JPG")) << host.logs[0].toStdString();
    for (const DemoCameraPhoto& p : demo.layout().cameraPhotos) {
        if (!p.inDcim)
            continue;
        const QString name = QString(p.directory).remove("DCIM/") + p.fileName;
        EXPECT_EQ(readFile(out.filePath(name)), demo.files().value(p.path())) << name.toStdString();
    }
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), total - 1);
    EXPECT_EQ(host.statuses[0], QString("Copying 1 of %1 files.").arg(total));
}

TEST_F(RealConnector, LibraryPhotosAreFetchedAndRendered) {
    connect();
    TiPhone iphone;
    ASSERT_TRUE(iphone.readPhotoDatabaseFile(host.deviceFolder + "/" + kDemoPhotoDatabase));
    host.locator = [&](qint64 id, int mode) { return iphone.ReadImageDetailByIDAndMode(id, mode); };
    const QList<std::uint32_t> ids = demo.layout().albums[0].imageIds;
    for (qsizetype k = 0; k < ids.size(); ++k) {
        host.tiles.insert(int(k), {QString(), ids[k]});
        host.start.selection.append((k));
    }
    host.start.resolution = 1;
    host.start.fileFormat = 2;
    ASSERT_TRUE(runJob());
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].summary.copied, ids.size()) << host.logs.join("\n").toStdString();
    for (qsizetype k = 0; k < ids.size(); ++k) {
        const auto picture = demo.layout().locate(ids[k], 1000);
        ASSERT_TRUE(picture);
        if (picture->fullResolution) {
            EXPECT_EQ(readFile(out.filePath(QString::number(k) +
                                            deviceFileExtension(picture->devicePath))),
                      demo.files().value(picture->relativePath()));
        } else {
            EXPECT_EQ(QImage(out.filePath(QString("%1.jpg").arg(k))).size(),
                      picture->content.size());
        }
    }
}

TEST_F(RealConnector, StopEndsAfterThePhotoInFlightWithCompleteFilesOnly) {
    connect();
    showCamera();
    host.onSubmitted = [&](RequestHandle*) {
        if (host.requests.size() == 1)
            job.StopCopyPhotoClick();  // while the first photo is in flight
    };
    ASSERT_TRUE(runJob());
    EXPECT_EQ(host.statuses.constLast(), "Copy Terminated");
    // The photos in flight (the next one waits in the connector's queue) are completed.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).size(), host.requests.size());
    EXPECT_LE(host.requests.size(), ImportEngine::kDefaultInFlight);
}

TEST_F(RealConnector, LosingTheDeviceEndsTheJobAtOnceWithItsSummary) {
    // Many photos, so the device leaves while the job is still running.
    const QByteArray photo = demo.files().value(demo.layout().cameraPhotos[0].path());
    QStringList more;
    for (int i = 0; i < 100; ++i) {
        more.append(QString("DCIM/102APPLE/IMG_%1.JPG").arg(1000 + i));
        ASSERT_TRUE(writeBytes(host.deviceFolder + "/" + more.last(), photo));
    }
    connect();
    showCamera(more);
    host.onSubmitted = [&](RequestHandle*) {
        if (host.requests.size() == 3)
            QDir(host.deviceFolder).removeRecursively();
    };
    job.CopyOutPhotoClick();
    ASSERT_TRUE(host.runUntil([&] { return !job.copying(); }));
    EXPECT_FALSE(host.connected);
    // The user is told what was copied and what was not.
    ASSERT_EQ(host.reports.size(), 1);
    const CopySummary& s = host.reports[0].summary;
    EXPECT_TRUE(s.terminated);
    EXPECT_LT(s.copied, s.total);
    EXPECT_TRUE(s.reportText.contains("the iPhone was disconnected")) << s.reportText.toStdString();
    EXPECT_TRUE(s.reportText.contains(QString("%1 not copied").arg(s.total - s.copied)))
        << s.reportText.toStdString();
    EXPECT_EQ(job.controls(), (CopyControls{"Copy", true, false}));
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
    // Only whole photos are in the folder.
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        const QByteArray bytes = readFile(path);
        bool whole = false;
        for (const DemoCameraPhoto& p : demo.layout().cameraPhotos)
            whole = whole || bytes == demo.files().value(p.path());
        EXPECT_TRUE(whole) << path.toStdString();
    }
    EXPECT_GE(files, 1);
}

// Two phones whose photos have the same names, as every iPhone's do. The job copies the chosen
// one's; it is unplugged in the middle and the connector serves the other: the job ends at once,
// and no photo of the other phone is ever written under the chosen one's names.
TEST(TwoPhones, TheChosenOneUnpluggedMidCopyEndsTheJobAndNothingOfTheOtherIsWritten) {
    const QString anna = "00008030-000A11CE0000A001";
    const QString ben = "00008101-000B0B000000B002";
    SessionHost host;
    QTemporaryDir other;
    QTemporaryDir out;
    constexpr int kPhotos = 12;
    const auto name = [](int i) {
        return QString("DCIM/100APPLE/IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
    };
    for (int i = 0; i < kPhotos; ++i) {
        writeFile(host.deviceFolder + "/" + name(i), patternBytes(256 << 10, i));
        writeFile(other.filePath(name(i)), patternBytes(256 << 10, 100 + i));
    }
    SimulatedIphone& phones =
        host.usePhones({"--udid", anna, "--name", "Anna", "--also", ben, "Ben", other.path()});
    ASSERT_TRUE(phones.isReady());
    ASSERT_TRUE(phones.command("rate 2"));  // MiB/s: the copy is still running when Anna leaves
    host.session->setPreferredPhone(anna);
    CopyJob job{host, host, host};
    host.attach(job);
    ASSERT_TRUE(host.connect());
    ASSERT_EQ(host.session->servedPhone(), anna);
    QFile listFile(host.dataFolder + localnames::kCameraRollList);
    ASSERT_TRUE(listFile.open(QIODevice::ReadOnly));
    const std::optional<CameraRollList> list = CameraRollList::fromJson(listFile.readAll());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->assets.size(), kPhotos);
    CopyStart start;
    for (int i = 0; i < kPhotos; ++i) start.items.append(photoItemOf(list->assets[i], i));
    start.dataFolder = host.dataFolder;
    start.phone = anna;
    host.onSubmitted = [&](RequestHandle*) {
        if (host.requests.size() == 4)
            phones.command("on " + anna + " unplug");
    };
    job.setSavePath(out.path());
    ASSERT_TRUE(job.start(start));
    ASSERT_TRUE(host.runUntil([&] { return !job.copying() && !host.reports.isEmpty(); }));

    const CopySummary& s = host.reports[0].summary;
    EXPECT_TRUE(s.terminated);
    EXPECT_LT(s.copied, kPhotos);
    EXPECT_TRUE(s.reportText.startsWith("Copy stopped, the iPhone was disconnected:"))
        << s.reportText.toStdString();
    // The connector serves Ben's phone now; whatever it does, nothing more arrives.
    ASSERT_TRUE(host.runUntil([&] { return host.session->servedPhone() == ben; }));
    pumpFor(500);
    const QStringList written = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(written.size(), s.copied);
    for (const QString& file : written) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(readFile(out.filePath(file)),
                  readFile(host.deviceFolder + "/DCIM/100APPLE/" + file));
    }
}
