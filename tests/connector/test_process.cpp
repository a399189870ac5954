#include "ConnectorProcess.h"
#include "DeviceFixture.h"

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr qsizetype kBig = 50 << 20;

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
    for (const auto& [device, local] : {std::pair{"PhotoData/Photos.sqlite", "Pdsq.ant"},
                                        {"PhotoData/Thumbnails/158x158.ithmb", "Pdst.ant"},
                                        {"Photos/Photo Database", "Pdbp.ant"},
                                        {"Photos/Thumbs/F3009_1.ithmb", "Pdaq.ant"},
                                        {"Photos/Thumbs/F3004_1.ithmb", "Pdap.ant"}}) {
        SCOPED_TRACE(local);
        EXPECT_EQ(readFile(app.dataFolder + local), readFile(app.deviceFolder + "/" + device));
    }
    EXPECT_EQ(QDir(app.dataFolder + "camera").entryList(QDir::Files, QDir::Name),
              QStringList({"100APPLESLASHIMG_0001.THM", "100APPLESLASHIMG_0002.JPG",
                           "101APPLESLASHIMG_0100.THM"}));

    // Command 5: exactly the range, as the whole local file.
    const QString pdbb = app.dataFolder + "Pdbb.ant";
    app.replies.clear();
    app.request(5, "/Photos/Thumbs/F3008_1.ithmb<1000>40000", pdbb);
    ASSERT_TRUE(app.waitForText("2"));
    EXPECT_EQ(readFile(pdbb), patternBytes(70000, 6).mid(1000, 40000));

    // Command 6 on a large file: progress from the total up to it, then "2".
    const QString big = app.work.path() + "/out/IMG_0003.MOV";
    QDir().mkpath(app.work.path() + "/out");
    app.replies.clear();
    app.request(6, "DCIM/100APPLE/IMG_0003.MOV", big);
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
    EXPECT_TRUE(readFile(big) == patternBytes(kBig, 42));

    // Missing files and paths that try to leave the device: "2" and nothing written.
    const std::pair<std::uint64_t, const char*> failing[] = {
        {6, "DCIM/100APPLE/IMG_0999.JPG"},
        {6, "../secret.txt"},
        {6, "/../secret.txt"},
        {5, "../secret.txt<0>5"},
        {5, "/../../secret.txt<0>5"},
        {5, "Photos/Thumbs/F3008_1.ithmb<69999>2"}};
    for (const auto& [command, input] : failing) {
        SCOPED_TRACE(input);
        writeFile(pdbb, "previous bytes");
        app.replies.clear();
        app.request(command, input, pdbb);
        ASSERT_TRUE(app.waitForText("2"));
        EXPECT_FALSE(QFileInfo::exists(pdbb));
    }

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(ConnectorHarness::endsCleanly(connector));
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
    EXPECT_TRUE(ConnectorHarness::endsCleanly(connector));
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
    EXPECT_TRUE(ConnectorHarness::endsCleanly(first));
    EXPECT_TRUE(ConnectorHarness::endsCleanly(second));
}

}  // namespace
