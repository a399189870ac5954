/*
 * Tests read_photodatabase on Pdbp.ant files made by PhotoDbBuilder. It fills TiPhone's album
 * names, album membership lists, image IDs, image record positions, raw bytes and section
 * descriptors, and recordPosition looks a record up by ID. A fresh read replaces the earlier
 * results, while a missing file keeps them. Sections may come in any order, and a section of
 * unknown type leaves only its own part empty. A damaged file clears the whole model.
 */
#include "PhotoDbBuilder.h"

#include "iPhonecomponent/ImageRecord.h"
#include "iPhonecomponent/TiPhone.h"
#include "platform/LeReader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::testing;

namespace {

// Images 64 and 65 each have one default container and 66 has none. Album "Empty" checks that an
// album without members still gets an entry.
PhotoDbBuilder sampleDatabase() {
    PhotoDbBuilder b;
    b.images = {{64, {{}}}, {65, {{}}}, {66, {}}};
    b.albums = {{"Photo Library", {64, 65, 66}}, {"Holiday", {65}}, {"Empty", {}}};
    return b;
}

class PhotoDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        iphone.setProcessInstalledPath(dir.path() + "/");
    }
    // WriteOnly truncates the file. QFile closes when it goes out of scope, so the bytes are on
    // disk before the test reads them.
    void writeDb(const QByteArray& bytes) {
        QFile f(dir.filePath("Pdbp.ant"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
    TiPhone iphone;
};

}  // namespace

TEST_F(PhotoDatabaseTest, ReadsAlbumsImagesAndSections) {
    const QByteArray db = sampleDatabase().build();
    writeDb(db);
    iphone.read_photodatabase();

    EXPECT_EQ(iphone.PhotoAlbums, (QStringList{"Photo Library", "Holiday", "Empty"}));
    ASSERT_EQ(iphone.PhotoAlbumsItems.size(), 3);
    // Each membership list starts with the album's index as text and then lists its image IDs in
    // order.
    EXPECT_EQ(iphone.PhotoAlbumsItems[0], (QStringList{"0", "64", "65", "66"}));
    EXPECT_EQ(iphone.PhotoAlbumsItems[1], (QStringList{"1", "65"}));
    EXPECT_EQ(iphone.PhotoAlbumsItems[2], (QStringList{"2"}));  // an empty album: its index only
    EXPECT_EQ(iphone.PhotoImagesIDList, (QStringList{"64", "65", "66"}));
    ASSERT_EQ(iphone.PhotoImagesPOSList.size(), 3);
    LeReader r(db);
    for (int i = 0; i < 3; ++i) {
        // Each position is the byte offset of an image record, which starts with "mhii" and holds
        // its ID at record offset 16.
        const quint64 pos = iphone.PhotoImagesPOSList[i].toULongLong();
        EXPECT_EQ(r.bytes(pos, 4), QByteArrayView("mhii"));
        EXPECT_EQ(QString::number(r.u32(pos + 16)), iphone.PhotoImagesIDList[i]);
    }
    EXPECT_EQ(iphone.PhotoDatabase, db);
    // Sections sit back to back after the 132-byte file header.
    EXPECT_EQ(iphone.PhotomhsdList[0].position, 132u);
    // The second section starts exactly where the first ends: 132 plus the first section's total
    // length.
    EXPECT_EQ(iphone.PhotomhsdList[0].headerLength, 96u);
    EXPECT_EQ(iphone.PhotomhsdList[1].position, 132u + iphone.PhotomhsdList[0].totalLength);
}

TEST_F(PhotoDatabaseTest, SectionOrderDoesNotMatter) {
    PhotoDbBuilder b = sampleDatabase();
    writeDb(b.build());
    iphone.read_photodatabase();
    const QStringList albums = iphone.PhotoAlbums;
    const QList<QStringList> items = iphone.PhotoAlbumsItems;
    const QStringList ids = iphone.PhotoImagesIDList;

    // The sections are written in the order 2, 1, 3. The parsed lists must not change, but the
    // stored positions do.
    b.sectionOrder = {2, 1, 3};
    const QByteArray reordered = b.build();
    writeDb(reordered);
    iphone.read_photodatabase();
    EXPECT_EQ(iphone.PhotoAlbums, albums);
    EXPECT_EQ(iphone.PhotoAlbumsItems, items);
    EXPECT_EQ(iphone.PhotoImagesIDList, ids);
    // PhotomhsdList is indexed by section kind, not by file order, so album slot 1 now holds
    // position 132.
    EXPECT_EQ(iphone.PhotomhsdList[1].position, 132u);  // the album section comes first now
    LeReader r(reordered);
    EXPECT_EQ(r.u32(iphone.PhotoImagesPOSList[0].toULongLong() + 16), 64u);
}

TEST_F(PhotoDatabaseTest, NamesAreUtf8WhateverTheObjectSaysAndMayBeEmpty) {
    PhotoDbBuilder b;
    // Names are read as UTF-8 whatever the third field says. An empty name comes back as a null
    // QString.
    b.albums = {{"Sommer \xc3\xa4\xe2\x82\xac", {}, 2}, {"", {}}};
    writeDb(b.build());
    iphone.read_photodatabase();
    EXPECT_EQ(iphone.PhotoAlbums, (QStringList{QString::fromUtf8("Sommer ä€"), QString()}));
}

TEST_F(PhotoDatabaseTest, ReadingTwiceGivesTheSameListsAndAMissingFileKeepsThem) {
    writeDb(sampleDatabase().build());
    iphone.read_photodatabase();
    // A second read replaces the lists, so the counts stay at 3 rather than doubling.
    iphone.read_photodatabase();
    EXPECT_EQ(iphone.PhotoAlbums.size(), 3);
    EXPECT_EQ(iphone.PhotoAlbumsItems.size(), 3);
    EXPECT_EQ(iphone.PhotoImagesIDList.size(), 3);
    EXPECT_EQ(iphone.PhotoImagesPOSList.size(), 3);

    QFile::remove(dir.filePath("Pdbp.ant"));
    iphone.read_photodatabase();
    EXPECT_EQ(iphone.PhotoAlbums.size(), 3);
    EXPECT_EQ(iphone.PhotoImagesIDList.size(), 3);
}

TEST_F(PhotoDatabaseTest, LookUpFindsTheFirstOfDuplicatesAndNothingForAnUnknownId) {
    PhotoDbBuilder b;
    // ID 20 appears twice. recordPosition must return the first record's offset and nothing for an
    // ID that is absent.
    b.images = {{10, {}}, {20, {}}, {20, {}}};
    writeDb(b.build());
    iphone.read_photodatabase();
    ASSERT_EQ(iphone.PhotoImagesPOSList.size(), 3);
    const auto pos = [&](int i) { return iphone.PhotoImagesPOSList[i].toULongLong(); };
    EXPECT_EQ(iphone.recordPosition(20), pos(1));
    EXPECT_EQ(iphone.recordPosition(10), pos(0));
    EXPECT_FALSE(iphone.recordPosition(99).has_value());
}

TEST_F(PhotoDatabaseTest, UnknownSectionTypeIsNotRecordedAndItsPartStaysEmpty) {
    PhotoDbBuilder b = sampleDatabase();
    QByteArray db = b.build();
    // Turn the album section (second) into type 7.
    LeReader r(db);
    // The first section's total length is at 132 + 8, which gives the start of the second section.
    // That section's type field at +12 is overwritten with 7.
    const quint32 second = 132 + r.u32(132 + 8);
    LeWriter(db).patchU32(second + 12, 7);
    writeDb(db);
    iphone.read_photodatabase();
    EXPECT_TRUE(iphone.PhotoAlbums.isEmpty());
    EXPECT_EQ(iphone.PhotomhsdList[1], SectionDescriptor{});
    EXPECT_EQ(iphone.PhotoImagesIDList.size(), 3);
}

TEST_F(PhotoDatabaseTest, ADamagedFileLeavesTheWholeModelEmpty) {
    // A good read first, so that leftovers of it would show.
    writeDb(sampleDatabase().build());
    ASSERT_TRUE(iphone.read_photodatabase());
    ASSERT_FALSE(iphone.PhotoAlbums.isEmpty());

    QByteArray db = sampleDatabase().build();
    LeReader r(db);
    // Image list: count 0xFFFFFFFF, and the first record claims total length 0; album list: count
    // 0xFFFFFFFF. The albums parse, the images do not: nothing of either may stay.
    const quint32 list = 132 + 96;
    LeWriter w(db);
    w.patchU32(list + 8, 0xFFFFFFFF);
    w.patchU32(list + 92 + 8, 0);
    // The album list sits 96 bytes into the second section. Its count is set to 0xFFFFFFFF as
    // well.
    const quint32 albums = 132 + r.u32(132 + 8) + 96;
    w.patchU32(albums + 8, 0xFFFFFFFF);
    writeDb(db);
    QString error;
    // The read returns false and reports "damaged". Everything from the earlier good read must
    // then be gone, including the raw bytes and lookups by ID.
    EXPECT_FALSE(iphone.read_photodatabase(&error));
    EXPECT_TRUE(error.contains("damaged")) << error.toStdString();
    EXPECT_TRUE(iphone.PhotoAlbums.isEmpty());
    EXPECT_TRUE(iphone.PhotoAlbumsItems.isEmpty());
    EXPECT_TRUE(iphone.PhotoImagesIDList.isEmpty());
    EXPECT_TRUE(iphone.PhotoImagesPOSList.isEmpty());
    EXPECT_TRUE(iphone.PhotoDatabase.isEmpty());
    EXPECT_EQ(iphone.PhotomhsdList[0], SectionDescriptor{});
    EXPECT_FALSE(iphone.recordPosition(64).has_value());

    // A file that is not there at all leaves the model as it was.
    writeDb(sampleDatabase().build());
    ASSERT_TRUE(iphone.read_photodatabase());
    QFile::remove(dir.filePath("Pdbp.ant"));
    EXPECT_FALSE(iphone.read_photodatabase());
    EXPECT_EQ(iphone.PhotoAlbums.size(), 3);
}
