// The connector's usb source against the simulated phone: what only a phone on a cable does
// (asking for trust, a passcode lock, a cable pulled in the middle of a file).
#include "ConnectorProcess.h"
#include "DeviceFixture.h"

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

// Files left in a folder, temporary ones included.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A phone that refuses this computer at first: "9" once, nothing copied, then "4" and the file
// list after the user has unlocked it and tapped Trust.
TEST(UsbProcess, RefusedUntilTrusted) {
    struct Case {
        const char* name;
        QStringList options;
        QStringList before;  // commands to the phone before the connector starts
    };
    const Case cases[] = {
        {"not trusted yet", {"--untrusted"}, {}},
        {"locked with a passcode", {"--untrusted", "--locked"}, {}},
        {"trust refused", {"--untrusted"}, {"deny"}},
        {"this computer forgotten", {}, {"untrust"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectorHarness app;
        writeSmallDevice(app.deviceFolder);
        SimulatedIphone& phone = app.usePhone(c.options);
        ASSERT_TRUE(phone.isReady());
        for (const QString& command : c.before) ASSERT_TRUE(phone.command(command));
        QProcess& connector = app.start();

        ASSERT_TRUE(app.waitForText("9"));
        // No file list for a phone that has not let this computer in, and nothing copied.
        app.waitUntil([] { return false; }, 300);
        EXPECT_TRUE(app.lastFileList().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(app.dataFolder + "Pdbp.ant"));

        ASSERT_TRUE(phone.command("trust"));
        ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
        EXPECT_EQ(app.lastFileList(), "filelist1#8#3#4#");
        EXPECT_EQ(app.count("9"), 1);
        ASSERT_GE(app.replies.size(), 3u);
        EXPECT_EQ(app.replies[1].text, "4");
        EXPECT_EQ(readFile(app.dataFolder + "Pdbp.ant"),
                  readFile(app.deviceFolder + "/Photos/Photo Database"));

        app.destroy(app.connectorWindow());
        EXPECT_TRUE(app.endsCleanly(connector));
    }
}

// The cable pulled in the middle of a file, also within the file's last read: the request ends
// with "2" and leaves nothing, the phone is reported gone, and once it is back the same file
// arrives whole.
TEST(UsbProcess, PhoneGoneInTheMiddleOfAFile) {
    constexpr qsizetype kSize = (3 << 20) + 300000;
    ConnectorHarness app;
    writeSmallDevice(app.deviceFolder);
    writeFile(app.deviceFolder + "/DCIM/100APPLE/IMG_0003.MOV", patternBytes(kSize, 3));
    SimulatedIphone& phone = app.usePhone();
    ASSERT_TRUE(phone.isReady());
    QProcess& connector = app.start();
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    const QString out = app.work.path() + "/out/";
    QDir().mkpath(out);

    for (const qsizetype vanishAfter : {qsizetype(1500000), qsizetype(3 << 20) + 100000}) {
        SCOPED_TRACE(vanishAfter);
        ASSERT_TRUE(phone.command(QString("vanish-after %1").arg(vanishAfter)));
        app.replies.clear();
        app.request(6, "DCIM/100APPLE/IMG_0003.MOV", out + "IMG_0003.MOV");
        ASSERT_TRUE(app.waitForText("2"));
        ASSERT_TRUE(app.waitForText("3"));
        EXPECT_EQ(filesIn(out), QStringList());
        for (const Reply& r : app.replies) {
            if (r.kind == 2) {
                EXPECT_LT(r.text.toLongLong(), kSize);
            }
        }

        // Requests while the phone is away fail cleanly too.
        app.replies.clear();
        app.request(5, "Photos/Thumbs/F3008_1.ithmb<0>100", out + "range");
        ASSERT_TRUE(app.waitForText("2"));
        EXPECT_EQ(filesIn(out), QStringList());

        app.replies.clear();
        ASSERT_TRUE(phone.command("plug"));
        ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
        EXPECT_EQ(app.replies.front().text, "4");
    }

    app.replies.clear();
    app.request(6, "DCIM/100APPLE/IMG_0003.MOV", out + "IMG_0003.MOV");
    ASSERT_TRUE(app.waitForText("2"));
    EXPECT_TRUE(readFile(out + "IMG_0003.MOV") == patternBytes(kSize, 3));
    EXPECT_EQ(filesIn(out), QStringList({"IMG_0003.MOV"}));

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

// A phone plugged in after the connector started, and one that is unplugged while it is being
// read at arrival: the connector follows the cable and never reports a half-read phone.
TEST(UsbProcess, PluggedLaterAndPulledDuringArrival) {
    ConnectorHarness app;
    writeSmallDevice(app.deviceFolder);
    SimulatedIphone& phone = app.usePhone({"--unplugged"});
    ASSERT_TRUE(phone.isReady());
    QProcess& connector = app.start();
    app.waitUntil([] { return false; }, 300);
    EXPECT_TRUE(app.replies.empty());

    ASSERT_TRUE(phone.command("plug"));
    ASSERT_TRUE(app.waitUntil([&] { return !app.lastFileList().isEmpty(); }));
    EXPECT_EQ(app.replies.front().text, "4");

    // Pulled after a few bytes of the next arrival's copies.
    ASSERT_TRUE(phone.command("unplug"));
    ASSERT_TRUE(app.waitForText("3"));
    app.replies.clear();
    ASSERT_TRUE(phone.command("vanish-after 2500"));
    ASSERT_TRUE(phone.command("plug"));
    ASSERT_TRUE(app.waitForText("3"));
    EXPECT_EQ(app.replies.front().text, "4");
    EXPECT_TRUE(app.lastFileList().isEmpty());
    for (const QString& name : filesIn(app.dataFolder)) {
        EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
    }

    app.destroy(app.connectorWindow());
    EXPECT_TRUE(app.endsCleanly(connector));
}

}  // namespace
