/*
 * Checks the EXIF code in media/Exif.h against TIFF blocks built by ExifWriter::tiff from known
 * fields, so each value read can be compared with the value written. parseExifTiff gets intact,
 * damaged and truncated blocks. readJpegExif scans a MemorySource holding a JPEG assembled here
 * from segments, looking for the APP1 that starts with the Exif header. heifExifTiff strips a HEIF
 * payload's own header. applyExifOrientation is checked pixel by pixel for all eight orientations.
 * The helpers in the anonymous namespace build every byte string in memory.
 */
#include "demo/ExifWriter.h"
#include "media/Exif.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace lumidrop;

namespace {

QByteArray smallJpegBytes() {
    // A few bytes that start like a JPEG: the parser must not decode them.
    return QByteArray("\xFF\xD8\xFF\xDB\x00\x04\x00\x00\xFF\xD9", 10);
}

// Sets every field the reader returns, including a thumbnail, in the chosen byte order.
// Orientation 6 is one of the values that swap width and height.
ExifFields sampleFields(ByteOrder order) {
    ExifFields f;
    f.order = order;
    f.orientation = 6;
    f.make = "Apple";
    f.model = "iPhone 15 Pro";
    f.dateTimeOriginal = "2024:06:01 11:00:00";
    f.offsetTimeOriginal = "+02:00";
    f.thumbnailJpeg = smallJpegBytes();
    return f;
}

// A JPEG whose segments before the picture are given.
QByteArray jpegWith(const QList<QByteArray>& segments) {
    // The two-byte start marker comes before the segments, which is why every expected offset
    // below begins with 2. The start-of-scan segment, 100 filler bytes and the end marker follow
    // the segments.
    QByteArray out("\xFF\xD8");
    for (const QByteArray& s : segments) out += s;
    return out + QByteArray("\xFF\xDA\x00\x02", 4) + QByteArray(100, 'x') + "\xFF\xD9";
}

QByteArray segment(char marker, const QByteArray& payload) {
    QByteArray s("\xFF");
    s += marker;
    // The length counts its own two bytes but not the marker, and is stored high byte first: a
    // 6-byte payload gives 8, written as 0x00 0x08.
    const int length = int(payload.size()) + 2;
    s += char(length >> 8);
    s += char(length & 0xFF);
    return s + payload;
}

}  // namespace

TEST(Exif, ReadsWhatThePhoneWritesInEitherByteOrder) {
    for (const ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        SCOPED_TRACE(order == ByteOrder::Big ? "MM" : "II");
        const ExifFields fields = sampleFields(order);
        const QByteArray tiff = ExifWriter::tiff(fields);
        const ExifInfo info = parseExifTiff(tiff);
        EXPECT_EQ(info.orientation, 6);
        EXPECT_EQ(info.make, "Apple");
        EXPECT_EQ(info.model, "iPhone 15 Pro");
        EXPECT_EQ(info.dateTimeOriginal, "2024:06:01 11:00:00");
        EXPECT_EQ(info.offsetTimeOriginal, "+02:00");
        ASSERT_TRUE(info.hasThumbnail());
        // thumbnailOffset counts from the start of the TIFF block, so slicing the block there must
        // give back the JPEG bytes that were written.
        EXPECT_EQ(tiff.mid(info.thumbnailOffset, info.thumbnailLength), fields.thumbnailJpeg);
        // The offset turns the local time into UTC.
        ASSERT_TRUE(info.captureTime());
        // 11:00:00 at +02:00, less two hours, is 09:00:00Z.
        EXPECT_EQ(info.captureTime()->toUTC().toString(Qt::ISODate), "2024-06-01T09:00:00Z");
    }
}

TEST(Exif, DamagedBlocksGiveWhatIsSafeAndNeverReadOutside) {
    const QByteArray good = ExifWriter::tiff(sampleFields(ByteOrder::Big));
    struct Case {
        const char* name;
        QByteArray tiff;
        int orientation;
        bool thumbnail;
    };
    QByteArray badOrientation = good;
    {
        ExifFields f = sampleFields(ByteOrder::Big);
        // 9 is past the eight orientations. The cases expect orientation 0 while the thumbnail is
        // still found, so only the bad field is dropped.
        f.orientation = 9;
        badOrientation = ExifWriter::tiff(f);
    }
    QByteArray thumbOutside = good;
    {
        // The thumbnail's length grown past the end of the block.
        const qsizetype lengthField = good.indexOf(QByteArray("\x02\x02\x00\x04", 4));
        ASSERT_GT(lengthField, 0);
        // +8 skips the entry's tag, type and count to the first byte of its value. That byte is
        // the most significant in this big-endian block, so the length becomes at least
        // 0x7F000000.
        thumbOutside[lengthField + 8] = '\x7F';
    }
    QByteArray hugeCount = good;
    hugeCount[8] = '\xFF';  // IFD0 claims 65,000 entries
    hugeCount[9] = '\xF0';
    QByteArray ifd0Outside = good;
    // Bytes 4 to 7 of a TIFF header hold IFD0's offset. A top byte of 0x7F puts IFD0 billions of
    // bytes past the block.
    ifd0Outside[4] = '\x7F';
    const Case cases[] = {
        {"intact", good, 6, true},
        {"empty", QByteArray(), 0, false},
        {"not TIFF", QByteArray("XX\x00\x2A\x00\x00\x00\x08", 8), 0, false},
        {"wrong magic number", QByteArray("MM\x00\x2B\x00\x00\x00\x08", 8), 0, false},
        {"orientation out of range", badOrientation, 0, true},
        {"thumbnail past the end", thumbOutside, 6, false},
        {"IFD0 too long for the block", hugeCount, 0, false},
        {"IFD0 outside", ifd0Outside, 0, false},
    };
    // Each damaged case must still give the fields that could be read, and any thumbnail it
    // reports must end inside the bytes given.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExifInfo info = parseExifTiff(c.tiff);
        EXPECT_EQ(info.orientation, c.orientation);
        EXPECT_EQ(info.hasThumbnail(), c.thumbnail);
        if (info.hasThumbnail()) {
            EXPECT_LE(info.thumbnailOffset + info.thumbnailLength, c.tiff.size());
        }
    }
    // Every cut of an intact block parses without reading past it (the sanitizers watch).
    for (qsizetype n = 0; n <= good.size(); ++n) {
        const ExifInfo info = parseExifTiff(QByteArrayView(good).first(n));
        if (info.hasThumbnail()) {
            EXPECT_LE(info.thumbnailOffset + info.thumbnailLength, n);
        }
    }
}

TEST(Exif, FindsTheApp1SegmentOfJpegFilesOnly) {
    const QByteArray tiff = ExifWriter::tiff(sampleFields(ByteOrder::Little));
    const QByteArray app1 = segment('\xE1', QByteArray("Exif\0\0", 6) + tiff);
    const QByteArray jfif = segment('\xE0', QByteArray("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
    const QByteArray xmp = segment('\xE1', "http://ns.adobe.com/xap/1.0/\0<x/>");
    struct Case {
        const char* name;
        QByteArray file;
        bool found;
        qsizetype tiffOffset;
    };
    // Offsets add the start marker (2), the APP1 marker and length (4) and the Exif header (6).
    // One 0xFF fill byte adds 1, giving 3 + 4 + 6.
    const Case cases[] = {
        {"APP1 first", jpegWith({app1}), true, 2 + 4 + 6},
        {"after JFIF", jpegWith({jfif, app1}), true, 2 + jfif.size() + 4 + 6},
        {"after an XMP APP1", jpegWith({xmp, app1}), true, 2 + xmp.size() + 4 + 6},
        {"fill bytes before it", jpegWith({"\xFF", app1}), true, 3 + 4 + 6},
        {"none", jpegWith({jfif}), false, 0},
        {"not a JPEG", QByteArray("\x89PNG\r\n\x1A\n") + app1, false, 0},
        {"segment length past the end",
         QByteArray("\xFF\xD8\xFF\xE1\xFF\xF0"
                    "Exif\0\0",
                    12),
         false, 0},
        {"zero length", QByteArray("\xFF\xD8\xFF\xE1\x00\x00", 6), false, 0},
        {"EXIF after the picture data", QByteArray("\xFF\xD8\xFF\xDA\x00\x02") + app1, false, 0},
    };
    // The XMP case shows that an APP1 without the Exif header is passed over. The last three cases
    // show no block found for a length past the end, for a length below its own two bytes, and for
    // an APP1 placed after the start of scan.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySource source(c.file);
        const auto exif = readJpegExif(source);
        ASSERT_EQ(exif.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(exif->tiff, tiff);
            EXPECT_EQ(exif->tiffOffset, c.tiffOffset);
            EXPECT_EQ(c.file.mid(exif->tiffOffset, tiff.size()), tiff);
        }
    }
}

TEST(Exif, ReadsOnlyTheStartOfALargeJpeg) {
    const QByteArray tiff = ExifWriter::tiff(sampleFields(ByteOrder::Big));
    const QByteArray file =
        jpegWith({segment('\xE1', QByteArray("Exif\0\0", 6) + tiff)}) + QByteArray(4 << 20, '\x55');
    MemorySource source(file);
    ASSERT_TRUE(readJpegExif(source));
    // The file is over 4 MiB, but the bound allows only the segments before the picture plus 8
    // KiB, so the reader must stop once it has the EXIF block.
    EXPECT_LE(source.bytesRead(), 8 * 1024 + tiff.size() + 100);
}

TEST(Exif, HeifPayloadsSkipTheirOwnHeader) {
    const QByteArray tiff = ExifWriter::tiff(sampleFields(ByteOrder::Big));
    // The first four bytes give, high byte first, how many header bytes follow them: 6 skips the
    // six-byte Exif header, and 0 means the TIFF starts at once.
    EXPECT_EQ(heifExifTiff(QByteArray("\0\0\0\x06"
                                      "Exif\0\0",
                                      10) +
                           tiff)
                  .toByteArray(),
              tiff);
    EXPECT_EQ(heifExifTiff(QByteArray("\0\0\0\0", 4) + tiff).toByteArray(), tiff);
    // A skip of 0x7F000000 in an 8-byte payload, and a payload too short for its four-byte count,
    // both give an empty view.
    EXPECT_TRUE(heifExifTiff(QByteArray("\x7F\0\0\0Exif", 8)).isEmpty());
    EXPECT_TRUE(heifExifTiff(QByteArray("\0\0", 2)).isEmpty());
}

TEST(Exif, EachOrientationTurnsThePictureUpright) {
    // A 3 x 2 picture whose pixels all differ; D is the picture shown, S the one stored.
    QImage stored(3, 2, QImage::Format_RGB32);
    // Red grows by 80 with x and green by 80 with y, so all six pixels differ and any misplaced
    // pixel fails the comparison.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) stored.setPixel(x, y, qRgb(x * 80, y * 80, 7));
    const int W = 3, H = 2;
    using Map = std::function<QPoint(int x, int y)>;  // where D(x, y) comes from in S
    const std::pair<int, Map> cases[] = {
        {1, [](int x, int y) { return QPoint(x, y); }},
        {2, [](int x, int y) { return QPoint(W - 1 - x, y); }},
        {3, [](int x, int y) { return QPoint(W - 1 - x, H - 1 - y); }},
        {4, [](int x, int y) { return QPoint(x, H - 1 - y); }},
        {5, [](int x, int y) { return QPoint(y, x); }},
        {6, [](int x, int y) { return QPoint(y, H - 1 - x); }},
        {7, [](int x, int y) { return QPoint(W - 1 - y, H - 1 - x); }},
        {8, [](int x, int y) { return QPoint(W - 1 - y, x); }},
    };
    // For orientation 6, shown pixel (0, 0) maps to QPoint(0, H - 1 - 0) = (0, 1), the bottom-left
    // of the stored picture.
    for (const auto& [orientation, from] : cases) {
        SCOPED_TRACE(orientation);
        const QImage shown = applyExifOrientation(stored, orientation);
        // Orientations 5 to 8 swap the sides, so the 3 x 2 picture is shown 2 x 3.
        ASSERT_EQ(shown.size(), orientation >= 5 ? QSize(H, W) : QSize(W, H));
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                EXPECT_EQ(shown.pixel(x, y), stored.pixel(from(x, y))) << x << "," << y;
    }
    // Values outside 1 to 8 leave the picture as stored.
    EXPECT_EQ(applyExifOrientation(stored, 0), stored);
    EXPECT_EQ(applyExifOrientation(stored, 42), stored);
}
