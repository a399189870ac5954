#include "ConnectorProcess.h"
#include "DeviceFixture.h"
#include "connector/Fetcher.h"
#include "devicelink/LocalNames.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ContentDigest.h"

#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr qsizetype kBig = 50 << 20;

// The writers' half-written files in a folder.
QStringList temporariesIn(const QString& folder) {
    QStringList found;
    for (const QString& name : folderEntries(folder))
        if (isWriterTemporary(name))
            found << name;
    return found;
}

// The same process checks for both device sources: a folder, and a phone on the USB stack (the
// simulated phone over usbmuxd, lockdown and AFC, read by libimobiledevice).
enum class Source { Folder, Usb };

class ConnectorProcess : public ::testing::TestWithParam<Source> {
protected:
    QProcess& startConnector() {
        if (GetParam() == Source::Usb && !app.phone) {
            EXPECT_TRUE(app.usePhone().isReady());
        }
        return app.start();
    }
    // Takes the device away; returns the folder that holds its files meanwhile.
    QString unplug() {
        if (GetParam() == Source::Usb) {
            EXPECT_TRUE(app.phone->command("unplug"));
            return app.deviceFolder;
        }
        const QString away = app.work.path() + "/away";
        EXPECT_TRUE(QDir().rename(app.deviceFolder, away));
        return away;
    }
    void plug() {
        if (GetParam() == Source::Usb) {
            EXPECT_TRUE(app.phone->command("plug"));
        } else {
            EXPECT_TRUE(QDir().rename(app.work.path() + "/away", app.deviceFolder));
        }
    }

    ConnectorHarness app;
};

void PrintTo(Source source, std::ostream* out) {
    *out << (source == Source::Usb ? "usb" : "folder");
}

INSTANTIATE_TEST_SUITE_P(Sources, ConnectorProcess, ::testing::Values(Source::Folder, Source::Usb),
                         [](const auto& info) {
                             return info.param == Source::Usb ? "Usb" : "Folder";
                         });

TEST_P(ConnectorProcess, ArrivesCopiesAndServesRequests) {
    writeSmallDevice(app.deviceFolder);
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0003.MOV", patternBytes(kBig, 42));
    writeFile(app.work.path() + "/secret.txt", "outside the device");
    QProcess& connector = startConnector();

    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.replies.front().text, "4");
    EXPECT_EQ(app.lastFileList(), "filelist1#8#3#4#");
    QSet<QString> filled;
    for (const localnames::DeviceFileCopy& copy : localnames::kDeviceFileCopies) {
        if (filled.contains(copy.localName))
            continue;
        filled.insert(copy.localName);
        SCOPED_TRACE(copy.localName.data());
        EXPECT_EQ(readFile(app.dataFolder + copy.localName),
                  readFile(app.deviceFolder + "/" + copy.devicePath));
        EXPECT_EQ(modeOf(app.dataFolder + copy.localName), 0600u);
    }
    EXPECT_EQ(modeOf(app.dataFolder + "camera"), 0700u);
    EXPECT_EQ(QDir(app.dataFolder + "camera").entryList(QDir::Files, QDir::Name),
              QStringList({"100APPLESLASHIMG_0001.THM", "100APPLESLASHIMG_0002.JPG",
                           "101APPLESLASHIMG_0100.THM"}));

    // Command 5: exactly the range, as the whole local file.
    const QString pdbb = app.dataFolder + "Pdbb.ant";
    app.replies.clear();
    app.request(5, "/Photos/Thumbs/F3008_1.ithmb<1000>40000", pdbb);
    ASSERT_TRUE(app.waitForText("2"));
    EXPECT_EQ(readFile(pdbb), patternBytes(70000, 6).mid(1000, 40000));

    // Command 6 on a large file: progress below the total, the total once the file is in
    // place, then "2".
    const QString out = app.work.path() + "/out/";
    QDir().mkpath(out);
    app.replies.clear();
    app.request(6, "DCIM/100APPLE/IMG_0003.MOV", out + "IMG_0003.MOV");
    ASSERT_TRUE(app.waitForText("2", 1, 120000));
    ASSERT_GE(app.replies.size(), 3u);
    EXPECT_EQ(app.replies.front().kind, 1u);
    EXPECT_EQ(app.replies.front().text, QString::number(kBig));
    std::int64_t last = -1;
    for (size_t i = 1; i + 1 < app.replies.size(); ++i) {
        EXPECT_EQ(app.replies[i].kind, 2u);
        EXPECT_GT(app.replies[i].text.toLongLong(), last);
        last = app.replies[i].text.toLongLong();
    }
    EXPECT_EQ(last, kBig);
    EXPECT_EQ(app.replies.back().text, "2");
    for (const Reply& r : app.replies) EXPECT_TRUE(r.wellFormed);
    EXPECT_TRUE(readFile(out + "IMG_0003.MOV") == patternBytes(kBig, 42));

    // Missing files and paths that try to leave the device: "2" without the total; the user's
    // file of that name stays, the previous picture goes.
    const std::pair<std::uint64_t, const char*> failing[] = {
        {6, "DCIM/100APPLE/IMG_0999.JPG"},
        {6, "../secret.txt"},
        {6, "/../secret.txt"},
        {5, "../secret.txt<0>5"},
        {5, "/../../secret.txt<0>5"},
        {5, "Photos/Thumbs/F3008_1.ithmb<69999>2"}};
    for (const auto& [command, input] : failing) {
        SCOPED_TRACE(input);
        const QString target = command == 5 ? pdbb : out + "IMG_0001.JPG";
        writeFile(target, "previous bytes");
        app.replies.clear();
        app.request(command, input, target);
        ASSERT_TRUE(app.waitForText("2"));
        for (const Reply& r : app.replies) EXPECT_NE(r.kind, 2u);
        EXPECT_EQ(QFileInfo::exists(target), command == 6);
    }
    EXPECT_EQ(readFile(out + "IMG_0001.JPG"), "previous bytes");

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
    EXPECT_FALSE(FindWindow("lumidropconnecter", "lumidropconnecter"));
}

TEST_P(ConnectorProcess, DeviceLeavingAndComingBack) {
    writeSmallDevice(app.deviceFolder);
    QProcess& connector = startConnector();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));

    const QString away = unplug();
    ASSERT_TRUE(app.waitForText("3"));

    app.replies.clear();
    QFile::remove(away + "/Photos/Photo Database");
    plug();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.replies.front().text, "4");
    EXPECT_EQ(app.lastFileList(), "filelist1#8#4#");

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

// The log names device files and output folders: for the user alone whatever the umask, also
// when an earlier version left it readable by others.
TEST(ConnectorFolderProcess, ItsLogIsForTheUserAlone) {
    const mode_t umaskBefore = ::umask(022);
    for (const bool leftOpen : {false, true}) {
        SCOPED_TRACE(leftOpen);
        ConnectorHarness app;
        writeSmallDevice(app.deviceFolder);
        const QString log = app.dataFolder + "orvellpx.log";
        if (leftOpen) {
            writeFile(log, "an earlier line\n");
            ASSERT_EQ(::chmod(QFile::encodeName(log).constData(), 0644), 0);
        }
        app.start();
        ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
        app.request(6, "DCIM/100APPLE/NOT_THERE.JPG", app.work.path() + "/out.JPG");
        ASSERT_TRUE(app.waitForText("2"));
        EXPECT_TRUE(readFile(log).contains("NOT_THERE.JPG"));
        EXPECT_EQ(modeOf(log), 0600u);
    }
    ::umask(umaskBefore);
}

TEST(ConnectorFolderProcess, SecondDeviceShowsNoneOfTheFirstDevicesFiles) {
    ConnectorHarness app;
    writeSmallDevice(app.deviceFolder);
    QProcess& connector = app.start();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    app.request(5, "Photos/Thumbs/F3008_1.ithmb<0>500", app.dataFolder + "Pdbb.ant");
    ASSERT_TRUE(app.waitForText("2"));
    ASSERT_TRUE(QFileInfo::exists(app.dataFolder + "Pdbp.ant"));
    ASSERT_TRUE(QFileInfo::exists(app.dataFolder + "Pdbb.ant"));

    // The first phone leaves; a second one without a Photo Database or SQLite library arrives.
    const QString first = app.work.path() + "/first";
    ASSERT_TRUE(QDir().rename(app.deviceFolder, first));
    ASSERT_TRUE(app.waitForText("3"));
    const QString second = app.work.path() + "/second";
    writeFile(second + "/PhotoData/Thumbnails/120x120.ithmb", patternBytes(2000, 20));
    writeFile(second + "/DCIM/100APPLE/IMG_0900.JPG", patternBytes(800, 21));
    app.replies.clear();
    ASSERT_TRUE(QDir().rename(second, app.deviceFolder));
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));

    EXPECT_EQ(app.lastFileList(), "filelist2#");
    QStringList left = folderEntries(app.dataFolder);
    left.removeAll("orvellpx.log");
    EXPECT_EQ(left, QStringList({"Pdst.ant", "camera"}));
    EXPECT_EQ(readFile(app.dataFolder + "Pdst.ant"), patternBytes(2000, 20));
    EXPECT_EQ(folderEntries(app.dataFolder + "camera"), QStringList({"100APPLESLASHIMG_0900.JPG"}));

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

TEST(ConnectorFolderProcess, ShutdownDuringALongFetchEndsPromptlyAndLeavesNothingHalfDone) {
    // The application closing (WM_DESTROY), and the session ending (SIGTERM).
    for (const bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM" : "WM_DESTROY");
        ConnectorHarness app;
        writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0004.MOV", patternBytes(64 << 20, 4));
        // Left by a connector that was killed: cleared when the next one starts.
        const QString leftover = app.dataFolder + ".Pdbb.ant.999999999.0123abcd.part";
        writeFile(leftover, "half a picture");
        QProcess& connector = app.start();
        ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
        EXPECT_FALSE(QFileInfo::exists(leftover));

        // The connector is stopped as soon as the copy announces its size, from inside that
        // reply, before the copy goes on.
        const QString out = app.work.path() + "/out/";
        QDir().mkpath(out);
        writeFile(out + "IMG_0004.MOV", "user's own file");
        bool stopped = false;
        app.onReply = [&](const Reply& reply) {
            if (reply.kind != 1 || stopped)
                return;
            stopped = true;
            if (bySignal) {
                connector.terminate();
            } else {
                const WindowHandle window = FindWindow("lumidropconnecter", "lumidropconnecter");
                ASSERT_TRUE(window);
                EXPECT_EQ(app.destroy(window), 0);
            }
            QThread::msleep(300);  // the connector's main thread asks its worker to stop meanwhile
        };
        app.replies.clear();
        app.request(6, "DCIM/100APPLE/IMG_0004.MOV", out + "IMG_0004.MOV");

        EXPECT_TRUE(app.endsCleanly(connector));
        EXPECT_TRUE(stopped);
        EXPECT_EQ(app.count("2"), 0);
        for (const Reply& r : app.replies) EXPECT_NE(r.kind, 2u);  // the copy never completed
        EXPECT_EQ(folderEntries(out), QStringList({"IMG_0004.MOV"}));
        EXPECT_EQ(readFile(out + "IMG_0004.MOV"), "user's own file");
        EXPECT_EQ(temporariesIn(app.dataFolder), QStringList());
        EXPECT_EQ(temporariesIn(app.dataFolder + "camera"), QStringList());
    }
}

// Verified copies through the real process: the check reply with the copy's place (a name outside
// ASCII comes across whole), the capture time kept, and a file changed on disk between its writing
// and its reading back (the connector's test hook) counted as failed and removed.
TEST_P(ConnectorProcess, CopiesAreReadBackAndAChangedFileFails) {
    writeSmallDevice(app.deviceFolder);
    const QByteArray photo = patternBytes(3 << 20, 77);
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0007.JPG", photo);
    const QString out = app.work.path() + QString::fromUtf8("/Фото|out/");
    QDir().mkpath(out);
    const qint64 captured = 1783168205000;  // 2026-07-04 12:30:05 UTC

    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "changed after placing" : "as written");
        if (change)
            app.environment.insert(Fetcher::kChangeAfterPlacingVariable, "1");
        QProcess& connector = startConnector();
        ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
        app.replies.clear();
        app.checks.clear();
        const QString target = out + QString::fromUtf8("été.JPG");
        app.request(6, "DCIM/100APPLE/IMG_0007.JPG", target, captured);
        ASSERT_TRUE(app.waitForText("2"));
        ASSERT_EQ(app.checks.size(), 1u);
        EXPECT_TRUE(app.checks[0].wellFormed);
        const auto parsed = protocol::parseCopyCheck(app.checks[0].text);
        ASSERT_TRUE(parsed);
        const protocol::CopyCheck& check = *parsed;
        EXPECT_EQ(check.path, target);
        EXPECT_EQ(check.size, photo.size());
        EXPECT_EQ(check.digest, ContentDigest::of(photo));
        bool total = false;
        for (const Reply& r : app.replies)
            total = total || (r.kind == 2 && r.text == QString::number(photo.size()));
        if (change) {
            EXPECT_EQ(check.outcome, protocol::CopyOutcome::Mismatch);
            EXPECT_FALSE(total);
            EXPECT_EQ(folderEntries(out), QStringList());
            EXPECT_TRUE(readFile(app.dataFolder + "orvellpx.log").contains("differs"));
        } else {
            EXPECT_EQ(check.outcome, protocol::CopyOutcome::Placed);
            EXPECT_TRUE(total);
            EXPECT_EQ(readFile(target), photo);
            EXPECT_EQ(QFileInfo(target).lastModified().toMSecsSinceEpoch(), captured);
            QFile::remove(target);
        }
        app.destroy(app.connectorWindow());
        EXPECT_TRUE(app.endsCleanly(connector));
    }
}

TEST_P(ConnectorProcess, TwoConnectorsAreBothClosed) {
    QDir().mkpath(app.deviceFolder);
    QProcess& first = startConnector();
    QProcess& second = startConnector();
    ASSERT_TRUE(app.waitForText("filelist", 2));

    // What the application does on close: WM_DESTROY while a connector window is found.
    int sent = 0;
    ASSERT_TRUE(app.waitUntil([&] {
        const WindowHandle w = FindWindow("lumidropconnecter", "lumidropconnecter");
        if (!w)
            return true;
        app.destroy(w);
        ++sent;
        return false;
    }));
    EXPECT_GE(sent, 2);
    EXPECT_TRUE(app.endsCleanly(first));
    EXPECT_TRUE(app.endsCleanly(second));
}

}  // namespace
