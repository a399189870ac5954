// The usb source in this process, against the simulated iPhone: whole files read with reads asked
// ahead, and the answers still awaited when a copy ends early taken off the connection, so that
// the next request on it gets its own answer.
#include "DeviceFixture.h"
#include "common/EventLoop.h"
#include "common/SimulatedIphone.h"
#include "connector/CopyEngine.h"
#include "connector/DeviceMediaStore.h"
#include "connector/UsbDeviceSource.h"
#include "media/MediaStore.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ContentDigest.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr char kUdid[] = "00008030-001A2B3C4D5E6F70";
constexpr qsizetype kSize = (5 << 20) + 300001;  // five reads and a piece

class UsbSource : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        QDir().mkpath(tmp.path() + "/device/DCIM/100APPLE");
        QDir().mkpath(tmp.path() + "/out");
        writeFile(path("IMG_0001.MOV"), content);
        writeFile(path("IMG_0002.MOV"), patternBytes(kSize, 8));
        phone =
            std::make_unique<SimulatedIphone>(tmp.path() + "/device", tmp.path() + "/usbmuxd.sock");
        ASSERT_TRUE(phone->isReady());
        qputenv("USBMUXD_SOCKET_ADDRESS",
                QFile::encodeName("UNIX:" + tmp.path() + "/usbmuxd.sock"));
        ASSERT_EQ(source.open(kUdid).access(), DeviceAccess::Ready);
    }
    void TearDown() override {
        source.close();
        qunsetenv("USBMUXD_SOCKET_ADDRESS");
    }
    QString path(const QString& name) const { return tmp.path() + "/device/DCIM/100APPLE/" + name; }

    // Copies [offset, offset + count) of the device file into out/NAME; the copy's outcome.
    bool copy(std::unique_ptr<DeviceFile> file, std::int64_t offset, std::int64_t count,
              const QString& name, const CopyProgress& progress = {}) {
        if (!file)
            return false;
        StreamedFileWriter out(tmp.path() + "/out/" + name, Placement::Replace);
        QString error;
        ContentDigest digest;
        return out.open() &&
               copyDeviceBytes(*file, offset, count, out, progress, &error, &digest) &&
               out.commit().ok;
    }
    QByteArray copied(const QString& name) const { return readFile(tmp.path() + "/out/" + name); }

    QTemporaryDir tmp;
    QByteArray content = patternBytes(kSize, 7);
    std::unique_ptr<SimulatedIphone> phone;
    UsbDeviceSource source;
};

TEST_F(UsbSource, WholeFilesAndRangesReadWithReadsAskedAhead) {
    struct Case {
        std::int64_t offset;
        std::int64_t count;
    };
    for (const Case c : {Case{0, kSize}, Case{1, kSize - 1}, Case{(2 << 20) - 5, 1 << 20},
                         Case{kSize - 10, 10}, Case{0, 0}}) {
        SCOPED_TRACE(c.offset);
        ASSERT_TRUE(
            copy(source.openFile("DCIM/100APPLE/IMG_0001.MOV"), c.offset, c.count, "range"));
        EXPECT_EQ(copied("range"), content.mid(c.offset, c.count));
    }
}

TEST_F(UsbSource, AFileShorterThanListedFailsAndTheConnectionGoesOn) {
    // Listed at its full size, then cut short on the phone before it is read.
    ASSERT_TRUE(QFile::resize(path("IMG_0001.MOV"), kSize / 2));
    EXPECT_FALSE(
        copy(source.openListedFile("DCIM/100APPLE/IMG_0001.MOV", kSize), 0, kSize, "short"));
    // A copy the writer stops half-way leaves reads asked ahead behind it.
    EXPECT_FALSE(copy(source.openFile("DCIM/100APPLE/IMG_0002.MOV"), 0, kSize, "stopped",
                      [](std::int64_t done) { return done < (1 << 20); }));
    // Every connection still answers its own requests, in order.
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(copy(source.openFile("DCIM/100APPLE/IMG_0002.MOV"), 0, kSize, "whole"));
        EXPECT_EQ(copied("whole"), patternBytes(kSize, 8));
    }
    EXPECT_TRUE(source.isPresent());
}

// Parts of many files asked at once: each gives what it alone would, whatever the others are;
// the phone closes every file opened, and the connection goes on answering in order. The local
// folder gives the same.
TEST_F(UsbSource, PartsOfManyFilesAskedTogetherGiveEachItsOwnAndEveryFileIsClosed) {
    const QString device = tmp.path() + "/device/";
    const QByteArray thumb = patternBytes(11806, 1);
    const QByteArray exact = patternBytes(4096, 2);
    writeFile(device + "PhotoData/thumb.JPG", thumb);
    writeFile(device + "PhotoData/exact.JPG", exact);
    writeFile(device + "PhotoData/larger.JPG", patternBytes(4097, 3));
    QDir().mkpath(device + "PhotoData/folder.JPG");
    const QString movie = "DCIM/100APPLE/IMG_0001.MOV";
    struct Case {
        const char* name;
        FilePartsRequest asked;
        std::optional<FileParts> expected;
    };
    const Case cases[] = {
        {"a small file, whole",
         {"PhotoData/thumb.JPG", -1, 65536, false},
         FileParts{thumb, {}, thumb.size()}},
        {"a file of the most asked, whole",
         {"PhotoData/exact.JPG", -1, 4096, false},
         FileParts{exact, {}, exact.size()}},
        {"a file larger than the most asked", {"PhotoData/larger.JPG", -1, 4096, false}, {}},
        {"a folder", {"PhotoData/folder.JPG", -1, 4096, false}, {}},
        {"no such file", {"PhotoData/none.JPG", -1, 4096, false}, {}},
        {"a path out of the media folder", {"../outside.JPG", -1, 4096, false}, {}},
        {"both ends of a listed file",
         {movie, kSize, 10000, true},
         FileParts{content.left(10000), content.right(10000), kSize}},
        {"the start of a listed file",
         {movie, kSize, 10000, false},
         FileParts{content.left(10000), {}, kSize}},
        {"ends that meet",
         {"PhotoData/thumb.JPG", thumb.size(), 8000, true},
         FileParts{thumb.left(8000), thumb.mid(8000), thumb.size()}},
        {"a file shorter than listed", {"PhotoData/exact.JPG", 5000, 8000, false}, {}},
    };
    writeFile(tmp.path() + "/outside.JPG", exact);
    std::vector<FilePartsRequest> asked;
    for (const Case& c : cases) asked.push_back(c.asked);
    DeviceMediaStore usb(source);
    LocalMediaFolder folder(device);
    for (MediaStore* store : {static_cast<MediaStore*>(&usb), static_cast<MediaStore*>(&folder)}) {
        // Again and again: the closes of one round are answered during the next.
        for (int round = 0; round < 20; ++round) {
            const auto got = store->readFileParts(asked);
            ASSERT_EQ(got.size(), std::size(cases));
            for (std::size_t k = 0; k < got.size(); ++k) {
                SCOPED_TRACE(cases[k].name);
                ASSERT_EQ(got[k].has_value(), cases[k].expected.has_value());
                if (!got[k])
                    continue;
                EXPECT_EQ(got[k]->start, cases[k].expected->start);
                EXPECT_EQ(got[k]->tail, cases[k].expected->tail);
                EXPECT_EQ(got[k]->size, cases[k].expected->size);
            }
        }
    }
    ASSERT_TRUE(copy(source.openFile("DCIM/100APPLE/IMG_0002.MOV"), 0, kSize, "after"));
    EXPECT_EQ(copied("after"), patternBytes(kSize, 8));
    EXPECT_TRUE(pumpUntil([&] { return phone->query("open-files") == "0"; }, 5000));
    EXPECT_TRUE(source.isPresent());
}

}  // namespace
