/*
 * Serialises fixture structs into a Photo Database image: build writes a 132-byte header, then one
 * section per sectionOrder entry holding the image list, the album list or an empty list. Every
 * record follows one pattern: tag, header length, a zero total, its fields zero-padded to the
 * header length, its children, then the total patched to the bytes written since its tag.
 * Enclosing totals are therefore patched only after their children are written. rgb565Picture
 * separately makes raw pixel bytes.
 */
#pragma once

// Writes small Photo Databases in the device's layout for tests, with the knobs the edge cases
// need (section order, container types, full-resolution markers, odd names).

#include "platform/LeReader.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace lumidrop::testing {

// type32 fills the container's type word; offset, size, paddings and marker go into its location
// record.
struct FixtureContainer {
    std::uint32_t type32 = 2;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint16_t verticalPadding = 0;
    std::uint16_t horizonPadding = 0;
    std::uint16_t fullResolutionMarker = 0;
    QString fileName = QStringLiteral(":Thumbs:F3009_1.ithmb");
    bool oddNameByte = false;  // append one stray byte to the UTF-16 name
};

struct FixtureImage {
    std::uint32_t id = 0;
    QList<FixtureContainer> containers;
};

struct FixtureAlbum {
    QByteArray name;  // stored bytes, taken as UTF-8 by the reader
    QList<std::uint32_t> ids;
    // Written as the encoding word of the album's name string object.
    std::uint16_t nameObjectEncoding = 1;
};

class PhotoDbBuilder {
public:
    QList<FixtureAlbum> albums;
    QList<FixtureImage> images;
    // Values 1, 2 and 3 write the image, album and empty lists; any other value writes an empty
    // 96-byte section, and a repeated value writes that list again.
    std::array<int, 3> sectionOrder{1, 2, 3};

    // With no images or albums the result is 132 + 3 * (96 + 92) = 696 bytes, and that size is
    // patched at offset 8.
    QByteArray build() const {
        QByteArray out;
        LeWriter w(out);
        w.bytes("mhfd");
        w.u32(132);
        const qsizetype total = w.pos();
        w.u32(0);
        out.append(132 - 12, '\0');
        for (int type : sectionOrder) section(out, type);
        w.patchU32(total, std::uint32_t(out.size()));
        return out;
    }

private:
    // Assumes at most headerLength bytes were written since start.
    static void pad(QByteArray& out, qsizetype start, qsizetype headerLength) {
        out.append(headerLength - (out.size() - start), '\0');
    }
    static void align4(QByteArray& b) {
        while (b.size() % 4) b.append('\0');
    }

    // A 5-byte text gives 24 + 12 + 5 = 41 bytes, zero-padded to 44, and 44 is patched as the
    // total at start + 8.
    static void stringObject(QByteArray& out, std::uint16_t type, std::uint32_t encoding,
                             const QByteArray& text) {
        LeWriter w(out);
        const qsizetype start = w.pos();
        w.bytes("mhod");
        w.u32(24);
        w.u32(0);
        w.u16(type);
        w.u16(0);
        pad(out, start, 24);
        w.u32(std::uint32_t(text.size()));
        w.u32(encoding);
        w.u32(0);
        w.bytes(text);
        align4(out);
        w.patchU32(start + 8, std::uint32_t(out.size() - start));
    }

    void section(QByteArray& out, int type) const {
        LeWriter w(out);
        const qsizetype start = w.pos();
        w.bytes("mhsd");
        w.u32(96);
        w.u32(0);
        w.u32(std::uint32_t(type));
        pad(out, start, 96);
        if (type == 1)
            imageList(out);
        if (type == 2)
            albumList(out);
        if (type == 3) {
            const qsizetype list = w.pos();
            w.bytes("mhlf");
            w.u32(92);
            w.u32(0);
            pad(out, list, 92);
        }
        w.patchU32(start + 8, std::uint32_t(out.size() - start));
    }

    void imageList(QByteArray& out) const {
        LeWriter w(out);
        const qsizetype list = w.pos();
        w.bytes("mhli");
        w.u32(92);
        w.u32(std::uint32_t(images.size()));
        pad(out, list, 92);
        for (const FixtureImage& image : images) {
            const qsizetype rec = w.pos();
            w.bytes("mhii");
            w.u32(152);
            w.u32(0);
            w.u32(std::uint32_t(image.containers.size()));
            w.u32(image.id);
            pad(out, rec, 152);
            for (const FixtureContainer& c : image.containers) container(out, c);
            w.patchU32(rec + 8, std::uint32_t(out.size() - rec));
        }
    }

    // In the 76-byte location record the file offset sits at 20, the size at 24, the paddings at
    // 28 and 30, and the marker at 44, after twelve zero bytes.
    static void container(QByteArray& out, const FixtureContainer& c) {
        LeWriter w(out);
        const qsizetype start = w.pos();
        w.bytes("mhod");
        w.u32(24);
        w.u32(0);
        w.u32(c.type32);
        pad(out, start, 24);
        const qsizetype loc = w.pos();
        w.bytes("mhni");
        w.u32(76);
        w.u32(0);
        w.u32(1);
        w.u32(3009);
        w.u32(c.offset);
        w.u32(c.size);
        w.u16(c.verticalPadding);
        w.u16(c.horizonPadding);
        out.append(12, '\0');
        w.u16(c.fullResolutionMarker);
        pad(out, loc, 76);
        QByteArray name;
        // The name is UTF-16 with the low byte first; the default 21-character name takes 42
        // bytes, 43 with oddNameByte.
        for (QChar ch : c.fileName) {
            name.append(char(ch.unicode() & 0xFF));
            name.append(char(ch.unicode() >> 8));
        }
        if (c.oddNameByte)
            name.append('X');
        stringObject(out, 3, 2, name);
        // Both totals end at the current size because the name string closes the location record,
        // which in turn closes the container.
        w.patchU32(loc + 8, std::uint32_t(out.size() - loc));
        w.patchU32(start + 8, std::uint32_t(out.size() - start));
    }

    void albumList(QByteArray& out) const {
        LeWriter w(out);
        const qsizetype list = w.pos();
        w.bytes("mhla");
        w.u32(92);
        w.u32(std::uint32_t(albums.size()));
        pad(out, list, 92);
        for (const FixtureAlbum& album : albums) {
            const qsizetype rec = w.pos();
            w.bytes("mhba");
            w.u32(148);
            w.u32(0);
            w.u32(1);
            w.u32(std::uint32_t(album.ids.size()));
            pad(out, rec, 148);
            stringObject(out, 1, album.nameObjectEncoding, album.name);
            for (std::uint32_t id : album.ids) {
                const qsizetype item = w.pos();
                // Item records have no children, so their total, 40, is written directly instead
                // of patched.
                w.bytes("mhia");
                w.u32(40);
                w.u32(40);
                w.u32(0);
                w.u32(id);
                pad(out, item, 40);
            }
            w.patchU32(rec + 8, std::uint32_t(out.size() - rec));
        }
    }
};

// Raw RGB 5:6:5 picture bytes of width x height in rows of `stride` pixels, value f(x, y).
template <typename F>
QByteArray rgb565Picture(int stridePixels, int rows, F value) {
    // The result is stridePixels * rows values of two bytes each, row by row.
    QByteArray out;
    LeWriter w(out);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < stridePixels; ++x) w.u16(value(x, y));
    return out;
}

}  // namespace lumidrop::testing
