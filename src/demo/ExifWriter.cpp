/*
 * Builds an EXIF block laid out as TIFF, in either byte order, and passes JPEG insertion on to
 * insertExifIntoJpeg. tiff writes in a fixed order: the header, then IFD0, then an optional GPS
 * IFD, then the EXIF IFD, then an optional IFD1 followed by the thumbnail bytes. writeIfd appends
 * one IFD with its out-of-line values. It returns the byte positions of the pointer fields, and
 * tiff patches those once the IFD or data they point to has been written. Every offset is a
 * position in the returned array, whose first byte is the byte-order mark.
 */
#include "demo/ExifWriter.h"

#include "media/Exif.h"

#include <vector>

namespace lumidrop {

namespace {

// One IFD entry before layout. data already holds the encoded value, so count is in units of type,
// not bytes: characters for ASCII, values for SHORT and LONG, pairs for the rationals of type 5.
struct Field {
    std::uint16_t tag;
    std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
    std::uint32_t count;
    QByteArray data;       // the value's bytes, written in the block's byte order
    bool pointer = false;  // a LONG patched later to an offset
};

QByteArray ascii(const QString& text) {
    // Latin-1 with a closing NUL, which the ASCII count includes, so "abc" becomes 4 bytes.
    return text.toLatin1() + '\0';
}

// Writes one IFD at the current end of out: entries, the next IFD's offset (0), then the values
// that do not fit in four bytes. Returns where each pointer field's value lies, in order.
std::vector<qsizetype> writeIfd(QByteArray& out, ByteOrder order, const std::vector<Field>& fields,
                                qsizetype* nextIfdAt) {
    LeWriter w(out, order);
    const qsizetype start = out.size();
    w.u16(std::uint16_t(fields.size()));
    // Out-of-line values start after the 2-byte count, the 12-byte entries and the 4-byte next-IFD
    // offset. For example, three entries starting at position 8 put them at 8 + 2 + 36 + 4 = 50.
    qsizetype extra = start + 2 + qsizetype(fields.size()) * 12 + 4;
    std::vector<qsizetype> pointers;
    QByteArray values;
    for (const Field& f : fields) {
        w.u16(f.tag);
        w.u16(f.type);
        w.u32(f.count);
        if (f.pointer)
            pointers.push_back(out.size());
        // Values of up to four bytes live in the entry itself, zero-padded on the right. Longer
        // ones go after the IFD, and the entry holds their offset.
        if (f.data.size() <= 4) {
            out.append(f.data.leftJustified(4, '\0'));
        } else {
            w.u32(std::uint32_t(extra + values.size()));
            values.append(f.data);
            // Padding keeps each following value on an even offset, as TIFF asks.
            if (values.size() % 2)
                values.append('\0');
        }
    }
    *nextIfdAt = out.size();
    w.u32(0);
    out.append(values);
    return pointers;
}

QByteArray shortValue(std::uint16_t v, ByteOrder order) {
    QByteArray b;
    LeWriter(b, order).u16(v);
    return b;
}

QByteArray longValue(std::uint32_t v, ByteOrder order) {
    QByteArray b;
    LeWriter(b, order).u32(v);
    return b;
}

}  // namespace

QByteArray ExifWriter::tiff(const ExifFields& f) {
    const ByteOrder order = f.order;
    QByteArray out = order == ByteOrder::Big ? QByteArray("MM") : QByteArray("II");
    LeWriter w(out, order);
    // 42 marks TIFF, and the offset 8 places IFD0 right after this 8-byte header.
    w.u16(42);
    w.u32(8);
    // Entries are added in ascending tag order, which TIFF requires within an IFD.
    std::vector<Field> ifd0 = {
        {0x010F, 2, std::uint32_t(ascii(f.make).size()), ascii(f.make)},
        {0x0110, 2, std::uint32_t(ascii(f.model).size()), ascii(f.model)},
        {0x0112, 3, 1, shortValue(std::uint16_t(f.orientation), order)},
    };
    if (!f.artist.isEmpty())
        ifd0.push_back({0x013B, 2, std::uint32_t(ascii(f.artist).size()), ascii(f.artist)});
    // The EXIF pointer is always the first pointer field, so it is pointers[0]; the GPS pointer,
    // when present, is pointers[1].
    ifd0.push_back({0x8769, 4, 1, longValue(0, order), true});
    if (f.location)
        ifd0.push_back({0x8825, 4, 1, longValue(0, order), true});
    qsizetype ifd0Next = 0;
    const auto pointers = writeIfd(out, order, ifd0, &ifd0Next);
    const qsizetype exifPointer = pointers[0];

    if (f.location) {
        // 48°51'29.6"N 2°17'40.2"E, in degrees, minutes and seconds as rationals.
        const auto rationals =
            [&](std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> v) {
                QByteArray b;
                LeWriter rw(b, order);
                for (const auto& [numerator, denominator] : v) {
                    rw.u32(numerator);
                    rw.u32(denominator);
                }
                return b;
            };
        // The GPS IFD goes right after IFD0 and its values, and IFD0's GPS entry is patched to
        // point there.
        w.patchU32(pointers[1], std::uint32_t(out.size()));
        const std::vector<Field> gps = {
            {0x0001, 2, 2, QByteArray("N", 2)},
            {0x0002, 5, 3, rationals({{48, 1}, {51, 1}, {296, 10}})},
            {0x0003, 2, 2, QByteArray("E", 2)},
            {0x0004, 5, 3, rationals({{2, 1}, {17, 1}, {402, 10}})},
        };
        qsizetype none = 0;
        writeIfd(out, order, gps, &none);
    }

    // The EXIF IFD.
    w.patchU32(exifPointer, std::uint32_t(out.size()));
    // Written after the GPS IFD when there is one; IFD0's EXIF entry was patched just above to
    // this position.
    std::vector<Field> exif = {
        {0x9003, 2, std::uint32_t(ascii(f.dateTimeOriginal).size()), ascii(f.dateTimeOriginal)}};
    if (!f.offsetTimeOriginal.isEmpty())
        exif.push_back({0x9011, 2, std::uint32_t(ascii(f.offsetTimeOriginal).size()),
                        ascii(f.offsetTimeOriginal)});
    qsizetype unused = 0;
    writeIfd(out, order, exif, &unused);

    if (!f.thumbnailJpeg.isEmpty()) {
        // IFD0's next-IFD slot is set only when there is a thumbnail; otherwise it stays 0 and
        // IFD0 ends the chain.
        w.patchU32(ifd0Next, std::uint32_t(out.size()));
        std::vector<Field> ifd1 = {
            {0x0103, 3, 1, shortValue(6, order)},  // JPEG compression
            {0x0201, 4, 1, longValue(0, order), true},
            {0x0202, 4, 1, longValue(std::uint32_t(f.thumbnailJpeg.size()), order)},
        };
        const auto thumbPointer = writeIfd(out, order, ifd1, &unused);
        // The JPEGInterchangeFormat entry is patched to the thumbnail bytes appended right after
        // IFD1 and its values; 0x0202 already holds their length.
        w.patchU32(thumbPointer[0], std::uint32_t(out.size()));
        out.append(f.thumbnailJpeg);
    }
    return out;
}

QByteArray ExifWriter::insertIntoJpeg(const QByteArray& jpeg, const QByteArray& tiff) {
    return insertExifIntoJpeg(jpeg, tiff);
}

}  // namespace lumidrop
