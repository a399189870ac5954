/*
 * Tests Fetcher serving one copy request at a time from a device folder through
 * FolderDeviceSource. Each request is built by request() and served into a RecordingReplies. The
 * tests check the reply lines (a "total", progress "at" lines, then a final "2"), plus the copy
 * checks, the files written, their modes and times, and how many lines the log gained. The folder
 * out stands for the connector's own data folder and user for a folder the user chose; the tests
 * show copies into user never replace an existing file.
 */
#include "DeviceFixture.h"
#include "RecordingReplies.h"
#include "connector/Fetcher.h"
#include "connector/FolderDeviceSource.h"
#include "platform/ContentDigest.h"

#include <QDateTime>
#include <QTimeZone>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

using C = ConnectorRequest::Command;

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(out);
        QDir().mkpath(user);
        // The sizes matter below: the thumbnail file is 300000 bytes and the JPG is 2 << 20 =
        // 2097152 bytes. secret.txt lies next to the device folder, where a "../" device path
        // would reach it if it escaped the root.
        writeFile(root + "/Photos/Thumbs/F3008_1.ithmb", patternBytes(300000, 1));
        writeFile(root + "/DCIM/100APPLE/IMG_0001.JPG", patternBytes(2 << 20, 2));
        writeFile(root + "/DCIM/100APPLE/IMG_0002.MOV", patternBytes(10, 3));
        writeFile(tmp.path() + "/secret.txt", "outside");
    }

    // Offset 0 and count -1 are left as they are by CopyFile requests; CopyRange requests set
    // both.
    ConnectorRequest request(C command, QString device, QString local, std::int64_t offset = 0,
                             std::int64_t count = -1) {
        ConnectorRequest r;
        r.command = command;
        r.devicePath = device;
        r.outputPath = local;
        r.offset = offset;
        r.count = count;
        return r;
    }
    // A fresh Fetcher and RecordingReplies per call, so only this request's reply lines are
    // returned.
    QStringList serve(const ConnectorRequest& r) {
        RecordingReplies replies;
        Fetcher(source, replies, log, stopping).serve(r);
        return replies.replies;
    }
    // All replies, the copy checks among them, with a hook between placing and reading back.
    RecordingReplies serveRecorded(const ConnectorRequest& r, Fetcher::AfterPlacing hook = {}) {
        RecordingReplies replies;
        Fetcher(source, replies, log, stopping, std::move(hook)).serve(r);
        return replies;
    }
    // Counts newline characters, so each logged failure shows as one more line.
    int logLines() { return readFile(log.path()).count('\n'); }

    QTemporaryDir tmp;
    QString root = tmp.path() + "/device";
    QString out = tmp.path() + "/data/";   // the connector's data folder
    QString user = tmp.path() + "/user/";  // a folder the user chose
    FolderDeviceSource source{root};
    ConnectorLog log{out + "orvellpx.log"};
    std::atomic_bool stopping{false};
};

TEST_F(FetchTest, RangeAndWholeFileAreExactWithProgressEndingAtTheTotal) {
    ConnectorRequest range =
        request(C::CopyRange, "/Photos/Thumbs/F3008_1.ithmb", out + "Pdbb.ant", 12345, 76800);
    // 76800 bytes from offset 12345: the total and the final position both equal the count, not
    // the file's size.
    EXPECT_EQ(serve(range), QStringList({"total 76800", "at 76800", "2"}));
    EXPECT_EQ(readFile(out + "Pdbb.ant"), patternBytes(300000, 1).mid(12345, 76800));
    EXPECT_EQ(modeOf(out + "Pdbb.ant"), 0600u);  // a private copy, whatever the umask

    // The Camera Roll names the photo without its extension.
    const QStringList replies =
        serve(request(C::CopyFile, "DCIM/100APPLE/IMG_0001", user + "a.JPG"));
    // "IMG_0001" has no extension yet is found as the JPG. The progress lines in between may vary,
    // so only the first line and the last two are checked.
    EXPECT_EQ(replies.first(), "total 2097152");
    EXPECT_EQ(replies.mid(replies.size() - 2), QStringList({"at 2097152", "2"}));
    EXPECT_EQ(readFile(user + "a.JPG"), patternBytes(2 << 20, 2));

    // Offset 300000 with count 0 is exactly the file's end: an empty range still succeeds and
    // leaves an empty file.
    const QStringList empty =
        serve(request(C::CopyRange, "Photos/Thumbs/F3008_1.ithmb", out + "e", 300000, 0));
    EXPECT_EQ(empty, QStringList({"total 0", "at 0", "2"}));
    EXPECT_TRUE(QFileInfo(out + "e").isFile());
    EXPECT_EQ(logLines(), 0);
    EXPECT_EQ(folderEntries(out), QStringList({"Pdbb.ant", "e"}));  // no temporary leftovers
    EXPECT_EQ(folderEntries(user), QStringList({"a.JPG"}));
}

TEST_F(FetchTest, CopiesIntoTheUsersFolderNeverReplaceAFile) {
    const QByteArray photo = patternBytes(2 << 20, 2);
    const auto copy = [&] {
        return serve(request(C::CopyFile, "DCIM/100APPLE/IMG_0001.JPG", user + "IMG_0001.JPG"));
    };
    const QStringList done = {"total 2097152", "at 2097152", "2"};
    // The existing file keeps its bytes and the copy takes "IMG_0001 (1).JPG". The second
    // identical request gets the same replies and writes no third file.
    writeFile(user + "IMG_0001.JPG", "an earlier photo of the same name");

    EXPECT_EQ(copy(), done);
    EXPECT_EQ(readFile(user + "IMG_0001.JPG"), "an earlier photo of the same name");
    EXPECT_EQ(readFile(user + "IMG_0001 (1).JPG"), photo);
    // The same photo again: already copied, nothing new written.
    EXPECT_EQ(copy(), done);
    EXPECT_EQ(folderEntries(user), QStringList({"IMG_0001 (1).JPG", "IMG_0001.JPG"}));
    EXPECT_EQ(logLines(), 0);
}

TEST_F(FetchTest, FailuresNeverReportTheTotalKeepTheUsersFileAndDropTheOldPicture) {
    ConnectorRequest malformed = request(C::CopyFile, "x", user + "f");
    malformed.error = "malformed";
    // Among these, 299990 + 11 runs one byte past the 300000-byte file, and 300001 starts past its
    // end. The CopyRange of "IMG_0001" fails because ranges get no extension guess.
    const ConnectorRequest failures[] = {
        request(C::CopyFile, "DCIM/100APPLE/IMG_0009", user + "f"),
        request(C::CopyFile, "DCIM/100APPLE/IMG_0002", user + "f"),  // only a .MOV exists
        request(C::CopyFile, "../secret.txt", user + "f"),
        request(C::CopyFile, "/../../secret.txt", user + "f"),
        request(C::CopyFile, "DCIM/100APPLE/IMG_0001.JPG", user + "missing-folder/f"),
        malformed,
        request(C::CopyRange, "DCIM/100APPLE/IMG_0001", out + "Pdbb.ant", 0, 10),  // no guess
        request(C::CopyRange, "Photos/Thumbs/F3008_1.ithmb", out + "Pdbb.ant", 299990, 11),
        request(C::CopyRange, "Photos/Thumbs/F3008_1.ithmb", out + "Pdbb.ant", 300001, 0),
        request(C::CopyRange, "../secret.txt", out + "Pdbb.ant", 0, 1),
    };
    int expectedLines = 0;
    for (const ConnectorRequest& r : failures) {
        SCOPED_TRACE(r.devicePath.toStdString());
        const bool range = r.command == C::CopyRange;
        const bool folderExists = !r.outputPath.contains("missing-folder");
        // Every failure must end with "2", report no "at" line and add exactly one log line.
        if (folderExists)
            writeFile(r.outputPath, range ? "previous picture" : "user's own file");
        const QStringList replies = serve(r);
        EXPECT_EQ(replies.last(), "2");
        for (const QString& reply : replies)
            EXPECT_FALSE(reply.startsWith("at")) << reply.toStdString();
        // A failed range removes the previous file in out, while a failed CopyFile leaves the
        // user's file as it was.
        if (range) {
            EXPECT_FALSE(QFileInfo::exists(r.outputPath));  // never the previous picture's bytes
        } else if (folderExists) {
            EXPECT_EQ(readFile(r.outputPath), "user's own file");
        }
        EXPECT_EQ(logLines(), ++expectedLines);
    }
    // After all ten failures, out holds only the log and user only f.
    EXPECT_EQ(folderEntries(out), QStringList({"orvellpx.log"}));
    EXPECT_EQ(folderEntries(user), QStringList({"f"}));
}

TEST_F(FetchTest, AStoppedCopyLeavesNothingAndSaysNothingMore) {
    writeFile(user + "a.JPG", "user's own file");
    stopping = true;
    const QStringList replies =
        serve(request(C::CopyFile, "DCIM/100APPLE/IMG_0001.JPG", user + "a.JPG"));
    // With stopping set, the total is the only reply; the user's file keeps its bytes and one log
    // line is written.
    EXPECT_EQ(replies, QStringList({"total 2097152"}));
    EXPECT_EQ(folderEntries(user), QStringList({"a.JPG"}));
    EXPECT_EQ(readFile(user + "a.JPG"), "user's own file");
    EXPECT_EQ(logLines(), 1);
}

}  // namespace

TEST_F(FetchTest, EveryReplyOfARequestCarriesItsNumber) {
    for (const std::uint64_t number : {std::uint64_t(0), std::uint64_t(41)}) {
        ConnectorRequest r = request(C::CopyFile, "DCIM/100APPLE/IMG_0002.MOV", user + "m.MOV");
        r.number = number;
        RecordingReplies replies;
        Fetcher(source, replies, log, stopping).serve(r);
        ASSERT_EQ(replies.replies, QStringList({"total 10", "at 10", "2"}));
        // Each of the three replies carries the request's number, checked for 0 and 41.
        EXPECT_EQ(replies.requests, QList<std::uint64_t>(3, number));
        // Removing the copy makes the second pass a fresh copy rather than one found already in
        // place.
        QFile::remove(user + "m.MOV");
    }
}

// Verified copies: the digest of what streamed from the device, the place the copy took, and the
// capture time as the new copy's modification time.
TEST_F(FetchTest, EachCopyIsReadBackAndReportedWithItsPlaceAndDigest) {
    const QByteArray photo = patternBytes(2 << 20, 2);
    const QByteArray digest = ContentDigest::of(photo);
    // UTC milliseconds; the placed copy's modification time must match exactly, the 250 ms
    // included.
    const qint64 captured =
        QDateTime(QDate(2026, 7, 4), QTime(12, 30, 5, 250), QTimeZone::utc()).toMSecsSinceEpoch();
    ConnectorRequest r = request(C::CopyFile, "DCIM/100APPLE/IMG_0001.JPG", user + "IMG_0001.JPG");
    r.capturedMs = captured;
    writeFile(user + "IMG_0001.JPG", "an earlier photo of the same name");
    const QDateTime before = QFileInfo(user + "IMG_0001.JPG").lastModified();

    struct Step {
        const char* what;
        protocol::CopyOutcome outcome;
        QString path;
    };
    // The first serve places the photo under the next free name. The second finds identical bytes
    // there and reports Found with the same path, size and digest.
    const Step steps[] = {
        {"a taken name: the next free one", protocol::CopyOutcome::Placed,
         user + "IMG_0001 (1).JPG"},
        {"the same photo again: found where it went", protocol::CopyOutcome::Found,
         user + "IMG_0001 (1).JPG"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const RecordingReplies replies = serveRecorded(r);
        ASSERT_EQ(replies.checks.size(), 1);
        EXPECT_EQ(replies.checks[0],
                  (protocol::CopyCheck{step.outcome, photo.size(), digest, step.path}));
        EXPECT_EQ(replies.replies.mid(replies.replies.size() - 2),
                  QStringList({"at 2097152", "2"}));
    }
    EXPECT_EQ(readFile(user + "IMG_0001 (1).JPG"), photo);
    EXPECT_EQ(QFileInfo(user + "IMG_0001 (1).JPG").lastModified().toMSecsSinceEpoch(), captured);
    // The user's own file keeps its bytes and its time.
    EXPECT_EQ(readFile(user + "IMG_0001.JPG"), "an earlier photo of the same name");
    // The user's file keeps its modification time as well as its bytes.
    EXPECT_EQ(QFileInfo(user + "IMG_0001.JPG").lastModified(), before);

    // A range for the connector's own file is checked the same way; without a capture time the
    // file keeps the time of its writing.
    const RecordingReplies range = serveRecorded(
        request(C::CopyRange, "/Photos/Thumbs/F3008_1.ithmb", out + "Pdbb.ant", 100, 5000));
    ASSERT_EQ(range.checks.size(), 1);
    EXPECT_EQ(range.checks[0].outcome, protocol::CopyOutcome::Placed);
    EXPECT_EQ(range.checks[0].digest, ContentDigest::of(patternBytes(300000, 1).mid(100, 5000)));
    // Without capturedMs, the range copy's time is only required to be within 600 seconds of now.
    EXPECT_LT(qAbs(QFileInfo(out + "Pdbb.ant").lastModified().secsTo(QDateTime::currentDateTime())),
              600);
    EXPECT_EQ(logLines(), 0);
}

TEST_F(FetchTest, AFileChangedOnDiskBeforeItsReadBackIsAFailedCopy) {
    const QByteArray photo = patternBytes(2 << 20, 2);
    // Changes the placed file as a faulty disk or another program would: same size, one byte.
    const auto change = [](const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(1000));
        char c = 0;
        ASSERT_TRUE(f.getChar(&c));
        ASSERT_TRUE(f.seek(1000));
        f.putChar(char(c ^ 0x5a));
    };
    const ConnectorRequest r =
        request(C::CopyFile, "DCIM/100APPLE/IMG_0001.JPG", user + "IMG_0001.JPG");

    // A new copy: removed, no final position, the check says so, the log names it.
    RecordingReplies replies = serveRecorded(r, change);
    ASSERT_EQ(replies.checks.size(), 1);
    EXPECT_EQ(replies.checks[0].outcome, protocol::CopyOutcome::Mismatch);
    EXPECT_EQ(replies.checks[0].path, user + "IMG_0001.JPG");
    EXPECT_EQ(replies.checks[0].digest, ContentDigest::of(photo));
    EXPECT_EQ(replies.replies.last(), "2");
    EXPECT_FALSE(replies.replies.contains("at 2097152"));
    EXPECT_EQ(folderEntries(user), QStringList());
    EXPECT_EQ(logLines(), 1);
    EXPECT_TRUE(readFile(log.path()).contains("differs from the device's"));

    // A file that was there before with the same bytes, changed under us: a failure too, but the
    // file is the user's and stays.
    writeFile(user + "IMG_0001.JPG", photo);
    replies = serveRecorded(r, change);
    ASSERT_EQ(replies.checks.size(), 1);
    EXPECT_EQ(replies.checks[0].outcome, protocol::CopyOutcome::Mismatch);
    EXPECT_FALSE(replies.replies.contains("at 2097152"));
    EXPECT_EQ(folderEntries(user), QStringList({"IMG_0001.JPG"}));
    EXPECT_EQ(logLines(), 2);

    // A placed file that is gone before it can be read back.
    QFile::remove(user + "IMG_0001.JPG");
    // The hook removes the placed file, so the read-back finds nothing: Mismatch again, logged as
    // a file that cannot be read back.
    replies = serveRecorded(r, [](const QString& path) { QFile::remove(path); });
    ASSERT_EQ(replies.checks.size(), 1);
    EXPECT_EQ(replies.checks[0].outcome, protocol::CopyOutcome::Mismatch);
    EXPECT_TRUE(readFile(log.path()).contains("cannot be read back"));
}
