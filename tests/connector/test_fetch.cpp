#include "DeviceFixture.h"
#include "RecordingReplies.h"
#include "connector/Fetcher.h"
#include "connector/FolderDeviceSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(out);
        writeFile(root + "/Photos/Thumbs/F3008_1.ithmb", patternBytes(300000, 1));
        writeFile(root + "/DCIM/100APPLE/IMG_0001.JPG", patternBytes(2 << 20, 2));
        writeFile(root + "/DCIM/100APPLE/IMG_0002.MOV", patternBytes(10, 3));
        writeFile(tmp.path() + "/secret.txt", "outside");
    }

    ConnectorRequest request(ConnectorRequest::Command command, QString device, QString local,
                             std::int64_t offset = 0, std::int64_t count = -1) {
        ConnectorRequest r;
        r.command = command;
        r.devicePath = device;
        r.outputPath = local;
        r.offset = offset;
        r.count = count;
        return r;
    }
    QStringList serve(const ConnectorRequest& r) {
        RecordingReplies replies;
        Fetcher(source, replies, log, stopping).serve(r);
        return replies.replies;
    }
    int logLines() { return readFile(log.path()).count('\n'); }

    QTemporaryDir tmp;
    QString root = tmp.path() + "/device";
    QString out = tmp.path() + "/data/";
    FolderDeviceSource source{root};
    ConnectorLog log{out + "orvellpx.log"};
    std::atomic_bool stopping{false};
};

TEST_F(FetchTest, RangeAndWholeFileAreExactWithProgressEndingAtTheTotal) {
    ConnectorRequest range =
        request(ConnectorRequest::Command::CopyRange, "/Photos/Thumbs/F3008_1.ithmb",
                out + "Pdbb.ant", 12345, 76800);
    EXPECT_EQ(serve(range), QStringList({"total 76800", "at 76800", "2"}));
    EXPECT_EQ(readFile(out + "Pdbb.ant"), patternBytes(300000, 1).mid(12345, 76800));

    // The Camera Roll names the photo without its extension.
    const QStringList replies = serve(
        request(ConnectorRequest::Command::CopyFile, "DCIM/100APPLE/IMG_0001", out + "a.JPG"));
    EXPECT_EQ(replies.first(), "total 2097152");
    EXPECT_EQ(replies.mid(replies.size() - 2), QStringList({"at 2097152", "2"}));
    EXPECT_EQ(readFile(out + "a.JPG"), patternBytes(2 << 20, 2));

    const QStringList empty = serve(request(ConnectorRequest::Command::CopyRange,
                                            "Photos/Thumbs/F3008_1.ithmb", out + "e", 300000, 0));
    EXPECT_EQ(empty, QStringList({"total 0", "at 0", "2"}));
    EXPECT_TRUE(QFileInfo(out + "e").isFile());
    EXPECT_EQ(logLines(), 0);
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 3);  // no temporary leftovers
}

TEST_F(FetchTest, FailuresEndWithTwoLeaveNothingAndLogOneLine) {
    using C = ConnectorRequest::Command;
    ConnectorRequest malformed = request(C::CopyFile, "x", out + "m");
    malformed.error = "malformed";
    const ConnectorRequest failures[] = {
        request(C::CopyFile, "DCIM/100APPLE/IMG_0009", out + "f"),
        request(C::CopyFile, "DCIM/100APPLE/IMG_0002", out + "f"),          // only a .MOV exists
        request(C::CopyRange, "DCIM/100APPLE/IMG_0001", out + "f", 0, 10),  // no extension guess
        request(C::CopyRange, "Photos/Thumbs/F3008_1.ithmb", out + "f", 299990, 11),
        request(C::CopyRange, "Photos/Thumbs/F3008_1.ithmb", out + "f", 300001, 0),
        request(C::CopyFile, "../secret.txt", out + "f"),
        request(C::CopyFile, "/../../secret.txt", out + "f"),
        request(C::CopyFile, "DCIM/100APPLE/IMG_0001.JPG", out + "missing-folder/f"),
        malformed,
    };
    int expectedLines = 0;
    for (ConnectorRequest r : failures) {
        SCOPED_TRACE(r.devicePath.toStdString());
        // The previous photo's bytes must not survive a failed fetch.
        if (!r.outputPath.contains("missing-folder"))
            writeFile(r.outputPath, "previous photo");
        EXPECT_EQ(serve(r), QStringList({"2"}));
        EXPECT_FALSE(QFileInfo::exists(r.outputPath));
        EXPECT_EQ(logLines(), ++expectedLines);
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"orvellpx.log"}));
}

TEST_F(FetchTest, AStoppedCopyLeavesNothing) {
    stopping = true;
    EXPECT_EQ(serve(request(ConnectorRequest::Command::CopyFile, "DCIM/100APPLE/IMG_0001.JPG",
                            out + "a.JPG"))
                  .last(),
              "2");
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList({"orvellpx.log"}));
}

}  // namespace
