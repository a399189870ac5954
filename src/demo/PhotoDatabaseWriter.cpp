/*
 * Serialises a DemoLayout into a binary, little-endian Photo Database. build() emits an mhfd
 * record holding three mhsd sections in a fixed order: images (mhli of mhii), albums (mhla of
 * mhba) and files (mhlf of mhif). Each record starts with header(), a zero-filled block carrying a
 * four-letter tag and its header length. withChildren() appends the child records and writes the
 * total length at byte 8. Lists differ: their byte 8 holds a record count instead.
 */
#include "demo/PhotoDatabaseWriter.h"

#include <QMap>

#include <algorithm>

namespace lumidrop {

namespace {

// Header lengths as iTunes writes them.
constexpr int kMhfdHeader = 0x84;
constexpr int kMhsdHeader = 0x60;
constexpr int kListHeader = 0x5c;  // mhli, mhla, mhlf
constexpr int kMhiiHeader = 0x98;
constexpr int kMhniHeader = 0x4c;
constexpr int kMhodHeader = 0x18;
constexpr int kMhbaHeader = 0x94;
constexpr int kMhiaHeader = 0x28;
constexpr int kMhifHeader = 0x7c;

// Seconds from 1904-01-01 to 1970-01-01: the device counts dates from 1904.
constexpr std::uint32_t kMacEpochOffset = 2082844800u;

// Little-endian like every number in the file: put16(b, at, 0x1234) writes 0x34 then 0x12. Callers
// only write inside blocks that header() has already sized.
void put16(QByteArray& b, int at, std::uint16_t v) {
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray& b, int at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

void put64(QByteArray& b, int at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A zero-filled record header with its tag and header length.
QByteArray header(const char (&tag)[5], int length) {
    QByteArray b(length, '\0');
    for (int i = 0; i < 4; ++i) b[i] = tag[i];
    put32(b, 4, std::uint32_t(length));
    return b;
}

// A record that also states its total length: header plus children.
QByteArray withChildren(QByteArray record, const QByteArray& children) {
    record += children;
    put32(record, 8, std::uint32_t(record.size()));
    return record;
}

// String data object: type 1 holds UTF-8 (album names), type 3 UTF-16LE (file names).
QByteArray stringObject(std::uint16_t type, const QString& text) {
    QByteArray body;
    std::uint8_t encoding = 1;
    if (type == 3) {
        encoding = 2;
        // Written as UTF-16LE, one code unit at a time, so a character outside the BMP goes out as
        // its two surrogates.
        for (QChar c : text) {
            body.append(char(c.unicode() & 0xFF));
            body.append(char(c.unicode() >> 8));
        }
    } else {
        body = text.toUtf8();
    }
    // Pads so the whole object (24-byte header, 12-byte string header, text) is a multiple of 4.
    // For "ab" in UTF-8, 24 + 12 + 2 = 38, so two zero bytes are added; the count goes in byte 15.
    const int padding = (4 - (kMhodHeader + 12 + body.size()) % 4) % 4;
    QByteArray b = header("mhod", kMhodHeader);
    put16(b, 12, type);
    b[15] = char(padding);
    QByteArray stringHeader(12, '\0');
    put32(stringHeader, 0, std::uint32_t(body.size()));
    stringHeader[4] = char(encoding);
    return withChildren(b, stringHeader + body + QByteArray(padding, '\0'));
}

// One picture of an image: an mhni locator (format, offset and size in its file, paddings, height,
// width) with its file name as a type-3 string, wrapped in an mhod of the picture's container
// type.
QByteArray container(const DemoPicture& picture) {
    QByteArray locator = header("mhni", kMhniHeader);
    put32(locator, 12, 1);
    put32(locator, 16, std::uint32_t(picture.formatId));
    put32(locator, 20, picture.offset);
    put32(locator, 24, picture.size);
    put16(locator, 28, picture.verticalPadding);
    put16(locator, 30, picture.horizontalPadding);
    put16(locator, 32, std::uint16_t(picture.height));
    put16(locator, 34, std::uint16_t(picture.width));
    put16(locator, 44, picture.fullResolution ? 1 : 0);
    locator = withChildren(locator, stringObject(3, picture.fileName));

    QByteArray object = header("mhod", kMhodHeader);
    put16(object, 12, picture.containerType);
    return withChildren(object, locator);
}

QByteArray imageRecord(const DemoImage& image) {
    QByteArray children;
    // The size of the full-resolution picture. It is zero when there is none, and the last one
    // wins when several are marked.
    std::uint32_t originalSize = 0;
    for (const DemoPicture& picture : image.containers) {
        children += container(picture);
        if (picture.fullResolution)
            originalSize = picture.size;
    }
    // Fixed dates in April to June 2007, one day per photo number.
    const std::uint32_t taken =
        kMacEpochOffset + 1175385600u + std::uint32_t(image.number) * 86400u;
    QByteArray b = header("mhii", kMhiiHeader);
    put32(b, 12, std::uint32_t(image.containers.size()));
    put32(b, 16, image.id);
    put64(b, 20, std::uint64_t(image.id) + 2);
    put32(b, 40, taken);
    put32(b, 44, taken);
    put32(b, 48, originalSize);
    return withChildren(b, children);
}

// previousAlbumId chains each album to the one before it. The first album is the master (byte 30 =
// 1, the others 2) and gets 0.
QByteArray albumRecord(const DemoAlbum& album, std::uint32_t previousAlbumId, bool master) {
    QByteArray children = stringObject(1, album.name);
    for (std::uint32_t id : album.imageIds) {
        QByteArray item = header("mhia", kMhiaHeader);
        // An item has no children, so its total length is just its header length.
        put32(item, 8, kMhiaHeader);
        put32(item, 16, id);
        children += item;
    }
    QByteArray b = header("mhba", kMhbaHeader);
    put32(b, 12, 1);
    put32(b, 16, std::uint32_t(album.imageIds.size()));
    put32(b, 20, album.albumId);
    b[30] = char(master ? 1 : 2);
    put32(b, 36, 3);    // slide duration, seconds
    put32(b, 40, 800);  // transition duration, milliseconds
    put32(b, 60, previousAlbumId);
    return withChildren(b, children);
}

QByteArray section(std::uint16_t type, const QByteArray& list) {
    QByteArray b = header("mhsd", kMhsdHeader);
    put16(b, 12, type);
    return withChildren(b, list);
}

QByteArray list(const char (&tag)[5], int count, const QByteArray& records) {
    QByteArray b = header(tag, kListHeader);
    put32(b, 8, std::uint32_t(count));
    return b + records;
}

}  // namespace

QByteArray PhotoDatabaseWriter::build(const DemoLayout& layout) {
    QByteArray images;
    // A QMap, so the mhif records come out sorted by format id. When pictures share an id, the
    // last size seen is kept, and format id 0 is left out.
    QMap<int, std::uint32_t> formats;  // format id -> picture size
    std::uint32_t nextId = 0;
    for (const DemoImage& image : layout.images) {
        images += imageRecord(image);
        // One past the highest image id, or 0 when there are no images; stored in the file header
        // at byte 28.
        nextId = std::max(nextId, image.id + 1);
        for (const DemoPicture& picture : image.containers) {
            if (picture.formatId != 0)
                formats.insert(picture.formatId, picture.size);
        }
    }

    QByteArray albums;
    std::uint32_t previous = 0;
    for (qsizetype i = 0; i < layout.albums.size(); ++i) {
        albums += albumRecord(layout.albums[i], previous, i == 0);
        previous = layout.albums[i].albumId;
    }

    QByteArray files;
    for (auto it = formats.cbegin(); it != formats.cend(); ++it) {
        QByteArray file = header("mhif", kMhifHeader);
        put32(file, 8, kMhifHeader);
        put32(file, 16, std::uint32_t(it.key()));
        put32(file, 20, it.value());
        files += file;
    }

    QByteArray body = section(1, list("mhli", int(layout.images.size()), images)) +
                      section(2, list("mhla", int(layout.albums.size()), albums)) +
                      section(3, list("mhlf", int(formats.size()), files));
    QByteArray b = header("mhfd", kMhfdHeader);
    put32(b, 16, 2);
    put32(b, 20, 3);
    put32(b, 28, nextId);
    b[48] = char(2);
    return withChildren(b, body);
}

}  // namespace lumidrop
