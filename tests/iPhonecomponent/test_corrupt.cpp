// Truncations at every length and random byte flips of a libgpod-written Photo Database, through
// the reader, the locator and the thumbnail readers. Run under AddressSanitizer and
// UndefinedBehaviorSanitizer by scripts/sanitize-fuzz.sh; any report fails it.

#include "LibgpodDevice.h"

#include "iPhonecomponent/ThumbnailDecoder.h"
#include "iPhonecomponent/TiPhone.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace lumidrop;
using namespace lumidrop::testing;

namespace {

class CorruptDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        const QString mount = dir->filePath("iphone");
        const QStringList files = {dir->filePath("a.png"), dir->filePath("b.jpg")};
        QImage(400, 300, QImage::Format_RGB888).save(files[0]);
        QImage(200, 400, QImage::Format_RGB888).save(files[1]);
        error = writeLibgpodDevice(mount, files, {{"One", {0}}, {"Both", {1, 0}}});
        QFile f(mount + "/Photos/Photo Database");
        if (f.open(QIODevice::ReadOnly))
            database = f.readAll();
        thumbnails = mount + "/Photos/Thumbs/F3009_1.ithmb";
        // The fuzzers start from this file when the sanitizer script asks for seeds.
        const QString seeds = qEnvironmentVariable("LUMIDROP_FUZZ_SEED_DIR");
        if (!seeds.isEmpty())
            QFile::copy(f.fileName(), seeds + "/libgpod-photo-database");
    }
    static void TearDownTestSuite() { delete dir; }

    // Everything that reads the database; the model must stay consistent whatever the bytes.
    static void exercise(const QByteArray& bytes) {
        const PhotoDatabaseContent content = PhotoDatabaseParser::parse(bytes);
        ASSERT_EQ(content.imageIds.size(), content.imagePositions.size());
        ASSERT_EQ(content.albums.size(), content.albumItems.size());
        for (const QString& pos : content.imagePositions) ASSERT_LT(pos.toLongLong(), bytes.size());
        // The records the index gives, and positions no index would give, near and past the end.
        QList<std::uint64_t> records = content.recordById.values().mid(0, 8);
        records << 0 << std::uint64_t(bytes.size()) - 3 << std::uint64_t(bytes.size()) + 100;
        const LibraryThumbnailFile f3009(thumbnails, kF3009Thumbnail);
        for (const std::uint64_t record : records) {
            for (int wanted : {1000, 16, 15, 14, 13}) locatePicture(bytes, record, wanted);
            f3009.read(bytes, record, 16);
        }
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString error;
    static inline QByteArray database;
    static inline QString thumbnails;
};

}  // namespace

TEST_F(CorruptDatabase, EveryTruncationStopsQuietly) {
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_GT(database.size(), 1000);
    for (qsizetype length = 0; length <= database.size(); ++length) {
        exercise(database.left(length));
        if (::testing::Test::HasFatalFailure())
            FAIL() << "at length " << length;
    }
}

TEST_F(CorruptDatabase, RandomByteFlipsStopQuietly) {
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    std::mt19937 rng(20240601);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = database;
        const int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            const auto at = qsizetype(rng() % std::uint32_t(bytes.size()));
            // Half the flips hit the top byte of a field, where lengths and counts become absurd.
            bytes[at] = char(rng() % 2 ? 0xFF : (bytes[at] ^ char(1 << (rng() % 8))));
        }
        exercise(bytes);
        if (::testing::Test::HasFatalFailure())
            FAIL() << "in round " << round;
    }
}
