#include "DeviceFixture.h"
#include "connector/ArrivalCopier.h"
#include "connector/FolderDeviceSource.h"
#include "demo/DemoDevice.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

class ArrivalTest : public ::testing::Test {
protected:
    QString run() {
        QDir().mkpath(data);
        return ArrivalCopier(source, data, log, stopping).run();
    }
    QStringList cameraFiles() { return QDir(data + "camera").entryList(QDir::Files, QDir::Name); }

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

    EXPECT_EQ(run(), "filelist1#8#3#4#");
    const std::pair<const char*, const char*> copies[] = {
        {"PhotoData/Photos.sqlite", "Pdsq.ant"},
        {"PhotoData/Thumbnails/158x158.ithmb", "Pdst.ant"},
        {"Photos/Photo Database", "Pdbp.ant"},
        {"Photos/Thumbs/F3009_1.ithmb", "Pdaq.ant"},
        {"Photos/Thumbs/F3004_1.ithmb", "Pdap.ant"},
    };
    for (const auto& [device, local] : copies) {
        SCOPED_TRACE(local);
        EXPECT_EQ(readFile(data + local), readFile(root + "/" + device));
    }
    // A photo with a .THM thumbnail is shown from it; lower-case and other files are left alone.
    EXPECT_EQ(cameraFiles(), QStringList({"100APPLESLASHIMG_0001.THM", "100APPLESLASHIMG_0002.JPG",
                                          "101APPLESLASHIMG_0100.THM", "keep.txt"}));
    EXPECT_EQ(readFile(data + "camera/100APPLESLASHIMG_0001.THM"), patternBytes(500, 8));
    EXPECT_EQ(readFile(data + "camera/100APPLESLASHIMG_0002.JPG"), patternBytes(6000, 9));
    EXPECT_FALSE(QFileInfo::exists(log.path()));
}

TEST_F(ArrivalTest, AnnouncesOnlyWhatTheDeviceHas) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* list;
    };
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
        QDir(root).removeRecursively();
        QDir(data).removeRecursively();
        QDir().mkpath(root);
        c.make();
        EXPECT_EQ(run(), c.list);
        EXPECT_TRUE(cameraFiles().isEmpty());
        EXPECT_EQ(QDir(data).entryList(QDir::Files).filter(".part").size(), 0);
    }
}

TEST(ArrivalNames, CameraNamesWriteEverySlash) {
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
    const Case cases[] = {
        {{}, "filelist1#8#3#4#", "PhotoData/Thumbnails/158x158.ithmb"},
        {{true, false, true}, "filelist1#2#3#4#", "PhotoData/Thumbnails/120x120.ithmb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        QDir(root).removeRecursively();
        ASSERT_TRUE(DemoDevice(c.options).write(root));
        EXPECT_EQ(run(), c.list);
        for (const auto& [device, local] : {std::pair{"PhotoData/Photos.sqlite", "Pdsq.ant"},
                                            {c.thumbnails, "Pdst.ant"},
                                            {"Photos/Photo Database", "Pdbp.ant"},
                                            {"Photos/Thumbs/F3009_1.ithmb", "Pdaq.ant"},
                                            {"Photos/Thumbs/F3004_1.ithmb", "Pdap.ant"}}) {
            SCOPED_TRACE(local);
            EXPECT_EQ(readFile(data + local), readFile(root + "/" + device));
        }
        // One camera file per photo of the DCIM tree, its thumbnail when it has one.
        QStringList expected;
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
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(cameraFiles(), expected);
    }
}

}  // namespace
