/*
 * Tests FolderDeviceSource on a temporary tree: a device folder with two files, files beside it,
 * and three links, to a file outside, to a folder outside, and back at DCIM inside. Each test
 * builds a source on that root and checks listing, sizes, reads, refusal of any path leading out,
 * and presence that follows the folder.
 */
#include "DeviceFixture.h"
#include "connector/FolderDeviceSource.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

class FolderSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        base = tmp.path();
        root = base + "/device";
        writeFile(root + "/DCIM/100APPLE/IMG_0001.JPG", patternBytes(1000, 1));
        writeFile(root + "/Photos/Thumbs/F3008_1.ithmb", patternBytes(300, 2));
        // These files lie beside the device folder, not in it, so reading either means a path has
        // left the root.
        writeFile(base + "/secret.txt", "outside the device");
        writeFile(base + "/outside/inner.txt", "outside the device too");
        QFile::link(base + "/secret.txt", root + "/link-out");
        QFile::link(base + "/outside", root + "/dir-out");
        QFile::link(root + "/DCIM", root + "/dcim-in");
    }
    QTemporaryDir tmp;
    QString base, root;
};

TEST_F(FolderSourceTest, ListsSizesAndReadsInsideTheRoot) {
    FolderDeviceSource source(root);
    ASSERT_TRUE(source.isPresent());
    const auto entries = source.list("DCIM/100APPLE");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "IMG_0001.JPG");
    EXPECT_FALSE(entries->front().isFolder);
    EXPECT_EQ(source.fileSize("DCIM/100APPLE/IMG_0001.JPG"), 1000);
    // An absolute device path counts from the device root.
    EXPECT_EQ(source.readRange("/Photos/Thumbs/F3008_1.ithmb", 10, 20),
              patternBytes(300, 2).mid(10, 20));
    EXPECT_EQ(source.readAll("/DCIM/100APPLE/IMG_0001.JPG", 1 << 20), patternBytes(1000, 1));
    // A link that stays inside the root is followed.
    EXPECT_EQ(source.fileSize("dcim-in/100APPLE/IMG_0001.JPG"), 1000);
    // Offset 290 plus 11 bytes ends at 301, one past the 300-byte file, so the read fails instead
    // of coming back short.
    EXPECT_FALSE(source.readRange("Photos/Thumbs/F3008_1.ithmb", 290, 11));
    // A limit of 999 is one below the 1000-byte file, so the whole read is refused.
    EXPECT_FALSE(source.readAll("DCIM/100APPLE/IMG_0001.JPG", 999));
}

TEST_F(FolderSourceTest, NothingOutsideTheRootIsReachable) {
    FolderDeviceSource source(root);
    // "DCIM" is a folder and "" names the root itself, so both stay inside the root yet neither
    // opens as a file.
    for (const char* path : {"../secret.txt", "/../secret.txt", "DCIM/../../secret.txt",
                             "DCIM/100APPLE/../../../secret.txt", "link-out", "dir-out/inner.txt",
                             "/etc/passwd", "..", "DCIM", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(source.openFile(path));
        EXPECT_FALSE(source.fileSize(path));
    }
    EXPECT_FALSE(source.list("dir-out"));
    EXPECT_FALSE(source.list(".."));
    // Listing "/" lists the device root, not the host's root.
    EXPECT_TRUE(source.list("/"));
}

TEST_F(FolderSourceTest, PresenceFollowsTheFolder) {
    FolderDeviceSource source(base + "/not-yet");
    EXPECT_FALSE(source.isPresent());
    EXPECT_EQ(source.open("x"), DeviceAccess::Unavailable);
    // The same source sees the folder made after it was built, so presence is checked at each
    // call.
    QDir().mkpath(base + "/not-yet");
    EXPECT_TRUE(source.isPresent());
    EXPECT_EQ(source.open("x"), DeviceAccess::Ready);
}

}  // namespace
