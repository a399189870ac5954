/*
 * Tests ArrivalCopier against device trees written to disk and served through FolderDeviceSource.
 * Each test fills the device folder under root and sometimes leaves older files in the data
 * folder, then calls run() and checks three things: the returned list string, the local copies
 * named by localnames::kDeviceFileCopies, and the camera folder. The fixture's log and stopping
 * flag are handed to every copier it builds. The cases cover what the device has, leftovers of an
 * earlier device, a stop request and the umask.
 */
#include "DeviceFixture.h"
#include "connector/ArrivalCopier.h"
#include "connector/FolderDeviceSource.h"
#include "demo/DemoDevice.h"
#include "devicelink/LocalNames.h"
#include "platform/AtomicFileWriter.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

class ArrivalTest : public ::testing::Test {
protected:
    // Creates the data folder before each run, so a test that removed it can call run() again;
    // returns the copier's list string.
    QString run() {
        QDir().mkpath(data);
        return ArrivalCopier(source, data, log, stopping).run();
    }
    // Files only, sorted by name, so tests can compare against lists written in order.
    QStringList cameraFiles() { return QDir(data + "camera").entryList(QDir::Files, QDir::Name); }
    // Each local file holds the device file it comes from; false when one does not.
    void expectLocalCopies() {
        // Several table entries may share a local name: the first one whose device file exists is
        // the one expected in that local file, and later entries for the same name are skipped.
        QSet<QString> filled;
        for (const localnames::DeviceFileCopy& copy : localnames::kDeviceFileCopies) {
            const QString device = root + "/" + copy.devicePath;
            if (filled.contains(copy.localName) || !QFileInfo::exists(device))
                continue;
            filled.insert(copy.localName);
            SCOPED_TRACE(copy.localName.data());
            EXPECT_EQ(readFile(data + copy.localName), readFile(device));
            // Each copy must be readable and writable by its owner only.
            EXPECT_EQ(modeOf(data + copy.localName), 0600u);
        }
    }

    QTemporaryDir tmp;
    QString root = tmp.path() + "/device";
    QString data = tmp.path() + "/data/";
    FolderDeviceSource source{root};
    ConnectorLog log{data + "orvellpx.log"};
    std::atomic_bool stopping{false};
};

TEST_F(ArrivalTest, CopiesTheLibraryFilesAndFillsTheCameraFolder) {
    writeSmallDevice(root);
    // Left from an earlier device: replaced, while other files stay.
    writeFile(data + "camera/OLDSLASHIMG_0009.JPG", "old");
    writeFile(data + "camera/keep.txt", "kept");

    // The same string is expected for a default DemoDevice below.
    EXPECT_EQ(run(), "filelist1#8#3#4#");
    expectLocalCopies();
    EXPECT_EQ(readFile(data + "Pdst.ant"), patternBytes(3000, 1));  // 158x158 wins over 120x120
    // A photo with a .THM thumbnail is shown from it; lower-case and other files are left alone.
    EXPECT_EQ(cameraFiles(), QStringList({"100APPLESLASHIMG_0001.THM", "100APPLESLASHIMG_0002.JPG",
                                          "101APPLESLASHIMG_0100.THM", "keep.txt"}));
    EXPECT_EQ(readFile(data + "camera/100APPLESLASHIMG_0001.THM"), patternBytes(500, 8));
    EXPECT_EQ(readFile(data + "camera/100APPLESLASHIMG_0002.JPG"), patternBytes(6000, 9));
    // A run without failures never creates the log file.
    EXPECT_FALSE(QFileInfo::exists(log.path()));
}

TEST_F(ArrivalTest, AnnouncesOnlyWhatTheDeviceHas) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* list;
    };
    // The list string only grows with what a case writes: an empty device gives a bare "filelist".
    // A Photos.sqlite without the looked-for tables and one that is not SQLite at all give the
    // same answer.
    const Case cases[] = {
        {"nothing", [] {}, "filelist"},
        {"120x120 only",
         [&] { writeFile(root + "/PhotoData/Thumbnails/120x120.ithmb", patternBytes(10, 1)); },
         "filelist2#"},
        {"newer database",
         [&] { writeSqlite(root + "/PhotoData/Photos.sqlite", {"ZGENERICASSET"}); }, "filelist1#"},
        {"database without photo tables",
         [&] {
             writeSqlite(root + "/PhotoData/Photos.sqlite", {"ZASSET", "Photos"});
         },
         "filelist1#5#"},
        {"not a database",
         [&] { writeFile(root + "/PhotoData/Photos.sqlite", "garbage, not SQLite at all"); },
         "filelist1#5#"},
        {"library only", [&] { writeFile(root + "/Photos/Photo Database", patternBytes(10, 1)); },
         "filelist3#"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both folders are emptied per case so no file of one case leaks into the next; run()
        // makes the data folder again.
        QDir(root).removeRecursively();
        QDir(data).removeRecursively();
        QDir().mkpath(root);
        c.make();
        EXPECT_EQ(run(), c.list);
        // None of these trees has a DCIM folder. Whatever the case, no writer temporary may be
        // left behind in the data folder.
        EXPECT_TRUE(cameraFiles().isEmpty());
        for (const QString& name : folderEntries(data))
            EXPECT_FALSE(isWriterTemporary(name)) << name.toStdString();
    }
}

TEST_F(ArrivalTest, WhatTheDeviceDoesNotProvideIsRemoved) {
    // Everything an earlier device left: every cached file, its last fetched picture and its
    // camera pictures.
    for (const QLatin1StringView name : localnames::kDeviceDataFiles)
        writeFile(data + name, "earlier device");
    writeFile(data + "camera/100APPLESLASHIMG_0001.THM", "earlier device");
    writeFile(data + "camera/keep.txt", "not a picture");
    writeFile(data + "orvellpx.log", "log");
    writeFile(root + "/PhotoData/Thumbnails/120x120.ithmb", patternBytes(2000, 2));
    writeFile(root + "/DCIM/105APPLE/IMG_0500.JPG", patternBytes(700, 3));

    // Only what the device provides survives: every other cached file is removed, the old camera
    // thumbnail gives way to the device's photo, and keep.txt and the log stay.
    EXPECT_EQ(run(), "filelist2#");
    EXPECT_EQ(folderEntries(data), QStringList({"Pdst.ant", "camera", "orvellpx.log"}));
    EXPECT_EQ(readFile(data + "Pdst.ant"), patternBytes(2000, 2));
    // IMG_0500 has no .THM beside it, so the JPG itself becomes the camera file.
    EXPECT_EQ(cameraFiles(), QStringList({"105APPLESLASHIMG_0500.JPG", "keep.txt"}));
}

TEST_F(ArrivalTest, AConnectorAskedToEndMidWayRemovesNothing) {
    // The files it did not get to are not missing from the device.
    for (const QLatin1StringView name : localnames::kDeviceDataFiles)
        writeFile(data + name, "same device, earlier");
    writeFile(data + "camera/100APPLESLASHIMG_0001.THM", "earlier");
    writeSmallDevice(root);
    stopping = true;
    // With stopping set before the run, the copier returns an empty string and removes neither
    // cached nor camera files.
    EXPECT_EQ(run(), "");
    for (const QLatin1StringView name : localnames::kDeviceDataFiles)
        EXPECT_TRUE(QFileInfo::exists(data + name)) << name.data();
    EXPECT_EQ(cameraFiles(), QStringList({"100APPLESLASHIMG_0001.THM"}));
}

TEST_F(ArrivalTest, CopiesArePrivateWhateverTheUmask) {
    writeSmallDevice(root);
    // Both a permissive and a common umask are tried. The saved umask is restored right after each
    // run so later tests are unaffected.
    for (const mode_t mask : {mode_t(0), mode_t(022)}) {
        SCOPED_TRACE(mask);
        QDir(data).removeRecursively();
        const mode_t saved = ::umask(mask);
        run();
        ::umask(saved);
        expectLocalCopies();
        EXPECT_EQ(modeOf(data + "camera"), 0700u);
        for (const QString& name : cameraFiles()) EXPECT_EQ(modeOf(data + "camera/" + name), 0600u);
    }
    // A camera folder made earlier by someone else's rules is made private too.
    ASSERT_EQ(::chmod(QFile::encodeName(data + "camera").constData(), 0755), 0);
    // A second run over a camera folder changed to 0755 sets it back to 0700.
    run();
    EXPECT_EQ(modeOf(data + "camera"), 0700u);
}

TEST(ArrivalNames, CameraNamesWriteEverySlash) {
    // Every "/" is written as "SLASH", not only the first: "a/b/c.JPG" becomes
    // "aSLASHbSLASHc.JPG".
    EXPECT_EQ(ArrivalCopier::cameraName("100APPLE/IMG_0001.THM"), "100APPLESLASHIMG_0001.THM");
    EXPECT_EQ(ArrivalCopier::cameraName("a/b/c.JPG"), "aSLASHbSLASHc.JPG");
}

}  // namespace

namespace {

TEST_F(ArrivalTest, DemoDevicesArriveWhole) {
    struct Case {
        DemoOptions options;
        const char* list;
        const char* thumbnails;
    };
    // The second option set gives the 120x120 thumbnails and a different list. In both cases
    // Pdst.ant must equal the thumbnail file the case names.
    const Case cases[] = {
        {{}, "filelist1#8#3#4#", "PhotoData/Thumbnails/158x158.ithmb"},
        {{true, false, true}, "filelist1#2#3#4#", "PhotoData/Thumbnails/120x120.ithmb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        QDir(root).removeRecursively();
        ASSERT_TRUE(DemoDevice(c.options).write(root));
        EXPECT_EQ(run(), c.list);
        expectLocalCopies();
        EXPECT_EQ(readFile(data + "Pdst.ant"), readFile(root + "/" + c.thumbnails));
        // One camera file per photo of the DCIM tree, its thumbnail when it has one.
        QStringList expected;
        // Builds the expected camera list from the demo tree. For each JPG the file picked is its
        // .THM when one exists, else the JPG itself, with "100APPLE/" written as cameraName writes
        // it.
        for (const QString& name :
             QDir(root + "/DCIM/100APPLE").entryList({"*.JPG"}, QDir::Files)) {
            const QString base = name.chopped(4);
            const QString pick =
                QFileInfo::exists(root + "/DCIM/100APPLE/" + base + ".THM") ? base + ".THM" : name;
            expected << "100APPLESLASH" + pick;
            EXPECT_EQ(readFile(data + "camera/100APPLESLASH" + pick),
                      readFile(root + "/DCIM/100APPLE/" + pick));
        }
        expected.sort();
        // Guards against a demo tree without photos, where an empty expected list would pass
        // trivially.
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(cameraFiles(), expected);
    }
}

}  // namespace
