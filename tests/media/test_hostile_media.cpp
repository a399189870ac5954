// The Camera Roll and its tiles from odd and hostile device content: databases whose tables are
// not tables, capture times that are not times, folders of tens of thousands of Live Photos, and
// the picture kinds a phone keeps besides its own (palettes, 1 bit, GIF, 16 bits, grey, CMYK).

#include "common/HostileDevice.h"
#include "common/TestFiles.h"
#include "common/TestImages.h"
#include "media/CameraRoll.h"
#include "media/ImageCodecs.h"
#include "media/Thumbnailer.h"

#include <QBuffer>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <sys/stat.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

// This is the path where CameraRoll looks for the library inside a device root. The writeDatabase
// calls below are handed the same path, so the two must stay in step.
QString databaseOf(const QTemporaryDir& dir) {
    return dir.path() + "/PhotoData/Photos.sqlite";
}

// A device folder of files in one camera folder, listed without touching a disk.
class ListedFolder : public MediaStore {
public:
    // Lists DCIM as holding one folder, 100APPLE, and lists the given files in that folder. Every
    // other path gives no listing and open gives no source, so the code under test sees only
    // listing data.
    explicit ListedFolder(std::vector<MediaEntry> files) : files_(std::move(files)) {}
    std::optional<std::vector<MediaEntry>> list(const QString& path) override {
        if (path == "DCIM")
            return std::vector<MediaEntry>{{"100APPLE", true, -1, 0}};
        if (path == "DCIM/100APPLE")
            return files_;
        return std::nullopt;
    }
    std::unique_ptr<RangedSource> open(const QString&) override { return nullptr; }

private:
    std::vector<MediaEntry> files_;
};

}  // namespace

// Each case plants a Photos.sqlite whose ZASSET is not a plain stored table, or whose reads would
// be unbounded. fromDatabase must refuse it, a note must carry the given text, and assetTable must
// list nothing. An empty said text matches any notes, so the third case checks only the refusal
// and the empty table.
TEST(HostileDatabase, OnlyStoredTablesAreReadWithinBoundsAndWhatIsRefusedIsSaid) {
    const struct {
        const char* name;
        std::function<void(const QString& root)> write;
        const char* said;
    } cases[] = {
        {"a view over an endless query", [](const QString& root) { writeViewAssetDevice(root, 0); },
         "ZASSET is not a stored table"},
        {"a virtual table",
         [](const QString& root) {
             writeDatabase(root + "/PhotoData/Photos.sqlite",
                           "CREATE VIRTUAL TABLE ZASSET USING fts5(ZDIRECTORY, ZFILENAME)");
         },
         "ZASSET is not a stored table"},
        {"a name computed to 100 MB on every read",
         [](const QString& root) {
             writeDatabase(root + "/PhotoData/Photos.sqlite",
                           "CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZDIRECTORY VARCHAR, "
                           "ZFILENAME VARCHAR GENERATED ALWAYS AS (printf('%.*c', 100000000, "
                           "'x')) VIRTUAL); INSERT INTO ZASSET (Z_PK, ZDIRECTORY) VALUES (1, "
                           "'DCIM/100APPLE')");
         },
         ""},  // never read: such a column is not among the table's columns
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir device;
        c.write(device.path());
        LocalMediaFolder store(device.path());
        QStringList notes;
        EXPECT_FALSE(CameraRoll::fromDatabase(databaseOf(device), store, &notes));
        EXPECT_TRUE(notes.join('\n').contains(c.said)) << notes.join('\n').toStdString();
        EXPECT_TRUE(CameraRoll::assetTable(databaseOf(device)).isEmpty());
    }
}

TEST(HostileDatabase, ATableOfMoreRowsThanAnyPhoneHoldsIsCutAtTheCap) {
    QTemporaryDir device;
    writeAssetTable(device.path(), "");
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(databaseOf(device)).constData(), &db);
    // The recursive query counts n from 1 to 300001 and inserts a row for each, one past the
    // 300000 rows the reader keeps. Capture seconds run from 700000001 upward.
    execSql(db,
            "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r LIMIT 300001) "
            "INSERT INTO ZASSET (Z_PK, ZDIRECTORY, ZFILENAME, ZDATECREATED) SELECT n, "
            "'DCIM/100APPLE', 'IMG_' || n || '.JPG', 700000000 + n FROM r");
    sqlite3_close(db);
    LocalMediaFolder store(device.path());
    QStringList notes;
    const auto assets = CameraRoll::fromDatabase(databaseOf(device), store, &notes);
    ASSERT_TRUE(assets);
    // The first 300000 rows are kept, and the cut is reported once, as the only note.
    EXPECT_EQ(assets->size(), 300'000);
    EXPECT_EQ(notes, QStringList{"Photos.sqlite: ZASSET holds more than 300000 rows: only the "
                                 "first 300000 are listed"});
}

TEST(HostileDatabase, ACaptureTimeThatIsNoTimeIsUnknownAndThePhotoHasItsFilesTime) {
    QTemporaryDir device;
    // Every file gets this modification time, so any photo whose database time is refused must
    // show exactly this value.
    const QDateTime fileTime(QDate(2023, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    const char* names[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG",
                           "IMG_0004.JPG", "IMG_0005.JPG", "IMG_0006.JPG"};
    for (const char* name : names) {
        const QString path = device.path() + "/DCIM/100APPLE/" + name;
        writeFile(path, "photo");
        // The file is opened only so that setFileTime can change its modification time.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(fileTime, QFileDevice::FileModificationTime));
    }
    // Seconds since 2001: a real time, text, a blob, the year 1687, the year 2500, none.
    writeAssetTable(device.path(),
                    "(1,'DCIM/100APPLE','IMG_0001.JPG','a',0,0,0,0,1,1,1,0,700000000),"
                    "(2,'DCIM/100APPLE','IMG_0002.JPG','b',0,0,0,0,1,1,1,0,'2024-06-01'),"
                    "(3,'DCIM/100APPLE','IMG_0003.JPG','c',0,0,0,0,1,1,1,0,x'0102'),"
                    "(4,'DCIM/100APPLE','IMG_0004.JPG','d',0,0,0,0,1,1,1,0,-9960000000),"
                    "(5,'DCIM/100APPLE','IMG_0005.JPG','e',0,0,0,0,1,1,1,0,15800000000),"
                    "(6,'DCIM/100APPLE','IMG_0006.JPG','f',0,0,0,0,1,1,1,0,NULL)");
    LocalMediaFolder store(device.path());
    QStringList notes;
    const auto assets = CameraRoll::fromDatabase(databaseOf(device), store, &notes);
    ASSERT_TRUE(assets);
    QMap<QString, std::optional<std::int64_t>> captured;
    for (const CameraAsset& a : *assets) captured[a.devicePath.section('/', -1)] = a.capturedMs;
    // 978307200 seconds lie between the Unix epoch and 2001, so 700000000 database seconds become
    // (700000000 + 978307200) * 1000 milliseconds.
    EXPECT_EQ(captured["IMG_0001.JPG"], std::int64_t(700000000 + 978307200) * 1000);
    // Text, a blob and the two times outside the accepted range are each refused and fall back to
    // the file's time. These are the four counted in the one note.
    for (const char* name : {"IMG_0002.JPG", "IMG_0003.JPG", "IMG_0004.JPG", "IMG_0005.JPG"})
        EXPECT_EQ(captured[name], fileTime.toMSecsSinceEpoch()) << name;
    EXPECT_EQ(captured["IMG_0006.JPG"], std::nullopt);  // none said: none known
    ASSERT_EQ(notes.size(), 1);
    EXPECT_TRUE(notes[0].startsWith("Photos.sqlite: 4 capture times are not times"))
        << notes[0].toStdString();
}

TEST(LivePhotos, FortyThousandInOneFolderFindTheirVideosInOnePass) {
    // Each photo looked through every file of its folder for its video: 8,000 Live Photos took
    // half a minute, forty thousand would take an hour.
    constexpr int kPhotos = 40'000;
    // Every stem gets a HEIC and a video whose extension is lowercase when i is a multiple of 3,
    // and IMG_00007 also gets an MP4. rows holds database values for the HEICs only.
    std::vector<MediaEntry> files;
    std::string rows;
    for (int i = 0; i < kPhotos; ++i) {
        // The number is zero-padded to five digits, as in IMG_00042. The check below reads it back
        // from the last five characters of the stem.
        const QString stem = QStringLiteral("IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
        files.push_back({stem + ".HEIC", false, 1000, 1});
        // Letter case differs on some; one photo has two videos: the first by name is its own.
        files.push_back({stem + (i % 3 == 0 ? ".mov" : ".MOV"), false, 500, 1});
        if (i == 7)
            files.push_back({stem + ".MP4", false, 500, 1});
        rows += std::string(i ? ",(" : "(") + std::to_string(i + 1) + ",'DCIM/100APPLE','" +
                stem.toStdString() + ".HEIC','u" + std::to_string(i) + "',0,2,0,0,1,1,1,0," +
                std::to_string(700000000 + i) + ")";
    }
    ListedFolder store(files);
    const CameraAssets fromFolders = CameraRoll::fromFolders(store);
    ASSERT_EQ(fromFolders.size(), kPhotos + 1);  // the second video of IMG_00007 is a video
    QTemporaryDir device;
    writeAssetTable(device.path(), rows);
    // The database names only the photos and is given the same listing, so it must yield exactly
    // kPhotos assets.
    const auto fromDatabase = CameraRoll::fromDatabase(databaseOf(device), store);
    ASSERT_TRUE(fromDatabase);
    ASSERT_EQ(fromDatabase->size(), kPhotos);
    // Both sources must pair every photo with the one video expected for it.
    for (const CameraAssets* assets : {&fromFolders, fromDatabase.operator->()}) {
        int paired = 0;
        for (const CameraAsset& a : *assets) {
            if (a.kind != CameraAsset::Kind::LivePhoto)
                continue;
            ++paired;
            // chopped(5) drops .HEIC, so IMG_00003.HEIC gives the stem IMG_00003, paired with
            // IMG_00003.mov because 3 is a multiple of 3. For IMG_00007, .MOV sorts before .MP4
            // and so is first by name.
            const QString stem = a.devicePath.chopped(5);
            const int i = stem.right(5).toInt();
            EXPECT_EQ(a.companionPath, i == 7 ? stem + ".MOV" : stem + (i % 3 ? ".MOV" : ".mov"));
        }
        EXPECT_EQ(paired, kPhotos);
    }
}

namespace {

// A picture with flat areas of a few colours and an edge of every kind, of an odd size.
QImage fewColours(QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(220, 30, 30), qRgb(30, 160, 60), qRgb(40, 60, 210),
                            qRgb(250, 220, 40)};
    // x * 2 / width is 0 on the left half and 1 on the right, and the same holds for y, giving
    // four flat quadrants. At width 645, x = 322 gives 644 / 645 = 0 and x = 323 gives 646 / 645 =
    // 1.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, colours[(x * 2 / size.width()) + 2 * (y * 2 / size.height())]);
    return picture;
}

QByteArray saved(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT, not ASSERT, because a fatal gtest assertion cannot sit in a function that returns a
    // value. A failed save leaves the bytes empty, which the test's isEmpty check then stops.
    EXPECT_TRUE(picture.save(&buffer, format, 95));
    return bytes;
}

// A GIF of an 8-bit picture: every pixel one LZW code of 9 bits, the table cleared before it
// would grow (what an "uncompressed" GIF writer does).
QByteArray gifOf(const QImage& indexed) {
    QByteArray out("GIF89a");
    // Writes 16-bit fields low byte first, as GIF stores them.
    const auto le16 = [&](int v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    le16(indexed.width());
    le16(indexed.height());
    out += char(0xF7);  // a global table of 256 colours
    // Background colour index 0 and no aspect ratio.
    out += char(0);
    out += char(0);
    for (int i = 0; i < 256; ++i) {
        // Entries past the picture's own colours are filled with black, so the table always holds
        // 256 entries.
        const QRgb c = i < indexed.colorCount() ? indexed.color(i) : 0;
        out += char(qRed(c));
        out += char(qGreen(c));
        out += char(qBlue(c));
    }
    out += char(0x2C);
    le16(0);
    le16(0);
    le16(indexed.width());
    le16(indexed.height());
    // No local colour table and no interlacing.
    out += char(0);
    out += char(8);  // the smallest code size
    QByteArray data;
    quint32 bits = 0;
    int count = 0;
    // Packs each 9-bit code from the lowest bit up, as GIF orders them, and writes out every whole
    // byte. At most 7 bits wait in bits between calls.
    const auto code = [&](int c) {
        bits |= quint32(c) << count;
        count += 9;
        while (count >= 8) {
            data += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    // With a minimum code size of 8, 256 is the clear code and 257 the end code. A clear every 250
    // codes keeps the decoder's table below 512 entries, so codes never need a tenth bit. Starting
    // the count at 250 puts a clear before the first pixel.
    int sinceClear = 250;
    for (int y = 0; y < indexed.height(); ++y)
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear++ == 250) {
                code(256);
                sinceClear = 1;
            }
            code(indexed.constScanLine(y)[x]);
        }
    code(257);
    // Writes the last partial byte, with its unused high bits zero.
    if (count > 0)
        data += char(bits & 0xFF);
    // The data goes out in sub-blocks of at most 255 bytes, each led by its length. The zero block
    // and 0x3B then end the image and the file.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out += char(block.size());
        out += block;
    }
    out += char(0);
    out += char(0x3B);
    return out;
}

// A CMYK JPEG as Photoshop writes it: inverted inks and Adobe's marker.
QByteArray cmykJpegOf(const QImage& picture) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // libjpeg's standard error manager exits the process on a fatal error, so a failure here ends
    // the whole test run.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer and sets size when compression finishes. The
    // buffer is copied below and then released with std::free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(picture.width());
    cinfo.image_height = JDIMENSION(picture.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(size_t(picture.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, int(cinfo.next_scanline));
            // No black ink; each colour's ink stored inverted.
            row[size_t(x) * 4 + 0] = uchar(qRed(c));
            row[size_t(x) * 4 + 1] = uchar(qGreen(c));
            row[size_t(x) * 4 + 2] = uchar(qBlue(c));
            row[size_t(x) * 4 + 3] = 255;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

}  // namespace

TEST(Thumbnails, PalettesOneBitGifSixteenBitGreyAndCmykGiveTheirOwnColours) {
    // Larger than twice a tile, so the picture is scaled when read; of odd sizes.
    const QImage picture = fewColours(QSize(645, 389));
    // Threshold dithering adds no dither pattern, so each flat quadrant stays a single palette
    // entry.
    const QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QImage mono = picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    // expected is what the tile must look like: the converted picture for palette, 1-bit and grey,
    // and the original for 16-bit and CMYK, whose encodings keep its colours. The GIF is passed as
    // MediaType::Other.
    const struct {
        const char* name;
        QByteArray bytes;
        MediaType type;
        QImage expected;
    } cases[] = {
        {"palette PNG", saved(indexed, "PNG"), MediaType::Png, indexed},
        {"1-bit PNG", saved(mono, "PNG"), MediaType::Png, mono},
        {"GIF", gifOf(indexed), MediaType::Other, indexed},
        {"16-bit PNG", saved(picture.convertToFormat(QImage::Format_RGBX64), "PNG"), MediaType::Png,
         picture},
        {"grey JPEG", saved(grey, "JPEG"), MediaType::Jpeg, grey},
        {"CMYK JPEG", cmykJpegOf(picture), MediaType::Jpeg, picture},
        {"odd-sized JPEG", saved(fewColours(QSize(161, 97)), "JPEG"), MediaType::Jpeg,
         fewColours(QSize(161, 97))},
    };
    // Tiles fit within 160 pixels. Each tile is decoded from its JPEG and must have the size
    // fitWithin gives for the expected picture.
    const ThumbnailMaker maker(160);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        MemorySource file(c.bytes);
        const auto tile = maker.fromFile(file, c.type);
        ASSERT_TRUE(tile);
        const QImage shown = QImage::fromData(tile->jpeg, "JPEG");
        ASSERT_EQ(shown.size(), fitWithin(c.expected.size(), 160));
        const QImage expected =
            c.expected.convertToFormat(QImage::Format_RGB32)
                .scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // Both pictures are compared at the tile's size after smooth scaling. A mean difference
        // under 8 leaves room for JPEG loss and differing scalers, but not for colours taken from
        // the wrong palette entries or inks left inverted.
        EXPECT_LT(meanDifference(shown, expected), 8.0);
    }
}
