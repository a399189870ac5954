// The copy job's rules with a stand-in window and connector: starting, both routes, the
// rendezvous, stopping, losing the device, and photos that fail.
#include "FakeHost.h"
#include "common/EventLoop.h"
#include "common/TestFiles.h"

#include "export/CopyJob.h"
#include "imports/ImportMemory.h"
#include "imports/PhotoAssets.h"
#include "platform/AtomicFileWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

class CopyJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(out.isValid());
        ASSERT_TRUE(data.isValid());
        host.choice = out.path();
        host.start.dataFolder = data.path() + "/";
        host.attach(job);
    }

    // Starts a job over grid indexes on one route.
    void startJob(const QList<int>& indexes, bool camera) {
        host.select(indexes);
        host.start.cameraRoute = camera;
        job.CopyOutPhotoClick();
    }

    QString outFile(const QString& name) const { return out.path() + "/" + name; }

    QTemporaryDir out;
    QTemporaryDir data;
    FakeHost host;
    CopyJob job{host, host};
    FakeConnector connector{job, host};
};

const QByteArray k55Picture(6160, '\x33');  // a 55 x 55 picture: 56 x 55 stored pixels

}  // namespace

TEST_F(CopyJobTest, PickerAndRefusalsBeforeAJobStarts) {
    struct Case {
        const char* what;
        bool cancel;
        bool connected;
        QList<int> selection;
        QString folder;  // "" = the test's folder
        QString message;
        bool saveChanges;
    };
    const Case cases[] = {
        {"cancel", true, true, {1}, "", "", false},
        {"no device", false, false, {1}, "", "iPhone connection lost", true},
        {"nothing selected",
         false,
         true,
         {},
         "",
         "You Had Not Select Any Photo to Copy, Please Click Photos to Select.",
         true},
        {"no file-system path",
         false,
         true,
         {1},
         "<empty>",
         "The chosen item is not a folder on this computer. Please choose another folder.",
         false},
        {"missing folder",
         false,
         true,
         {1},
         out.path() + "/gone",
         QString("The folder \"%1/gone\" does not exist. Please choose another folder.")
             .arg(out.path()),
         false},
        // A folder that takes no new file whoever asks, root included (a read-only folder's
        // permission bits do not stop root).
        {"folder no one can write",
         false,
         true,
         {1},
         "/proc",
         "Photos cannot be written into the folder \"/proc\". Please choose another folder.",
         false},
    };
    for (const Case& c : cases) {
        FakeHost h;
        h.save = "/previous";
        CopyJob j(h, h);
        h.attach(j);
        h.connected = c.connected;
        h.select(c.selection);
        h.choice = c.cancel ? std::nullopt
                            : std::optional<QString>(c.folder.isEmpty()      ? out.path()
                                                     : c.folder == "<empty>" ? QString()
                                                                             : c.folder);
        j.CopyOutPhotoClick();
        EXPECT_EQ(h.preselected, QStringList{"/previous"}) << c.what;
        EXPECT_EQ(h.messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message})
            << c.what;
        EXPECT_EQ(h.save, c.saveChanges ? out.path() : "/previous") << c.what;
        EXPECT_TRUE(h.requests.isEmpty()) << c.what;
        EXPECT_FALSE(j.copying()) << c.what;
        EXPECT_TRUE(h.controlChanges.isEmpty()) << c.what;
    }
}

TEST_F(CopyJobTest, CameraRouteCopiesPhotoByPhotoAndReports) {
    host.select({4, 7, 9});
    host.tiles[7].PathIniPhone = "DCIM/101APPLE/dcimIMG_0007.JPG";
    host.start.cameraRoute = true;
    job.CopyOutPhotoClick();

    ASSERT_TRUE(job.copying());
    EXPECT_EQ(host.controlChanges, (QList<CopyControls>{{"Stop", false, true}}));
    ASSERT_EQ(host.requests.size(), 1);
    EXPECT_EQ(int(host.requests[0].command), 6);
    EXPECT_EQ(host.requests[0].inputPath, "DCIM/100APPLE/IMG_4.JPG");
    EXPECT_EQ(host.requests[0].outputPath, outFile("100APPLEIMG_4.JPG"));
    EXPECT_EQ(host.statuses, QStringList{"Copying 1 of 3 files."});

    connector.serveCamera();
    ASSERT_EQ(host.requests.size(), 2);
    EXPECT_EQ(host.requests[1].outputPath, outFile("101APPLEIMG_0007.JPG"));
    connector.serveCamera();
    connector.serveCamera();

    EXPECT_FALSE(job.copying());
    EXPECT_EQ(host.requests.size(), 3);
    QStringList shown = host.statuses;
    shown.removeDuplicates();  // a progress total shows the caption again
    EXPECT_EQ(shown, (QStringList{"Copying 1 of 3 files.", "Copying 2 of 3 files.",
                                  "Copying 3 of 3 files.", "Copy Finished"}));
    EXPECT_EQ(host.maxes.constLast(), 0);  // the bar goes before the report
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].directory, out.path());
    EXPECT_EQ(host.reports[0].summary.copied, 3);
    EXPECT_EQ(host.reports[0].summary.failed, 0);
    EXPECT_TRUE(host.reports[0].summary.reportText.isEmpty());
    EXPECT_TRUE(host.logs.isEmpty());
    EXPECT_FALSE(job.ShowCopySizeProgress());
}

TEST_F(CopyJobTest, LibraryRouteAsksForTheChosenResolutionAndRendersEachPhoto) {
    struct Case {
        int resolution;
        int mode;
    };
    for (const Case& c : {Case{1, 987}, Case{2, 3}, Case{3, 2}, Case{4, 1}}) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        h.choice = folder.path();
        h.start.dataFolder = data.path() + "/";
        h.start.resolution = c.resolution;
        h.start.fileFormat = 1;
        h.locator = [](qint64 id, int) {
            PhotoLocation at;
            at.path = "/Photos/Thumbs/F3004_1.ithmb";
            at.offset = id * 8192;
            at.size = 6160;
            return LocateResult{at, {}};
        };
        h.select({11, 3});
        j.CopyOutPhotoClick();
        ASSERT_EQ(h.requests.size(), 1);
        EXPECT_EQ(h.locates.constFirst(), (std::pair<qint64, int>{111, c.mode}));
        EXPECT_EQ(int(h.requests[0].command), 5);
        EXPECT_EQ(h.requests[0].inputPath, "/Photos/Thumbs/F3004_1.ithmb<909312>6160");
        EXPECT_EQ(h.requests[0].outputPath, data.path() + "/Pdbb.ant");
        EXPECT_EQ(h.statuses, QStringList{"Copying 1 of 2 files"});

        conn.fetch(k55Picture);
        conn.reply();
        conn.workerEnds();
        ASSERT_EQ(h.requests.size(), 2);
        EXPECT_EQ(h.statuses.constLast(), "Copying 2 of 2 files");
        conn.workerEnds();
        conn.fetch(k55Picture);
        conn.reply();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"11.bmp", "3.bmp"}));
        EXPECT_EQ(QImage(folder.path() + "/3.bmp").size(), QSize(55, 55));
        EXPECT_EQ(h.statuses.constLast(), "Copy Finished");
        EXPECT_EQ(h.reports.size(), 1);
        EXPECT_TRUE(h.logs.isEmpty()) << h.logs.join("\n").toStdString();
    }
}

TEST_F(CopyJobTest, TheNextRequestLeavesOnlyWhenWorkerAndReplyHaveBothCome) {
    struct Case {
        bool replyFirst;
    };
    for (const Case& c : {Case{true}, Case{false}}) {
        FakeHost h;
        CopyJob j(h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        h.choice = out.path();
        h.start.cameraRoute = true;
        h.select({0, 1, 2});
        j.CopyOutPhotoClick();
        for (int photo = 0; photo < 2; ++photo) {
            conn.copyFile();
            if (c.replyFirst)
                conn.reply();
            else
                conn.workerEnds();
            EXPECT_EQ(j.threadAndMessageCounter(), 1);
            EXPECT_EQ(h.requests.size(), photo + 1) << "one event alone sends nothing";
            if (c.replyFirst)
                conn.workerEnds();
            else
                conn.reply();
            EXPECT_EQ(j.threadAndMessageCounter(), 0);
            EXPECT_EQ(h.requests.size(), photo + 2);
        }
        // A worker end counted twice, or a reply repeated, changes nothing.
        const auto id = h.requests.constLast().number;
        j.WorkerEnded(id);
        j.WorkerEnded(id);
        EXPECT_EQ(j.threadAndMessageCounter(), 1);
        conn.copyFile();
        conn.reply();
        conn.reply();
        EXPECT_FALSE(j.copying());
        EXPECT_EQ(h.reports.size(), 1);
    }
}

TEST_F(CopyJobTest, StopEndsTheJobAfterThePhotoInFlight) {
    host.start.fileFormat = 2;
    host.locator = [](qint64, int) {
        PhotoLocation at{"/Photos/Thumbs/F3004_1.ithmb", 0, 6160, 0, 0, false, {}};
        return LocateResult{at, {}};
    };
    startJob({0, 1, 2, 3}, false);
    connector.workerEnds();
    connector.fetch(k55Picture);
    connector.reply();  // photo 1 done, photo 2 leaves
    ASSERT_EQ(host.requests.size(), 2);

    host.stopAnswer = false;
    job.StopCopyPhotoClick();
    EXPECT_FALSE(job.forceterminate());
    host.stopAnswer = true;
    job.ButtonCopyClick();  // while copying the button asks for a stop
    EXPECT_EQ(host.stopQuestions, 2);
    EXPECT_TRUE(job.forceterminate());
    EXPECT_TRUE(job.copying()) << "the photo in flight is completed first";

    connector.workerEnds();
    connector.fetch(k55Picture);
    connector.reply();
    EXPECT_FALSE(job.copying());
    EXPECT_EQ(host.requests.size(), 2);
    EXPECT_EQ(host.statuses.constLast(), "Copy Terminated");
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.reports[0].summary.terminated);
    EXPECT_EQ(host.reports[0].summary.attempted, 2);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"0.jpg", "1.jpg"}));
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
}

TEST_F(CopyJobTest, StopWhileTheLastPhotoIsInFlightFinishes) {
    startJob({0, 1}, true);
    connector.serveCamera();
    job.StopCopyPhotoClick();
    connector.serveCamera();
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished");
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_FALSE(host.reports[0].summary.terminated);
}

TEST_F(CopyJobTest, StopBetweenTheReplyAndTheWorkersEndSendsNoFurtherRequest) {
    startJob({0, 1, 2}, true);
    connector.copyFile();
    connector.reply();
    job.StopCopyPhotoClick();
    connector.workerEnds();
    EXPECT_EQ(host.requests.size(), 1);
    EXPECT_EQ(host.statuses.constLast(), "Copy Terminated");
    EXPECT_EQ(host.reports.size(), 1);
}

TEST_F(CopyJobTest, StopIsOnlyAskedWhileAJobRunsWithTheDevice) {
    job.StopCopyPhotoClick();
    startJob({0, 1}, true);
    host.connected = false;
    job.StopCopyPhotoClick();
    EXPECT_EQ(host.stopQuestions, 0);
    EXPECT_FALSE(job.forceterminate());
}

TEST_F(CopyJobTest, OnePhotoFinishesOnItsReplyAndTheWorkersEndChangesNothing) {
    startJob({5}, true);
    connector.copyFile();
    connector.reply();
    EXPECT_FALSE(job.copying());
    EXPECT_EQ(host.reports.size(), 1);
    connector.workerEnds();
    EXPECT_EQ(job.threadAndMessageCounter(), 0);
    EXPECT_EQ(host.requests.size(), 1);
    EXPECT_EQ(host.reports.size(), 1);
}

TEST_F(CopyJobTest, ASecondJobAfterOneThatEndedEarlyRunsPhotoByPhoto) {
    // A job whose last worker was counted before its final reply.
    startJob({0}, true);
    connector.workerEnds();
    connector.copyFile();
    connector.reply();
    ASSERT_FALSE(job.copying());
    // A job stopped while its worker still runs.
    startJob({0, 1, 2}, true);
    job.StopCopyPhotoClick();
    connector.copyFile();
    connector.reply();
    ASSERT_FALSE(job.copying());
    const CopyRequest stale = host.requests.constLast();

    startJob({3, 4, 5}, true);
    ASSERT_TRUE(job.copying());
    EXPECT_EQ(job.threadAndMessageCounter(), 0);
    const qsizetype before = host.requests.size();
    job.WorkerEnded(stale.number);  // the stopped job's worker ends now
    connector.copyFile();
    connector.reply();
    EXPECT_EQ(host.requests.size(), before) << "the reply alone must not send the next photo";
    connector.workerEnds();
    EXPECT_EQ(host.requests.size(), before + 1);
}

TEST_F(CopyJobTest, SelectionChangesDuringAJobChangeNothingInIt) {
    startJob({2, 4, 6}, true);
    host.start.selection = {4};  // Invert / Clear / Select All during the job
    host.tiles[4].PathIniPhone = "DCIM/999APPLE/OTHER.JPG";
    connector.serveCamera();
    connector.serveCamera();
    connector.serveCamera();
    ASSERT_EQ(host.requests.size(), 3);
    EXPECT_EQ(host.requests[1].inputPath, "DCIM/100APPLE/IMG_4.JPG");
    EXPECT_EQ(host.requests[2].inputPath, "DCIM/100APPLE/IMG_6.JPG");
    EXPECT_TRUE(host.statuses.contains("Copying 3 of 3 files."));
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished");
}

TEST_F(CopyJobTest, ConnectionLostEndsTheJobWithoutAReport) {
    startJob({0, 1, 2}, true);
    connector.serveCamera();
    const int clears = host.clears;
    job.ConnectionLost();
    EXPECT_FALSE(job.copying());
    EXPECT_FALSE(job.ShowCopySizeProgress());
    EXPECT_EQ(host.clears, clears + 1);
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
    EXPECT_TRUE(host.reports.isEmpty());
    // Whatever the old connector still sends changes nothing.
    connector.copyFile();
    connector.reply();
    connector.workerEnds();
    EXPECT_TRUE(host.reports.isEmpty());
    EXPECT_EQ(host.requests.size(), 2);
    // Outside a job the progress is cleared all the same.
    job.ConnectionLost();
    EXPECT_EQ(host.clears, clears + 2);
}

TEST_F(CopyJobTest, ProgressDrivesTheBarOnlyDuringAJob) {
    job.ProgressTotal(100);
    job.ProgressPosition(50);
    EXPECT_TRUE(host.maxes.isEmpty());
    EXPECT_TRUE(host.positions.isEmpty());

    startJob({0, 1}, true);
    host.caption = "Copying 1 of 2 files.";
    job.ProgressTotal(5000);
    job.ProgressPosition(1200);
    EXPECT_EQ(host.maxes, QList<qint64>{5000});
    EXPECT_EQ(host.statuses.constLast(), "Copying 1 of 2 files.");  // the caption again
    EXPECT_EQ(host.statuses.size(), 2);
    EXPECT_EQ(host.positions, QList<qint64>{1200});
}

TEST_F(CopyJobTest, AReplyWhileTheDeviceIsNotConnectedIsIgnored) {
    startJob({0, 1}, true);
    connector.workerEnds();
    connector.copyFile();
    host.connected = false;
    connector.reply();
    EXPECT_EQ(host.requests.size(), 1);
    EXPECT_TRUE(job.copying());
    host.connected = true;
    connector.reply();
    EXPECT_EQ(host.requests.size(), 2);
}

TEST_F(CopyJobTest, ChoosingAFolderDuringAJobTakesTheRemainingPhotosAndStartsNoOtherJob) {
    startJob({0, 1}, true);
    QTemporaryDir other;
    host.choice = other.path();
    job.CopyOutPhotoClick();
    EXPECT_EQ(host.save, other.path());
    EXPECT_EQ(host.requests.size(), 1);
    connector.serveCamera();
    EXPECT_EQ(host.requests[1].outputPath, other.path() + "/100APPLEIMG_1.JPG");
    connector.serveCamera();
    EXPECT_EQ(host.reports.constLast().directory, other.path());
}

TEST_F(CopyJobTest, TheButtonAndBothMenusFollowTheJob) {
    EXPECT_EQ(job.controls(), (CopyControls{"Copy", true, false}));
    job.ButtonCopyClick();  // idle: the picker
    EXPECT_EQ(host.preselected.size(), 1);
    EXPECT_TRUE(job.copying() == false);  // nothing selected
    host.select({0});
    host.start.cameraRoute = true;
    job.ButtonCopyClick();
    EXPECT_TRUE(job.copying());
    EXPECT_EQ(job.controls(), (CopyControls{"Stop", false, true}));
}

TEST_F(CopyJobTest, PhotosThatFailAreCountedLoggedAndTheJobGoesOn) {
    host.start.fileFormat = 2;
    host.locator = [](qint64 id, int) {
        if (id == 101 || id == 104)
            return LocateResult{std::nullopt,
                                QString("image %1 is not in the Photo Database").arg(id)};
        PhotoLocation at{"/Photos/Thumbs/F3004_1.ithmb", 0, 6160, 0, 0, false, {}};
        return LocateResult{at, {}};
    };
    // Image 101 cannot be located, 102's fetch stops half-way, 103 is fine, 104 cannot be
    // located either and is the last: the job ends without another request.
    startJob({0, 1, 2, 3, 4}, false);
    ASSERT_EQ(host.requests.size(), 1);
    connector.fetch(k55Picture);
    connector.reply();
    connector.workerEnds();
    ASSERT_EQ(host.requests.size(), 2);  // photo 2 (image 101) was never requested
    EXPECT_EQ(host.statuses.constLast(), "Copying 3 of 5 files");
    connector.workerEnds();
    writeBytes(host.requests.constLast().outputPath, k55Picture);
    job.ProgressTotal(6160);
    job.ProgressPosition(3000);
    connector.reply();
    connector.workerEnds();
    connector.fetch(k55Picture);
    connector.reply();

    EXPECT_FALSE(job.copying());
    EXPECT_EQ(host.requests.size(), 3);
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished, 3 of 5 failed; see log");
    ASSERT_EQ(host.reports.size(), 1);
    const CopySummary& s = host.reports[0].summary;
    EXPECT_EQ(s.copied, 2);
    EXPECT_EQ(s.failed, 3);
    EXPECT_EQ(s.reportText, "3 of 5 photos could not be copied; see the log.");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"0.jpg", "3.jpg"}));
    ASSERT_EQ(host.logs.size(), 4);
    EXPECT_EQ(host.logs[0],
              "CopyOnePhoto:photo 2 of 5 (image 101, tile 1): image 101 is not in the Photo "
              "Database");
    EXPECT_EQ(host.logs[1],
              "GenerateOnePhoto:photo 3 of 5 (image 102, tile 2): the connector stopped after "
              "3000 of 6160 bytes");
    EXPECT_TRUE(host.logs[2].startsWith("CopyOnePhoto:photo 5 of 5 (image 104, tile 4)"));
    EXPECT_TRUE(
        host.logs[3].startsWith("CopyOutPhoto:3 of 5 photos could not be copied: photo 2 "
                                "(image 101, tile 1)"));
    EXPECT_TRUE(host.logs[3].contains("photo 3 (image 102, tile 2)"));
    EXPECT_TRUE(host.logs[3].contains("photo 5 (image 104, tile 4)"));
}

TEST_F(CopyJobTest, CameraPhotosThatDidNotArriveAreFailures) {
    struct Case {
        const char* what;
        qint64 total, position;
        bool fileArrives;
        QString reason;
    };
    const Case cases[] = {
        {"missing device file", -1, -1, false, "the connector reported no transfer"},
        {"cut short", 5000, 4096, true, "the connector stopped after 4096 of 5000 bytes"},
        {"not placed", 5000, 5000, false, "is not in the folder after the copy"},
        {"fine", 5000, 5000, true, ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        h.choice = folder.path();
        h.start.cameraRoute = true;
        h.select({1, 2});
        j.CopyOutPhotoClick();
        conn.workerEnds();
        if (c.fileArrives)
            writeBytes(h.requests[0].outputPath, "bytes");
        if (c.total >= 0)
            j.ProgressTotal(c.total);
        if (c.position >= 0)
            j.ProgressPosition(c.position);
        conn.reply();
        ASSERT_EQ(h.requests.size(), 2) << c.what << ": the job goes on";
        conn.serveCamera();
        ASSERT_EQ(h.reports.size(), 1) << c.what;
        EXPECT_EQ(h.reports[0].summary.failed, c.reason.isEmpty() ? 0 : 1) << c.what;
        if (!c.reason.isEmpty()) {
            ASSERT_FALSE(h.logs.isEmpty());
            EXPECT_TRUE(
                h.logs[0].startsWith("CopyOnePhoto:photo 1 of 2 (DCIM/100APPLE/IMG_1.JPG): "))
                << h.logs[0].toStdString();
            EXPECT_TRUE(h.logs[0].contains(c.reason)) << h.logs[0].toStdString();
        }
    }
}

TEST_F(CopyJobTest, ARequestTheConnectorNeverTookEndsTheJobAndAnUnansweringConnectorIsEnded) {
    // A connector that took the connection but never answered might still serve the request
    // later: nothing else may go out, and it is ended.
    startJob({0, 1}, true);
    connector.workerEnds(false);
    EXPECT_EQ(host.requests.size(), 1);
    EXPECT_EQ(host.notAnswering, 1);
    EXPECT_TRUE(host.logs[0].contains("the connector did not take the request"));
    EXPECT_FALSE(job.copying());
    EXPECT_EQ(host.statuses.constLast(), "Copy Terminated, 1 of 1 failed; see log");
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.reports[0].summary.terminated);
    // No connector at all: the same end, and nothing to end.
    host.connectorAlive = false;
    startJob({0, 1}, true);
    connector.workerEnds(false);
    EXPECT_EQ(host.notAnswering, 1);
    EXPECT_FALSE(job.copying());
}

TEST_F(CopyJobTest, ASelectionWhereNothingCanBeLocatedEndsAtOnceWithItsReport) {
    host.locator = [](qint64, int) { return LocateResult{std::nullopt, "no picture"}; };
    host.select({0, 5, 77});
    host.tiles[0] = {"", 100};
    job.CopyOutPhotoClick();
    EXPECT_FALSE(job.copying());
    EXPECT_TRUE(host.requests.isEmpty());
    EXPECT_EQ(host.statuses, QStringList{"Copy Finished, 3 of 3 failed; see log"});
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.logs[1].contains("(image 105, tile 5): no picture"));
    EXPECT_TRUE(host.logs[2].contains("(image 177, tile 77): no picture"));
}

TEST_F(CopyJobTest, AHostThatAnswersInsideTheSendIsServedInOrder) {
    // Both events of every photo arrive before sendRequest returns.
    host.start.cameraRoute = true;
    host.onSend = [&](const CopyRequest& r) {
        writeBytes(r.outputPath, "x");
        job.WorkerEnded(r.number);
        job.ProgressTotal(1);
        job.ProgressPosition(1);
        job.CopyCompletion();
    };
    host.select({0, 1, 2, 3});
    job.CopyOutPhotoClick();
    EXPECT_EQ(host.requests.size(), 4);
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished");
    EXPECT_EQ(host.reports.size(), 1);
}

TEST_F(CopyJobTest, HostileDevicePathsAreWrittenInsideTheChosenFolder) {
    const QStringList paths{"DCIM/../../../etc/cron.d/x",
                            "/absolute/DCIM/x.JPG",
                            "..",
                            "DCIM/",
                            "DCIM/100APPLE/..",
                            "../../.."};
    host.start.cameraRoute = true;
    for (int i = 0; i < paths.size(); ++i) {
        host.tiles.insert(i, {paths[i], 0});
        host.start.selection.append(i);
    }
    job.CopyOutPhotoClick();
    while (job.copying()) connector.serveCamera();
    ASSERT_EQ(host.requests.size(), paths.size());
    for (const CopyRequest& r : host.requests) {
        EXPECT_EQ(QFileInfo(r.outputPath).absolutePath(), out.path()) << r.outputPath.toStdString();
        EXPECT_NE(QFileInfo(r.outputPath).fileName(), "..");
        EXPECT_NE(QFileInfo(r.outputPath).fileName(), ".");
    }
    EXPECT_EQ(host.requests[0].inputPath, paths[0]) << "the device path itself is sent unchanged";
    EXPECT_EQ(host.reports.constLast().summary.copied, paths.size());
}

TEST_F(CopyJobTest, RepliesOfAnEarlierRequestAreNeverTakenForTheCurrentOne) {
    startJob({0, 1, 2}, true);
    const auto first = host.requests.constLast().number;
    connector.serveCamera();
    ASSERT_EQ(host.requests.size(), 2);
    const auto second = host.requests.constLast().number;
    ASSERT_NE(first, second);
    connector.workerEnds();
    // A late "2" and progress of the first request: photo 2 is still in flight.
    job.ProgressTotal(999, first);
    job.ProgressPosition(999, first);
    job.CopyCompletion(first);
    EXPECT_EQ(host.requests.size(), 2);
    EXPECT_TRUE(job.copying());
    // Its own reply, numbered, moves the job on.
    writeBytes(host.requests.constLast().outputPath, "bytes");
    job.ProgressTotal(5, second);
    job.ProgressPosition(5, second);
    job.CopyCompletion(second);
    EXPECT_EQ(host.requests.size(), 3);
    connector.serveCamera();
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].summary.copied, 3);
    EXPECT_EQ(host.reports[0].summary.failed, 0);
}

TEST_F(CopyJobTest, AConnectorThatEndsOrFallsSilentEndsTheJobWithThePhotoInFlightFailed) {
    struct Case {
        const char* what;
        std::function<void(CopyJob&, FakeHost&)> fault;
        const char* reason;
        int notAnswering;
    };
    const Case cases[] = {
        {"ended", [](CopyJob& j, FakeHost&) { j.ConnectorEnded(); }, "the connector has ended", 0},
        {"stop asked with no connector left",
         [](CopyJob& j, FakeHost& h) {
             h.connectorAlive = false;
             j.StopCopyPhotoClick();
         },
         "the connector has ended", 0},
        {"silent", [](CopyJob& j, FakeHost&) { pumpUntil([&j] { return !j.copying(); }, 10000); },
         "did not answer", 1},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        j.setReplySilenceLimit(std::chrono::milliseconds(150));
        h.choice = folder.path();
        h.start.cameraRoute = true;
        h.select({0, 1, 2, 3});
        j.CopyOutPhotoClick();
        conn.serveCamera();  // photo 1 copied, photo 2 in flight
        conn.workerEnds();
        c.fault(j, h);
        EXPECT_FALSE(j.copying()) << c.what;
        EXPECT_EQ(h.requests.size(), 2) << c.what;
        EXPECT_EQ(h.notAnswering, c.notAnswering) << c.what;
        ASSERT_EQ(h.reports.size(), 1) << c.what;
        const CopySummary& s = h.reports[0].summary;
        EXPECT_TRUE(s.terminated) << c.what;
        EXPECT_EQ(s.copied, 1) << c.what;
        EXPECT_EQ(s.failed, 1) << c.what;
        EXPECT_TRUE(s.reportText.startsWith(
            QString("Copy stopped: 1 of 4 photos copied to %1.").arg(folder.path())))
            << c.what << ": " << s.reportText.toStdString();
        EXPECT_TRUE(h.logs[0].contains(c.reason)) << c.what << ": " << h.logs[0].toStdString();
        // Whatever the old connector still sends changes nothing.
        conn.copyFile();
        conn.reply();
        EXPECT_EQ(h.reports.size(), 1) << c.what;
    }
}

TEST_F(CopyJobTest, AStoppedJobsReportSaysSoWithTheCountAndTheFolder) {
    startJob({0, 1, 2, 3}, true);
    connector.serveCamera();
    job.StopCopyPhotoClick();
    connector.serveCamera();
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].summary.reportText,
              QString("Copy stopped: 2 of 4 photos copied to %1.").arg(out.path()));
}

TEST_F(CopyJobTest, ClosingDuringAJobEndsItWithoutAReportAndLogsTheOutcome) {
    startJob({0, 1, 2}, true);
    connector.serveCamera();
    job.abandon();
    EXPECT_FALSE(job.copying());
    EXPECT_TRUE(host.reports.isEmpty());
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
    ASSERT_FALSE(host.logs.isEmpty());
    EXPECT_TRUE(
        host.logs.constLast().contains("closed during the copy after 2 of 3 photos; 1 "
                                       "were copied"))
        << host.logs.constLast().toStdString();
}

TEST_F(CopyJobTest, TheJobsEndRemovesWhatAnEndedProcessLeftHalfWrittenInTheFolder) {
    // A temporary of a process that no longer runs (pid 2^22 + 1 is beyond pid_max's default).
    const QString stale = out.path() + "/.IMG_1.JPG.4194305.0badf00d.part";
    const QString foreign = out.path() + "/.notes.part";
    writeBytes(stale, "half");
    writeBytes(foreign, "not ours");
    startJob({0}, true);
    connector.serveCamera();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

// Photos of a phone of today's Camera Roll.
PhotoItem modernPhoto(int index, const QString& path) {
    PhotoItem item;
    item.gridIndex = index;
    item.devicePath = path;
    item.kind = PhotoItem::Kind::CameraFile;
    item.renderable = !path.endsWith(".MOV");
    item.video = path.endsWith(".MOV");
    return item;
}

TEST_F(CopyJobTest, ALivePhotosVideoGoesBesideItAndAnICloudOnlyPhotoIsToldApart) {
    PhotoItem live = modernPhoto(0, "DCIM/100APPLE/IMG_0004.HEIC");
    live.companionPath = "DCIM/100APPLE/IMG_0004.MOV";
    PhotoItem cloud = modernPhoto(1, "DCIM/101APPLE/IMG_0007.HEIC");
    cloud.originalMissing = true;
    const PhotoItem plain = modernPhoto(2, "DCIM/101APPLE/IMG_0008.JPG");
    job.setSavePath(out.path());
    ASSERT_TRUE(job.start({{live, cloud, plain}, {1, 2, data.path() + "/"}}));

    ASSERT_EQ(host.requests.size(), 1);
    EXPECT_EQ(host.statuses.constLast(), "Copying 1 of 3 files.");
    connector.serveCamera();
    ASSERT_EQ(host.requests.size(), 2);
    EXPECT_EQ(host.requests[1].inputPath, "DCIM/100APPLE/IMG_0004.MOV");
    EXPECT_EQ(QFileInfo(host.requests[1].outputPath).fileName(), "100APPLEIMG_0004.MOV");
    EXPECT_EQ(host.statuses.constLast(), "Copying 1 of 3 files.") << "the video is part of photo 1";
    connector.serveCamera();
    // The iCloud-only photo is never asked for.
    ASSERT_EQ(host.requests.size(), 3);
    EXPECT_EQ(host.requests[2].inputPath, "DCIM/101APPLE/IMG_0008.JPG");
    connector.serveCamera();

    ASSERT_EQ(host.reports.size(), 1);
    const CopySummary& s = host.reports[0].summary;
    EXPECT_EQ(s.copied, 2);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(s.iCloudOnly, 1);
    EXPECT_EQ(s.statusText, "Copy Finished; 1 photo is only in iCloud");
    EXPECT_EQ(s.reportText, "1 photo is only in iCloud.");
    EXPECT_TRUE(host.logs.constLast().contains("DCIM/101APPLE/IMG_0007.HEIC"));
}

TEST_F(CopyJobTest, ALivePhotoWhoseVideoFailsCountsAsFailed) {
    PhotoItem live = modernPhoto(0, "DCIM/100APPLE/IMG_0004.HEIC");
    live.companionPath = "DCIM/100APPLE/IMG_0004.MOV";
    host.choice = out.path();
    job.setSavePath(out.path());
    ASSERT_TRUE(job.start({{live}, {1, 2, data.path() + "/"}}));
    connector.serveCamera();
    connector.workerEnds();
    job.ProgressTotal(100);
    job.ProgressPosition(40);  // cut short
    connector.reply();
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].summary.copied, 0);
    EXPECT_EQ(host.reports[0].summary.failed, 1);
    EXPECT_TRUE(host.logs[0].contains("its video: the connector stopped after 40 of 100 bytes"));
}

TEST_F(CopyJobTest, TodaysPhotosAreRenderedByTheConnectorAtTheChosenSizeOrAsJpeg) {
    struct Case {
        const char* what;
        QString path;
        bool renderable;
        int resolution, format;
        bool convert;
        int command;
        const char* name;
        protocol::RenderParameter render;
    };
    const Case cases[] = {
        {"full size: as it is",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         1,
         2,
         false,
         6,
         "100APPLEIMG_1.HEIC",
         {}},
        {"120*160 JPEG",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         2,
         2,
         false,
         7,
         "100APPLEIMG_1.jpg",
         {160, false, false}},
        {"76*76 BMP",
         "DCIM/100APPLE/IMG_2.PNG",
         true,
         3,
         1,
         false,
         7,
         "100APPLEIMG_2.bmp",
         {76, true, false}},
        {"55*55",
         "DCIM/100APPLE/IMG_3.JPG",
         true,
         4,
         2,
         false,
         7,
         "100APPLEIMG_3.jpg",
         {55, false, false}},
        {"HEIC as JPEG",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         1,
         2,
         true,
         7,
         "100APPLEIMG_1.jpg",
         {0, false, true}},
        {"a JPEG is not converted",
         "DCIM/100APPLE/IMG_3.JPG",
         true,
         1,
         2,
         true,
         6,
         "100APPLEIMG_3.JPG",
         {}},
        {"a video never", "DCIM/100APPLE/IMG_5.MOV", true, 2, 1, true, 6, "100APPLEIMG_5.MOV", {}},
        {"the oldest phones' files as they are",
         "DCIM/100APPLE/IMG_6.JPG",
         false,
         2,
         2,
         true,
         6,
         "100APPLEIMG_6.JPG",
         {}},
    };
    for (const Case& c : cases) {
        FakeHost h;
        CopyJob j(h, h);
        h.attach(j);
        j.setSavePath(out.path());
        PhotoItem item = modernPhoto(0, c.path);
        item.renderable = c.renderable;
        CopyOptions options{c.resolution, c.format, data.path() + "/"};
        options.convertHeicToJpeg = c.convert;
        ASSERT_TRUE(j.start({{item}, options})) << c.what;
        ASSERT_EQ(h.requests.size(), 1) << c.what;
        EXPECT_EQ(int(h.requests[0].command), c.command) << c.what;
        EXPECT_EQ(h.requests[0].inputPath, c.path) << c.what;
        EXPECT_EQ(QFileInfo(h.requests[0].outputPath).fileName(), c.name) << c.what;
        if (c.command == 7)
            EXPECT_EQ(protocol::decodeRenderParameter(h.requests[0].parameter), c.render) << c.what;
    }
}

TEST_F(CopyJobTest, WithTheImportsOptionsACopyCountsOnlyOnceTheConnectorsCheckSaysItIsWhole) {
    enum class Check { None, Placed, Found, Mismatch };
    const struct Case {
        const char* what;
        Check check;
        int copied, alreadyThere, failed;
        const char* reason;
    } cases[] = {
        {"placed and read back equal", Check::Placed, 1, 0, 0, ""},
        {"found already there", Check::Found, 0, 1, 0, ""},
        {"read back different", Check::Mismatch, 0, 0, 1, "read back from disk differs"},
        {"no check came", Check::None, 0, 0, 1, "the connector sent no check of the copy"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h);
        h.attach(j);
        ImportMemory memory(folder.filePath("imports.sqlite"));
        j.setMemory(&memory);
        j.setSavePath(folder.path());
        // A camera-folder photo of an older phone: today's name, known by path, size and time.
        PhotoItem photo;
        photo.gridIndex = 0;
        photo.devicePath = "DCIM/100APPLE/IMG_1.JPG";
        photo.capturedMs = 1783168205000;
        CopyStart start{{photo}, {1, 2, data.path() + "/"}, "device-1"};
        start.options.import = ImportOptions{};
        ASSERT_TRUE(j.start(start)) << c.what;
        ASSERT_EQ(h.requests.size(), 1);
        const CopyRequest request = h.requests[0];
        EXPECT_EQ(QFileInfo(request.outputPath).fileName(), "100APPLEIMG_1.JPG") << c.what;
        EXPECT_EQ(protocol::decodeCaptureTime(request.parameter), photo.capturedMs) << c.what;
        const QByteArray bytes("photo bytes");
        writeBytes(request.outputPath, bytes);
        j.WorkerEnded(request.number);
        j.ProgressTotal(bytes.size());
        j.ProgressPosition(bytes.size());
        if (c.check != Check::None) {
            ConnectorReply reply;
            reply.kind = ConnectorReply::Kind::CopyChecked;
            reply.check.outcome = c.check == Check::Placed  ? protocol::CopyOutcome::Placed
                                  : c.check == Check::Found ? protocol::CopyOutcome::Found
                                                            : protocol::CopyOutcome::Mismatch;
            reply.check.size = bytes.size();
            reply.check.digest = "digest";
            reply.check.path = request.outputPath;
            j.onReply(reply);
        }
        j.CopyCompletion();
        ASSERT_EQ(h.reports.size(), 1) << c.what;
        const ImportTotals& totals = h.reports[0].summary.totals;
        EXPECT_EQ(totals.copied, c.copied) << c.what;
        EXPECT_EQ(totals.alreadyThere, c.alreadyThere) << c.what;
        EXPECT_EQ(totals.failed, c.failed) << c.what;
        EXPECT_EQ(totals.bytes, c.copied * bytes.size()) << c.what;
        if (c.failed > 0)
            EXPECT_TRUE(h.logs.join("\n").contains(c.reason)) << h.logs.join("\n").toStdString();
        const QString key = assetkey::file(photo.devicePath, -1, 0);
        EXPECT_EQ(memory.isCopied("device-1", key), c.failed == 0) << c.what;
        EXPECT_EQ(memory.copies("device-1", key).size(), c.failed == 0 ? 1 : 0) << c.what;
    }
}

// A HEIC photo written as JPEG by the connector: its check names where the picture went (a taken
// name makes it "NAME (1).JPG"); that file is remembered and gets the capture time. A connector
// that sends no check for it is taken at its progress, the picture at the name asked for.
TEST_F(CopyJobTest, AJpegOfAHeicIsRememberedWhereTheConnectorsCheckSaysItWentWithItsCaptureTime) {
    const QDateTime taken(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);
    for (const bool checked : {true, false}) {
        SCOPED_TRACE(checked ? "with a check" : "without a check");
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h);
        h.attach(j);
        ImportMemory memory(folder.filePath("imports.sqlite"));
        j.setMemory(&memory);
        j.setSavePath(folder.path());
        PhotoItem photo = modernPhoto(0, "DCIM/100APPLE/IMG_0001.HEIC");
        photo.uuid = "0DE30000-0000-4000-8000-000000000001";
        photo.capturedMs = taken.toMSecsSinceEpoch();
        CopyStart start{{photo}, {1, 2, data.path() + "/"}, "device-1"};
        start.options.import = ImportOptions{};
        start.options.convertHeicToJpeg = true;
        ASSERT_TRUE(j.start(start));
        ASSERT_EQ(h.requests.size(), 1);
        const CopyRequest request = h.requests[0];
        ASSERT_EQ(int(request.command), 7);
        // With a check: another file has the name, and the connector placed the picture beside it.
        const QString placed = QFileInfo(request.outputPath).absolutePath() + "/" +
                               numberedFileName(QFileInfo(request.outputPath).fileName(), 1);
        const QByteArray picture("a JPEG picture");
        const QString written = checked ? placed : request.outputPath;
        if (checked)
            writeBytes(request.outputPath, "another picture");
        writeBytes(written, picture);
        j.WorkerEnded(request.number);
        j.ProgressTotal(picture.size());
        if (checked) {
            ConnectorReply reply;
            reply.kind = ConnectorReply::Kind::CopyChecked;
            reply.check = {protocol::CopyOutcome::Placed, picture.size(), "digest", placed};
            j.onReply(reply);
        }
        j.ProgressPosition(picture.size());
        j.CopyCompletion();
        ASSERT_EQ(h.reports.size(), 1);
        EXPECT_EQ(h.reports[0].summary.totals.copied, 1);
        const auto copies = memory.copies("device-1", importAssetOf(photo).memoryKey());
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(copies[0].outputPath, written);
        EXPECT_EQ(QFileInfo(written).lastModified(), taken);
        if (checked) {
            EXPECT_EQ(readFile(request.outputPath), "another picture");
        }
    }
}
