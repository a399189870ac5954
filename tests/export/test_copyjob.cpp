// The copy job's rules with a stand-in window and connector: starting, both routes, the order of
// the events of a request, stopping, losing the phone, photos that fail, what counts as copied.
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

// Most tests share this setup: one job wired to one FakeHost, which plays the window, the dialogs
// and the request gateway at once, plus a temporary output folder and a temporary data folder that
// vanish with the test.
class CopyJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test before the body runs, so no test writes into a folder
        // that could not be made.
        ASSERT_TRUE(out.isValid());
        ASSERT_TRUE(data.isValid());
        // The picker answers with the output folder, so a click gets past the folder choice and
        // every camera or library file lands in out.
        host.choice = out.path();
        // The data folder ends in a slash; the library test expects the fetch target as
        // data.path() + "/Pdbb.ant".
        host.start.dataFolder = data.path() + "/";
        // attach caps the engine at one request in flight, hands the job host.save as its save
        // path and records every signal, so each test drives the events of one photo at a time.
        host.attach(job);
    }

    // Starts a job over grid indexes on one route.
    void startJob(const QList<int>& indexes, bool camera) {
        // select creates default tiles only for indexes not yet in the map, so a tile a test
        // edited before or after keeps its edits.
        host.select(indexes);
        host.start.cameraRoute = camera;
        // The click asks the host for a folder and for the start; the job posts its start, so
        // settle runs it and the first request is in host.requests when startJob returns.
        job.CopyOutPhotoClick();
        FakeConnector::settle();
    }

    QString outFile(const QString& name) const { return out.path() + "/" + name; }

    // Members are built in the order declared: host before job (which takes it three times) and
    // job before connector (which takes both), so every reference is to an object already built.
    QTemporaryDir out;
    QTemporaryDir data;
    FakeHost host;
    CopyJob job{host, host, host};
    FakeConnector connector{job, host};
};

// Every library fetch in these tests delivers these bytes, so each rendered picture comes out 55 x
// 55.
const QByteArray k55Picture(6160, '\x33');  // a 55 x 55 picture: 56 x 55 stored pixels

// Photos of a phone of today's Camera Roll.
PhotoItem modernPhoto(int index, const QString& path) {
    // Videos are told by the ".MOV" ending and are never renderable; phoneNamed keeps the phone's
    // file name, so outputs look like "IMG_0004.HEIC" rather than the older "100APPLEIMG_6.JPG".
    PhotoItem item;
    item.gridIndex = index;
    item.devicePath = path;
    item.kind = PhotoItem::Kind::CameraFile;
    item.renderable = !path.endsWith(".MOV");
    item.video = path.endsWith(".MOV");
    item.phoneNamed = true;
    return item;
}

// Builds a start for job.start directly, without the picker or host.copyStart; the phone is
// "PHONE-1", FakeHost's default served phone, so no request is refused for a phone change.
CopyStart startOf(const PhotoItems& items, const QString& dataFolder,
                  OutputChoice choice = OutputChoice{}, const QString& deviceId = {}) {
    CopyStart start;
    start.items = items;
    start.choice = choice;
    start.dataFolder = dataFolder;
    start.deviceId = deviceId;
    start.phone = QStringLiteral("PHONE-1");
    return start;
}

}  // namespace

// Each case ends before any request: a canceled picker, no phone, nothing selected, or a folder
// the job refuses.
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
    // saveChanges is true only where the folder itself was fine (no phone, nothing selected): the
    // choice is kept even though the job does not start; a cancel or a refused folder leaves
    // "/previous".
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
        // A new host and job for each case, so messages, save path and control changes of one case
        // cannot leak into the next.
        FakeHost h;
        // Set before attach, which hands host.save to the job, so the picker is offered
        // "/previous".
        h.save = "/previous";
        CopyJob j(h, h, h);
        h.attach(j);
        h.connected = c.connected;
        h.select(c.selection);
        // "" picks the valid test folder, "<empty>" an empty path from the picker, anything else
        // is passed as written; cancel answers with nothing.
        h.choice = c.cancel ? std::nullopt
                            : std::optional<QString>(c.folder.isEmpty()      ? out.path()
                                                     : c.folder == "<empty>" ? QString()
                                                                             : c.folder);
        j.CopyOutPhotoClick();
        FakeConnector::settle();
        EXPECT_EQ(h.preselected, QStringList{"/previous"}) << c.what;
        EXPECT_EQ(h.messages, c.message.isEmpty() ? QStringList{} : QStringList{c.message})
            << c.what;
        EXPECT_EQ(h.save, c.saveChanges ? out.path() : "/previous") << c.what;
        // In no case does a request leave, the job run or the controls change.
        EXPECT_TRUE(h.requests.isEmpty()) << c.what;
        EXPECT_FALSE(j.copying()) << c.what;
        EXPECT_TRUE(h.controlChanges.isEmpty()) << c.what;
    }
}

TEST_F(CopyJobTest, CameraRouteCopiesPhotoByPhotoAndReports) {
    host.select({4, 7, 9});
    // A tile in another folder whose file name starts with "dcim": the output name expected below
    // drops that prefix and puts the folder name before the file name.
    host.tiles[7].PathIniPhone = "DCIM/101APPLE/dcimIMG_0007.JPG";
    host.start.cameraRoute = true;
    // Right after the click the job already counts as copying and the controls show Stop, though
    // the request only leaves once settle runs the posted start.
    job.CopyOutPhotoClick();
    ASSERT_TRUE(job.copying());
    EXPECT_EQ(host.controlChanges, (QList<CopyControls>{{"Stop", false, true}}));
    FakeConnector::settle();
    ASSERT_EQ(host.requests.size(), 1);
    // Command 6 is what the camera route sends for a file copied as it is; the library route sends
    // 5 and a connector render 7.
    EXPECT_EQ(int(host.requests[0].command), 6);
    EXPECT_EQ(host.requests[0].inputPath, "DCIM/100APPLE/IMG_4.JPG");
    // The output name joins the device folder's name to the file name: "DCIM/100APPLE/IMG_4.JPG"
    // becomes "100APPLEIMG_4.JPG" inside the chosen folder.
    EXPECT_EQ(host.requests[0].outputPath, outFile("100APPLEIMG_4.JPG"));
    // Every request names the phone the job started on.
    EXPECT_EQ(host.requests[0].phone, "PHONE-1");
    EXPECT_EQ(host.statuses, QStringList{"Copying 1 of 3 files."});

    // serveCamera ends the send, writes the file, sends progress and the check, replies and
    // settles; with both events in, the second request leaves.
    connector.serveCamera();
    ASSERT_EQ(host.requests.size(), 2);
    EXPECT_EQ(host.requests[1].outputPath, outFile("101APPLEIMG_0007.JPG"));
    connector.serveCamera();
    connector.serveCamera();

    EXPECT_FALSE(job.copying());
    EXPECT_EQ(host.requests.size(), 3);
    QStringList shown = host.statuses;
    // The status text is sent again as the job goes on, so repeats are dropped and only the order
    // of the distinct texts is checked.
    shown.removeDuplicates();
    EXPECT_EQ(shown, (QStringList{"Copying 1 of 3 files.", "Copying 2 of 3 files.",
                                  "Copying 3 of 3 files.", "Copy Finished"}));
    EXPECT_EQ(host.maxes.constLast(), 0);  // the bar goes before the report
    // Back to the idle controls the job shows before any start.
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].directory, out.path());
    EXPECT_EQ(host.reports[0].summary.copied, 3);
    EXPECT_EQ(host.reports[0].summary.failed, 0);
    // A run with no failure leaves no report text and no log entry.
    EXPECT_TRUE(host.reports[0].summary.reportText.isEmpty());
    EXPECT_TRUE(host.logs.isEmpty());
    EXPECT_FALSE(job.ShowCopySizeProgress());
}

TEST_F(CopyJobTest, LibraryRouteAsksForTheChosenResolutionAndRendersEachPhoto) {
    struct Case {
        int resolution;
        int mode;
    };
    // Each resolution setting is checked against the mode the locator must be asked with; the
    // pairs are taken as the job is expected to pass them.
    for (const Case& c : {Case{1, 987}, Case{2, 3}, Case{3, 2}, Case{4, 1}}) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        h.choice = folder.path();
        h.start.dataFolder = data.path() + "/";
        h.start.resolution = c.resolution;
        h.start.fileFormat = 1;
        // The offset grows with the image ID: for tile 11, image ID 100 + 11 = 111 and 111 * 8192
        // = 909312, the number expected in the request's input path.
        h.locator = [](qint64 id, int) {
            PhotoLocation at;
            at.path = "/Photos/Thumbs/F3004_1.ithmb";
            at.offset = id * 8192;
            at.size = 6160;
            return LocateResult{at, {}};
        };
        // Tile 11 is selected before tile 3, and the first request is for tile 11: requests follow
        // the selection's order.
        h.select({11, 3});
        j.CopyOutPhotoClick();
        FakeConnector::settle();
        ASSERT_EQ(h.requests.size(), 1);
        EXPECT_EQ(h.locates.constFirst(), (std::pair<qint64, int>{111, c.mode}));
        EXPECT_EQ(int(h.requests[0].command), 5);
        // The library request packs the location into its input path as path<offset>size.
        EXPECT_EQ(h.requests[0].inputPath, "/Photos/Thumbs/F3004_1.ithmb<909312>6160");
        // Every library fetch goes to the same file in the data folder, and the job renders the
        // output picture from what arrives there.
        EXPECT_EQ(h.requests[0].outputPath, data.path() + "/Pdbb.ant");
        // Unlike the camera route's status, the library route's status has no closing full stop.
        EXPECT_EQ(h.statuses, QStringList{"Copying 1 of 2 files"});

        // fetch writes Pdbb.ant and reports full progress; the reply then ends the photo's events
        // from the connector's side.
        conn.fetch(k55Picture);
        conn.reply();
        EXPECT_EQ(h.requests.size(), 1) << "the reply alone sends nothing";
        // The send's end completes the pair, so the second request leaves; for that photo the send
        // ends before the fetch.
        conn.workerEnds();
        ASSERT_EQ(h.requests.size(), 2);
        conn.workerEnds();
        conn.fetch(k55Picture);
        conn.reply();
        // The library pictures are written from posted work, so the loop runs until the job ends
        // instead of testing at once.
        ASSERT_TRUE(pumpUntil([&] { return !j.copying(); }));
        // Library outputs are named by grid index with the format's extension: format 1 gives
        // ".bmp".
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"11.bmp", "3.bmp"}));
        // The 56 x 55 stored pixels become a 55 x 55 picture.
        EXPECT_EQ(QImage(folder.path() + "/3.bmp").size(), QSize(55, 55));
        EXPECT_EQ(h.statuses.constLast(), "Copy Finished");
        EXPECT_EQ(h.reports.size(), 1);
        EXPECT_TRUE(h.logs.isEmpty()) << h.logs.join("\n").toStdString();
    }
}

// Both orders of a photo's two events are run: the reply before the send's end, and the send's end
// before the reply.
TEST_F(CopyJobTest, TheNextRequestLeavesOnlyWhenTheSendAndTheReplyHaveBothCome) {
    for (const bool replyFirst : {true, false}) {
        FakeHost h;
        CopyJob j(h, h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        h.choice = out.path();
        h.start.cameraRoute = true;
        h.select({0, 1, 2});
        j.CopyOutPhotoClick();
        FakeConnector::settle();
        // Two photos here; the third is served below with repeated events.
        for (int photo = 0; photo < 2; ++photo) {
            conn.copyFile();
            if (replyFirst)
                conn.reply();
            else
                conn.workerEnds();
            EXPECT_EQ(h.requests.size(), photo + 1) << "one event alone sends nothing";
            if (replyFirst)
                conn.workerEnds();
            else
                conn.reply();
            EXPECT_EQ(h.requests.size(), photo + 2);
        }
        // A send's end told twice, or a reply repeated, changes nothing.
        conn.workerEnds();
        conn.workerEnds();
        conn.copyFile();
        conn.reply();
        conn.reply();
        EXPECT_FALSE(j.copying());
        EXPECT_EQ(h.reports.size(), 1);
    }
}

TEST_F(CopyJobTest, TheNextRequestIsQueuedWhileThePhotoBeforeItIsServed) {
    // Two in flight: the connector always has the next photo when it ends one.
    job.engine().setMaxInFlight(2);
    startJob({0, 1, 2}, true);
    ASSERT_EQ(host.requests.size(), 2);
    // Serves one request through its own handle, so a request that is not the last one sent can be
    // answered; FakeConnector only answers the last.
    auto serve = [&](int request) {
        RequestHandle* h = host.handles[request];
        h->delivered(true);
        writeBytes(host.requests[request].outputPath, "photo bytes");
        ConnectorReply check;
        check.kind = ConnectorReply::Kind::CopyChecked;
        // The size 11 is the length of "photo bytes", the bytes written just above.
        check.check = {protocol::CopyOutcome::Placed, 11, "d", host.requests[request].outputPath};
        h->take(check);
        ConnectorReply done;
        done.kind = ConnectorReply::Kind::PhotoDone;
        h->take(done);
    };
    // With photo 1 done, the third request leaves and two are in flight again.
    serve(0);
    EXPECT_EQ(host.requests.size(), 3);
    serve(1);
    serve(2);
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].summary.copied, 3);
}

TEST_F(CopyJobTest, StopEndsTheJobAfterThePhotoInFlight) {
    host.start.fileFormat = 2;
    host.locator = [](qint64, int) {
        // Every image is found at offset 0 with 6160 bytes; file format 2 names the outputs
        // ".jpg".
        PhotoLocation at{"/Photos/Thumbs/F3004_1.ithmb", 0, 6160, 0, 0, false, {}};
        return LocateResult{at, {}};
    };
    startJob({0, 1, 2, 3}, false);
    // On the library route the send can end first; the fetch and the reply then complete photo 1
    // and photo 2's request leaves.
    connector.workerEnds();
    connector.fetch(k55Picture);
    connector.reply();  // photo 1 done, photo 2 leaves
    ASSERT_EQ(host.requests.size(), 2);

    // Answering No to the stop question leaves the job running and not set to terminate.
    host.stopAnswer = false;
    job.StopCopyPhotoClick();
    EXPECT_FALSE(job.forceterminate());
    host.stopAnswer = true;
    // The same button that starts a job asks for a stop while one runs; this time the answer is
    // Yes.
    job.ButtonCopyClick();  // while copying the button asks for a stop
    EXPECT_EQ(host.stopQuestions, 2);
    EXPECT_TRUE(job.forceterminate());
    EXPECT_TRUE(job.copying()) << "the photo in flight is completed first";

    // Photo 2 is served in full, and no third request follows.
    connector.workerEnds();
    connector.fetch(k55Picture);
    connector.reply();
    ASSERT_TRUE(pumpUntil([&] { return !job.copying(); }));
    EXPECT_EQ(host.requests.size(), 2);
    EXPECT_EQ(host.statuses.constLast(), "Copy Terminated");
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.reports[0].summary.terminated);
    // attempted counts the two photos requested, so the report reads 2 of 4.
    EXPECT_EQ(host.reports[0].summary.attempted, 2);
    EXPECT_EQ(host.reports[0].summary.reportText,
              QString("Copy stopped: 2 of 4 photos copied to %1.").arg(out.path()));
    // Only the two photos served are in the folder, named by grid index.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"0.jpg", "1.jpg"}));
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
}

// Two jobs on the same fixture job, one after the other.
TEST_F(CopyJobTest, StopWhileTheLastPhotoIsInFlightFinishesAndBetweenReplyAndSendAsksNoMore) {
    startJob({0, 1}, true);
    // Photo 1 is done and photo 2, the last, is in flight; the stop asked now has nothing left to
    // skip, so the job ends as finished, not terminated.
    connector.serveCamera();
    job.StopCopyPhotoClick();
    connector.serveCamera();
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished");
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_FALSE(host.reports[0].summary.terminated);

    // A second start on the same job object works after the first has ended; its report is the
    // second one.
    startJob({0, 1, 2}, true);
    const qsizetype before = host.requests.size();
    // Photo 1's file and reply are in but its send is still open; the stop comes here, and the
    // send's end then closes the job without sending photo 2.
    connector.copyFile();
    connector.reply();
    job.StopCopyPhotoClick();
    connector.workerEnds();
    EXPECT_EQ(host.requests.size(), before);
    EXPECT_EQ(host.statuses.constLast(), "Copy Terminated");
    EXPECT_EQ(host.reports.size(), 2);
}

TEST_F(CopyJobTest, StopIsOnlyAskedWhileAJobRunsWithTheDevice) {
    // With no job running, a stop click asks nothing.
    job.StopCopyPhotoClick();
    startJob({0, 1}, true);
    // With the phone gone during a job, the stop is not asked either.
    host.connected = false;
    job.StopCopyPhotoClick();
    EXPECT_EQ(host.stopQuestions, 0);
    EXPECT_FALSE(job.forceterminate());
}

// The job reads the selection and tile paths once, at its start.
TEST_F(CopyJobTest, SelectionChangesDuringAJobChangeNothingInIt) {
    startJob({2, 4, 6}, true);
    host.start.selection = {4};  // Invert / Clear / Select All during the job
    host.tiles[4].PathIniPhone = "DCIM/999APPLE/OTHER.JPG";
    connector.serveCamera();
    connector.serveCamera();
    connector.serveCamera();
    ASSERT_EQ(host.requests.size(), 3);
    // Tile 4's request keeps the path from the start, not the one set during the job.
    EXPECT_EQ(host.requests[1].inputPath, "DCIM/100APPLE/IMG_4.JPG");
    EXPECT_EQ(host.requests[2].inputPath, "DCIM/100APPLE/IMG_6.JPG");
    EXPECT_TRUE(host.statuses.contains("Copying 3 of 3 files."));
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished");
}

// The phone leaving ends the job at once: the photo in flight counts as not copied, nothing more
// is asked, and the report says what was copied and what was not.
TEST_F(CopyJobTest, ThePhoneLeavingEndsTheJobAtOnceWithItsSummary) {
    // Each case is one way of losing the phone: reason is the text the log must hold and report
    // the start of the report text.
    struct Case {
        const char* what;
        std::function<void(CopyJob&, FakeConnector&)> loss;
        const char* reason;
        const char* report;
    };
    const Case cases[] = {
        {"connection lost", [](CopyJob& j, FakeConnector&) { j.ConnectionLost(); },
         "the iPhone was disconnected", "Copy stopped, the iPhone was disconnected:"},
        {"the connector refuses a request for a phone no longer served",
         [](CopyJob&, FakeConnector& c) {
             // The refusal names another served phone; the job treats it as a disconnection, with
             // the same report start as a lost connection.
             c.workerEnds();
             c.refuse("the request is for the phone PHONE-1, and PHONE-2 is served");
         },
         "PHONE-2 is served", "Copy stopped, the iPhone was disconnected:"},
        {"the connector ended", [](CopyJob& j, FakeConnector&) { j.ConnectorEnded(); },
         "the connector has ended", "Copy stopped, the connection to the iPhone ended:"},
    };
    // A new host, job and folder for each case.
    for (const Case& c : cases) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        h.choice = folder.path();
        h.start.cameraRoute = true;
        h.select({0, 1, 2, 3});
        j.CopyOutPhotoClick();
        FakeConnector::settle();
        // Photo 1 is copied and its reply and send are in, so photo 2's request is in flight when
        // the loss comes.
        conn.serveCamera();  // photo 1 copied, photo 2 in flight
        c.loss(j, conn);
        EXPECT_FALSE(j.copying()) << c.what;
        // No request leaves after the loss.
        EXPECT_EQ(h.requests.size(), 2) << c.what;
        EXPECT_EQ(h.controlChanges.constLast(), (CopyControls{"Copy", true, false})) << c.what;
        ASSERT_EQ(h.reports.size(), 1) << c.what;
        const CopySummary& s = h.reports[0].summary;
        EXPECT_TRUE(s.terminated) << c.what;
        EXPECT_EQ(s.copied, 1) << c.what;
        EXPECT_EQ(h.statuses.constLast(), "Copy Terminated") << c.what;
        // The photo in flight counts among those not copied: 1 of 4 copied, 3 not.
        EXPECT_TRUE(s.reportText.contains(
            QString("1 of 4 photos copied to %1; 3 not copied.").arg(folder.path())))
            << c.what << ": " << s.reportText.toStdString();
        EXPECT_TRUE(s.reportText.startsWith(c.report))
            << c.what << ": " << s.reportText.toStdString();
        EXPECT_TRUE(h.logs.join("\n").contains(c.reason)) << c.what;
        // Whatever the old connector still sends changes nothing.
        conn.copyFile();
        conn.reply();
        conn.workerEnds();
        FakeConnector::settle();
        EXPECT_EQ(h.reports.size(), 1) << c.what;
        EXPECT_EQ(h.requests.size(), 2) << c.what;
    }
    // Outside a job the progress is cleared all the same.
    const int clears = host.clears;
    // The fixture's job is idle here; the loss still clears the progress.
    job.ConnectionLost();
    EXPECT_EQ(host.clears, clears + 1);
}

TEST_F(CopyJobTest, ChoosingAFolderDuringAJobKeepsItForTheNextAndStartsNoOtherJob) {
    startJob({0, 1}, true);
    QTemporaryDir other;
    host.choice = other.path();
    // A click during a job runs the picker and keeps the new folder, but starts nothing: still one
    // request.
    job.CopyOutPhotoClick();
    EXPECT_EQ(host.save, other.path());
    EXPECT_EQ(host.requests.size(), 1);
    connector.serveCamera();
    connector.serveCamera();
    EXPECT_EQ(host.reports.size(), 1);
    // The job keeps the new folder as its save path for the next start.
    EXPECT_EQ(job.savePath(), other.path());
}

TEST_F(CopyJobTest, TheButtonAndBothMenusFollowTheJob) {
    EXPECT_EQ(job.controls(), (CopyControls{"Copy", true, false}));
    // With nothing selected, the click opens the picker and then stops at the "nothing selected"
    // message.
    job.ButtonCopyClick();  // idle: the picker
    EXPECT_EQ(host.preselected.size(), 1);
    EXPECT_FALSE(job.copying());  // nothing selected
    host.select({0});
    host.start.cameraRoute = true;
    job.ButtonCopyClick();
    EXPECT_TRUE(job.copying());
    EXPECT_EQ(job.controls(), (CopyControls{"Stop", false, true}));
}

TEST_F(CopyJobTest, PhotosThatFailAreCountedLoggedAndTheJobGoesOn) {
    host.start.fileFormat = 2;
    // Image IDs are 100 + grid index, so tiles 1 and 4 cannot be located.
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
    // The first request is for image 100.
    ASSERT_EQ(host.requests.size(), 1);
    connector.fetch(k55Picture);
    connector.reply();
    connector.workerEnds();
    // Image 101 fails to be located at once and is logged, so the second request is for image 102.
    ASSERT_EQ(host.requests.size(), 2);  // photo 2 (image 101) was never requested
    connector.workerEnds();
    // The file is written whole, but the progress says only 3000 of 6160 bytes came; the photo
    // fails and no output file is made from it.
    writeBytes(host.requests.constLast().outputPath, k55Picture);
    connector.progress(6160, 3000);
    connector.reply();
    // The send's end after the reply completes photo 3 and the request for image 103 leaves.
    connector.workerEnds();
    connector.fetch(k55Picture);
    connector.reply();
    // After image 103, image 104 fails to be located and is last, so the job ends without a fourth
    // request.
    ASSERT_TRUE(pumpUntil([&] { return !job.copying(); }));

    EXPECT_EQ(host.requests.size(), 3);
    // Three failures: images 101, 102 and 104.
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished, 3 of 5 failed; see log");
    ASSERT_EQ(host.reports.size(), 1);
    const CopySummary& s = host.reports[0].summary;
    EXPECT_EQ(s.copied, 2);
    EXPECT_EQ(s.failed, 3);
    EXPECT_EQ(s.reportText, "3 of 5 photos could not be copied; see the log.");
    // Only images 100 and 103, tiles 0 and 3, are written.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), (QStringList{"0.jpg", "3.jpg"}));
    const QString logs = host.logs.join("\n");
    // Log entries name the step that failed: CopyOnePhoto for a photo that could not be located,
    // GenerateOnePhoto for a short delivery.
    EXPECT_TRUE(
        logs.contains("CopyOnePhoto:photo 2 of 5 (image 101, tile 1): image 101 is not in "
                      "the Photo Database"))
        << logs.toStdString();
    EXPECT_TRUE(logs.contains(
        "GenerateOnePhoto:photo 3 of 5 (image 102, tile 2): the connector delivered 3000 of 6160 "
        "bytes"));
    EXPECT_TRUE(logs.contains("CopyOnePhoto:photo 5 of 5 (image 104, tile 4)"));
    // The last log entry sums up the job and lists the failed photos, starting with photo 2.
    EXPECT_TRUE(host.logs.constLast().startsWith(
        "CopyOutPhoto:3 of 5 photos could not be copied: photo 2 (image 101, tile 1)"));
}

TEST_F(CopyJobTest, CameraPhotosWhoseCopyIsNotWholeAreFailures) {
    // None means no CopyChecked reply is sent at all.
    enum class Check { None, Placed, Found, Mismatch };
    const struct Case {
        const char* what;
        Check check;
        bool fileArrives;
        int copied, alreadyThere;
        // copied and alreadyThere are for the first photo only; the second photo is always served
        // normally, which adds one copied to the totals.
        const char* reason;
    } cases[] = {
        {"placed and read back equal", Check::Placed, true, 1, 0, ""},
        {"found already there", Check::Found, true, 0, 1, ""},
        {"read back different", Check::Mismatch, true, 0, 0, "read back from disk differs"},
        {"no check came", Check::None, true, 0, 0, "the connector sent no check of the copy"},
        {"not in the folder", Check::Placed, false, 0, 0, "is not in the folder after the copy"},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        ImportMemory memory(folder.filePath("imports.sqlite"));
        j.setMemory(&memory);
        h.choice = folder.path();
        h.start.cameraRoute = true;
        h.start.deviceId = "device-1";
        h.select({1, 2});
        j.CopyOutPhotoClick();
        FakeConnector::settle();
        // A copy of the first request, since the second one is appended to the list later.
        const protocol::Request request = h.requests[0];
        conn.workerEnds();
        const QByteArray bytes("photo bytes");
        if (c.fileArrives)
            writeBytes(request.outputPath, bytes);
        // Full progress in every case, so only the check and the file decide the outcome.
        conn.progress(bytes.size(), bytes.size());
        if (c.check != Check::None)
            conn.check(request.outputPath, bytes,
                       c.check == Check::Placed  ? protocol::CopyOutcome::Placed
                       : c.check == Check::Found ? protocol::CopyOutcome::Found
                                                 : protocol::CopyOutcome::Mismatch);
        conn.reply();
        // A failed first photo does not stop the job: the second request still leaves.
        ASSERT_EQ(h.requests.size(), 2) << c.what << ": the job goes on";
        conn.serveCamera();
        ASSERT_EQ(h.reports.size(), 1) << c.what;
        const ImportTotals& totals = h.reports[0].summary.totals;
        EXPECT_EQ(totals.copied, c.copied + 1) << c.what;
        EXPECT_EQ(totals.alreadyThere, c.alreadyThere) << c.what;
        // An empty reason marks the cases that do not fail.
        const bool failed = *c.reason != '\0';
        EXPECT_EQ(totals.failed, failed ? 1 : 0) << c.what;
        // Bytes count only photos placed: a photo found already there adds none, so "found already
        // there" expects 11, not 22.
        EXPECT_EQ(totals.bytes, (c.copied + 1) * bytes.size()) << c.what;
        if (failed) {
            EXPECT_TRUE(h.logs.join("\n").contains(c.reason)) << h.logs.join("\n").toStdString();
        }
        const QString key = assetkey::file(request.inputPath, -1, 0);
        // The memory records the first photo when it was placed or found, and not when it failed.
        EXPECT_EQ(memory.isCopied("device-1", key), !failed) << c.what;
    }
}

TEST_F(CopyJobTest, ARequestTheConnectorNeverTookEndsTheJob) {
    startJob({0, 1}, true);
    // delivered(false) means the send ended without the connector taking the request; the whole
    // job ends, not just the photo.
    connector.workerEnds(false);
    EXPECT_EQ(host.requests.size(), 1);
    EXPECT_TRUE(host.logs.join("\n").contains("the connector did not take the request"));
    EXPECT_FALSE(job.copying());
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_TRUE(host.reports[0].summary.terminated);
}

TEST_F(CopyJobTest, ASelectionWhereNothingCanBeLocatedEndsWithItsReport) {
    // Locating fails for every image.
    host.locator = [](qint64, int) { return LocateResult{std::nullopt, "no picture"}; };
    host.select({0, 5, 77});
    // Tile 0 loses its device path but keeps image ID 100; on the library route only the ID is
    // used.
    host.tiles[0] = {"", 100};
    job.CopyOutPhotoClick();
    // No request ever leaves; the job's posted start runs and ends inside the loop.
    ASSERT_TRUE(pumpUntil([&] { return !job.copying(); }));
    EXPECT_TRUE(host.requests.isEmpty());
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished, 3 of 3 failed; see log");
    ASSERT_EQ(host.reports.size(), 1);
    // Images 105 and 177 are 100 + tile index.
    EXPECT_TRUE(host.logs.join("\n").contains("(image 105, tile 5): no picture"));
    EXPECT_TRUE(host.logs.join("\n").contains("(image 177, tile 77): no picture"));
}

TEST_F(CopyJobTest, AGatewayThatAnswersAtOnceIsServedInOrder) {
    // Every event of every photo is under way as soon as submit returns.
    host.start.cameraRoute = true;
    // onSend runs inside submit after the handle was appended, so constLast() is this request's
    // handle.
    host.onSend = [&](const protocol::Request& r) {
        writeBytes(r.outputPath, "x");
        // Queued on handleOwner, the three events run only after submit has returned to the job,
        // all in one go.
        QMetaObject::invokeMethod(
            &host.handleOwner,
            [&, r, h = host.handles.constLast()] {
                h->delivered(true);
                ConnectorReply check;
                check.kind = ConnectorReply::Kind::CopyChecked;
                check.check = {protocol::CopyOutcome::Placed, 1, "d", r.outputPath};
                h->take(check);
                ConnectorReply done;
                done.kind = ConnectorReply::Kind::PhotoDone;
                h->take(done);
            },
            Qt::QueuedConnection);
    };
    host.select({0, 1, 2, 3});
    job.CopyOutPhotoClick();
    // Four rounds of submit and queued answers, with one request in flight each time; the loop
    // runs until the job ends.
    ASSERT_TRUE(pumpUntil([&] { return !job.copying(); }));
    EXPECT_EQ(host.requests.size(), 4);
    EXPECT_EQ(host.statuses.constLast(), "Copy Finished");
    EXPECT_EQ(host.reports.size(), 1);
}

TEST_F(CopyJobTest, HostileDevicePathsAreWrittenInsideTheChosenFolder) {
    // Paths that climb out of the folder, start at the root, are only "..", or end in a folder.
    const QStringList paths{"DCIM/../../../etc/cron.d/x",
                            "/absolute/DCIM/x.JPG",
                            "..",
                            "DCIM/",
                            "DCIM/100APPLE/..",
                            "../../.."};
    host.start.cameraRoute = true;
    // Tiles with image ID 0 are added and selected directly, without select.
    for (int i = 0; i < paths.size(); ++i) {
        host.tiles.insert(i, {paths[i], 0});
        host.start.selection.append(i);
    }
    job.CopyOutPhotoClick();
    FakeConnector::settle();
    while (job.copying()) connector.serveCamera();
    ASSERT_EQ(host.requests.size(), paths.size());
    for (const protocol::Request& r : host.requests) {
        // Every output file sits directly in the chosen folder, named neither "." nor "..".
        EXPECT_EQ(QFileInfo(r.outputPath).absolutePath(), out.path()) << r.outputPath.toStdString();
        EXPECT_NE(QFileInfo(r.outputPath).fileName(), "..");
        EXPECT_NE(QFileInfo(r.outputPath).fileName(), ".");
    }
    EXPECT_EQ(host.requests[0].inputPath, paths[0]) << "the device path itself is sent unchanged";
    // All six files count as copied.
    EXPECT_EQ(host.reports.constLast().summary.copied, paths.size());
}

TEST_F(CopyJobTest, ClosingDuringAJobEndsItWithoutAReportAndLogsTheOutcome) {
    startJob({0, 1, 2}, true);
    // Photo 1 is copied and photo 2 is in flight.
    connector.serveCamera();
    // abandon ends the job at once, with no report but with the controls back to idle.
    job.abandon();
    EXPECT_FALSE(job.copying());
    EXPECT_TRUE(host.reports.isEmpty());
    EXPECT_EQ(host.controlChanges.constLast(), (CopyControls{"Copy", true, false}));
    ASSERT_FALSE(host.logs.isEmpty());
    // The log counts photo 2 as started but not copied: 2 of 3 photos, 1 copied.
    EXPECT_TRUE(
        host.logs.constLast().contains("closed during the copy after 2 of 3 photos; 1 were copied"))
        << host.logs.constLast().toStdString();
}

TEST_F(CopyJobTest, TheJobsEndRemovesWhatAnEndedProcessLeftHalfWrittenInTheFolder) {
    // A temporary of a process that no longer runs (pid 2^22 + 1 is beyond pid_max's default).
    const QString stale = out.path() + "/.IMG_1.JPG.4194305.0badf00d.part";
    // A ".part" file whose name lacks the name-pid-token pattern of the stale one must be left
    // alone.
    const QString foreign = out.path() + "/.notes.part";
    writeBytes(stale, "half");
    writeBytes(foreign, "not ours");
    // A one-photo job; its end cleans the folder.
    startJob({0}, true);
    connector.serveCamera();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(foreign));
}

TEST_F(CopyJobTest, ALivePhotosVideoGoesBesideItAndAnICloudOnlyPhotoIsToldApart) {
    PhotoItem live = modernPhoto(0, "DCIM/100APPLE/IMG_0004.HEIC");
    live.companionPath = "DCIM/100APPLE/IMG_0004.MOV";
    PhotoItem cloud = modernPhoto(1, "DCIM/101APPLE/IMG_0007.HEIC");
    // originalMissing marks a photo whose original is only in iCloud; it is never requested.
    cloud.originalMissing = true;
    const PhotoItem plain = modernPhoto(2, "DCIM/101APPLE/IMG_0008.JPG");
    // job.start skips the picker, so the save path is set directly.
    job.setSavePath(out.path());
    // Another file has the photo's name: the photo takes "IMG_0004 (1).HEIC", its video follows.
    writeBytes(outFile("IMG_0004.HEIC"), "another photo");
    // job.start returns whether the job began; the three photos come from startOf, not from the
    // host's grid.
    ASSERT_TRUE(job.start(startOf({live, cloud, plain}, data.path() + "/")));
    FakeConnector::settle();

    ASSERT_EQ(host.requests.size(), 1);
    EXPECT_EQ(host.statuses.constLast(), "Copying 1 of 3 files.");
    // Photo 1 is served by hand at the numbered name the connector would pick, and its check names
    // that file.
    connector.workerEnds();
    writeBytes(outFile("IMG_0004 (1).HEIC"), "photo");
    connector.progress(5, 5);
    connector.check(outFile("IMG_0004 (1).HEIC"), "photo");
    connector.reply();
    // The video's request follows the photo's and takes the same numbered name, "IMG_0004 (1)".
    ASSERT_EQ(host.requests.size(), 2);
    EXPECT_EQ(host.requests[1].inputPath, "DCIM/100APPLE/IMG_0004.MOV");
    EXPECT_EQ(host.requests[1].outputPath, outFile("IMG_0004 (1).MOV"));
    // The video is served with the default 11 bytes.
    connector.serveCamera();
    // The iCloud-only photo is never asked for.
    ASSERT_EQ(host.requests.size(), 3);
    EXPECT_EQ(host.requests[2].inputPath, "DCIM/101APPLE/IMG_0008.JPG");
    connector.serveCamera();

    ASSERT_EQ(host.reports.size(), 1);
    const CopySummary& s = host.reports[0].summary;
    // The Live Photo with its video counts as one copied, plus the plain photo; the iCloud-only
    // photo is not a failure.
    EXPECT_EQ(s.copied, 2);
    EXPECT_EQ(s.failed, 0);
    EXPECT_EQ(s.iCloudOnly, 1);
    EXPECT_EQ(s.statusText, "Copy Finished; 1 photo is only in iCloud");
    // Said once in the report: its totals count them.
    EXPECT_EQ(s.reportText, "");
    EXPECT_EQ(s.totalsText.count("iCloud"), 1) << s.totalsText.toStdString();
    // Every byte written counts, the video's too.
    EXPECT_EQ(s.totals.bytes, 5 + 11 + 11);
    EXPECT_TRUE(host.logs.join("\n").contains("DCIM/101APPLE/IMG_0007.HEIC"));
}

TEST_F(CopyJobTest, ALivePhotoWhoseVideoFailsCountsAsFailed) {
    PhotoItem live = modernPhoto(0, "DCIM/100APPLE/IMG_0004.HEIC");
    live.companionPath = "DCIM/100APPLE/IMG_0004.MOV";
    job.setSavePath(out.path());
    ASSERT_TRUE(job.start(startOf({live}, data.path() + "/")));
    FakeConnector::settle();
    // The photo is served; the video's request is now in flight.
    connector.serveCamera();
    connector.workerEnds();
    // Only 40 of 100 bytes and no check: the video fails, and with it the whole Live Photo.
    connector.progress(100, 40);  // cut short: no check comes
    connector.reply();
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].summary.copied, 0);
    EXPECT_EQ(host.reports[0].summary.failed, 1);
    EXPECT_TRUE(host.logs.join("\n").contains("its video: the connector sent no check"));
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
        bool asIs;  // the choice does not apply: copied as it is, and the report says so
    };
    // Each case gives the resolution and format settings, the convert flag, the expected command
    // (6 as it is, 7 rendered), the output name and the render parameter the request must carry.
    const Case cases[] = {
        {"full size: as it is",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         1,
         2,
         false,
         6,
         "IMG_1.HEIC",
         {},
         false},
        {"120*160 JPEG",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         2,
         2,
         false,
         7,
         "IMG_1.jpg",
         {160, OutputFormat::Jpeg, false, false},
         false},
        {"76*76 BMP",
         "DCIM/100APPLE/IMG_2.PNG",
         true,
         3,
         1,
         false,
         7,
         "IMG_2.bmp",
         {76, OutputFormat::Bmp, false, false},
         false},
        {"55*55",
         "DCIM/100APPLE/IMG_3.JPG",
         true,
         4,
         2,
         false,
         7,
         "IMG_3.jpg",
         {55, OutputFormat::Jpeg, false, false},
         false},
        {"full size BMP",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         1,
         1,
         false,
         7,
         "IMG_1.bmp",
         {0, OutputFormat::Bmp, false, false},
         false},
        {"HEIC as JPEG",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         1,
         2,
         true,
         7,
         "IMG_1.JPG",
         {0, OutputFormat::HeicAsJpeg, true, false},
         false},
        {"HEIC as JPEG with its location",
         "DCIM/100APPLE/IMG_1.HEIC",
         true,
         1,
         2,
         true,
         7,
         "IMG_1.JPG",
         {0, OutputFormat::HeicAsJpeg, true, true},
         false},
        {"a JPEG is not converted",
         "DCIM/100APPLE/IMG_3.JPG",
         true,
         1,
         2,
         true,
         6,
         "IMG_3.JPG",
         {},
         false},
        {"a video never", "DCIM/100APPLE/IMG_5.MOV", true, 2, 1, true, 6, "IMG_5.MOV", {}, true},
        {"the oldest phones' files as they are",
         "DCIM/100APPLE/IMG_6.JPG",
         false,
         2,
         2,
         true,
         6,
         "100APPLEIMG_6.JPG",
         {},
         true},
    };
    for (const Case& c : cases) {
        FakeHost h;
        CopyJob j(h, h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        QTemporaryDir folder;
        j.setSavePath(folder.path());
        PhotoItem item = modernPhoto(0, c.path);
        // renderable false marks the oldest phones; phoneNamed follows it, so their names get the
        // folder prefix.
        item.renderable = c.renderable;
        item.phoneNamed = c.renderable;
        CopyStart start = startOf({item}, data.path() + "/",
                                  OutputChoice::fromSettings(c.resolution, c.format, c.convert));
        // keepLocation comes from the expected parameter, so the request must carry what the
        // options said.
        start.options.keepLocation = c.render.keepLocation;
        ASSERT_TRUE(j.start(start)) << c.what;
        FakeConnector::settle();
        ASSERT_EQ(h.requests.size(), 1) << c.what;
        EXPECT_EQ(int(h.requests[0].command), c.command) << c.what;
        EXPECT_EQ(h.requests[0].inputPath, c.path) << c.what;
        EXPECT_EQ(QFileInfo(h.requests[0].outputPath).fileName(), c.name) << c.what;
        // Only rendered requests carry a parameter to decode and compare.
        if (c.command == 7) {
            EXPECT_EQ(protocol::decodeRenderParameter(h.requests[0].parameter), c.render) << c.what;
        }
        conn.serveCamera();
        ASSERT_EQ(h.reports.size(), 1) << c.what;
        // The "as it is" note appears only where the chosen size or format cannot apply: a video,
        // or a file of the oldest phones.
        EXPECT_EQ(h.reports[0].summary.reportText.contains("copied as it is on the iPhone"), c.asIs)
            << c.what << ": " << h.reports[0].summary.reportText.toStdString();
    }
}

// Only the photo itself counts as imported: a reduced size or a BMP is an export, and Select New
// or --new-only still take the photo afterwards.
TEST_F(CopyJobTest, OnlyAFullSizeCopyIsRememberedAsCopied) {
    const struct Case {
        const char* what;
        int resolution, format;
        bool convert;
        bool remembered;
    } cases[] = {{"as on the phone", 1, 2, false, true},
                 {"HEIC as JPEG", 1, 2, true, true},
                 {"55*55", 4, 2, false, false},
                 {"120*160", 2, 2, false, false},
                 {"full size as BMP", 1, 1, false, false}};
    for (const Case& c : cases) {
        QTemporaryDir folder;
        FakeHost h;
        CopyJob j(h, h, h);
        h.attach(j);
        FakeConnector conn{j, h};
        ImportMemory memory(folder.filePath("imports.sqlite"));
        j.setMemory(&memory);
        j.setSavePath(folder.path());
        PhotoItem photo = modernPhoto(0, "DCIM/100APPLE/IMG_0001.HEIC");
        photo.uuid = "0DE30000-0000-4000-8000-000000000001";
        ASSERT_TRUE(j.start(startOf({photo}, data.path() + "/",
                                    OutputChoice::fromSettings(c.resolution, c.format, c.convert),
                                    "device-1")));
        FakeConnector::settle();
        conn.serveCamera();
        ASSERT_EQ(h.reports.size(), 1) << c.what;
        EXPECT_EQ(h.reports[0].summary.copied, 1) << c.what;
        // The key is the one importAssetOf gives the photo, as the memory is asked for it
        // elsewhere.
        EXPECT_EQ(memory.isCopied("device-1", importAssetOf(photo).memoryKey()), c.remembered)
            << c.what;
        // fresh lists the indexes not yet copied: empty when the copy was remembered, one entry
        // otherwise.
        EXPECT_EQ(CopiedPhotos(memory.copiedKeys("device-1")).fresh({photo}).size(),
                  c.remembered ? 0 : 1)
            << c.what;
    }
}

// A Live Photo counts as copied with both its parts only: one whose video was deleted is new again,
// and copying it again brings the video back beside the photo already there.
TEST_F(CopyJobTest, ALivePhotoWhoseVideoWasDeletedIsNewAgainAndGetsItBack) {
    ImportMemory memory(out.filePath("imports.sqlite"));
    job.setMemory(&memory);
    job.setSavePath(out.path());
    PhotoItem live = modernPhoto(0, "DCIM/100APPLE/IMG_0004.HEIC");
    live.companionPath = "DCIM/100APPLE/IMG_0004.MOV";
    live.uuid = "11110000-0000-4000-8000-000000000004";
    ASSERT_TRUE(job.start(startOf({live}, data.path() + "/", {}, "device-1")));
    FakeConnector::settle();
    // Two serves, the photo then its video, with bytes "photo" and "video".
    connector.serveCamera("photo");
    connector.serveCamera("video");
    EXPECT_TRUE(CopiedPhotos(memory.copiedKeys("device-1")).isCopied(live));

    QFile::remove(outFile("IMG_0004.MOV"));
    // With the video deleted, the Live Photo is fresh again.
    EXPECT_EQ(CopiedPhotos(memory.copiedKeys("device-1")).fresh({live}), QList<int>{0});
    ASSERT_TRUE(job.start(startOf({live}, data.path() + "/", {}, "device-1")));
    FakeConnector::settle();
    // The photo's file is already there, so the connector finds it rather than writing it.
    connector.serveCamera("photo");  // found there
    connector.serveCamera("video");
    ASSERT_EQ(host.reports.size(), 2);
    EXPECT_EQ(host.reports[1].summary.totals.copied, 1);
    // The video is back beside the photo with the bytes just served.
    EXPECT_EQ(readFile(outFile("IMG_0004.MOV")), "video");
    EXPECT_TRUE(CopiedPhotos(memory.copiedKeys("device-1")).isCopied(live));
}

// A HEIC photo written as JPEG by the connector: its check names where the picture went (a taken
// name makes it "NAME (1).JPG"), and that file is remembered. The capture time travels with the
// request, for the connector to give the picture.
TEST_F(CopyJobTest, AJpegOfAHeicIsRememberedWhereTheConnectorsCheckSaysItWent) {
    ImportMemory memory(out.filePath("imports.sqlite"));
    job.setMemory(&memory);
    job.setSavePath(out.path());
    PhotoItem photo = modernPhoto(0, "DCIM/100APPLE/IMG_0001.HEIC");
    photo.uuid = "0DE30000-0000-4000-8000-000000000001";
    // The capture time is set so the request can be checked to carry it.
    photo.capturedMs = QDateTime(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC).toMSecsSinceEpoch();
    // Settings 1, 2 and true ask for full size with HEIC as JPEG, so the connector renders it:
    // command 7.
    ASSERT_TRUE(job.start(
        startOf({photo}, data.path() + "/", OutputChoice::fromSettings(1, 2, true), "device-1")));
    FakeConnector::settle();
    ASSERT_EQ(host.requests.size(), 1);
    const protocol::Request request = host.requests[0];
    ASSERT_EQ(int(request.command), 7);
    EXPECT_EQ(request.capturedMs, photo.capturedMs);
    // The numbered name: for "IMG_0001.JPG" this is "IMG_0001 (1).JPG", in the output folder.
    const QString placed = outFile(numberedFileName(QFileInfo(request.outputPath).fileName(), 1));
    // The requested name already holds another picture, so only the check tells where this one
    // went.
    writeBytes(request.outputPath, "another picture");
    writeBytes(placed, "a JPEG picture");
    connector.workerEnds();
    connector.progress(14, 14);
    connector.check(placed, "a JPEG picture");
    connector.reply();
    ASSERT_EQ(host.reports.size(), 1);
    EXPECT_EQ(host.reports[0].summary.totals.copied, 1);
    const auto copies = memory.copies("device-1", importAssetOf(photo).memoryKey());
    ASSERT_EQ(copies.size(), 1);
    // The memory records the path from the check, not the one requested.
    EXPECT_EQ(copies[0].outputPath, placed);
}
