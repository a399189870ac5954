#include "iPhonecomponent/PhotoDatabaseParser.h"

#include "platform/LeReader.h"

#include <algorithm>

namespace lumidrop {
namespace {

using Pos = std::uint64_t;

// Reads a string data object at `pos` and returns its body bytes (length at body + 0, text at +
// 12).
QByteArrayView stringObjectText(LeReader& r, Pos pos) {
    const Pos body = pos + r.u32(pos + 4);
    const std::uint32_t length = r.u32(body);
    return r.bytes(body + 12, length);
}

void parseSections(LeReader& r, PhotoDatabaseContent& out) {
    Pos pos = r.u32(4);
    for (int i = 0; i < 3 && r.ok(); ++i) {
        const std::uint32_t headerLength = r.u32(pos + 4);
        const std::uint32_t totalLength = r.u32(pos + 8);
        const std::uint32_t type = r.u32(pos + 12);
        if (!r.ok())
            return;
        // A type outside 1..3 names no known section; it is passed over, not recorded.
        if (type >= 1 && type <= 3) {
            out.sections[type - 1] = {totalLength, headerLength, static_cast<std::uint32_t>(pos)};
            out.sectionFound[type - 1] = true;
        }
        pos += totalLength;
    }
}

void parseAlbums(LeReader& r, const SectionDescriptor& section, PhotoDatabaseContent& out) {
    const Pos listHeader = Pos(section.position) + section.headerLength;
    const std::uint32_t listHeaderLength = r.u32(listHeader + 4);
    const std::uint32_t albumCount = r.u32(listHeader + 8);
    Pos album = listHeader + listHeaderLength;
    for (std::uint32_t i = 0; i < albumCount && r.ok(); ++i) {
        const std::uint32_t headerLength = r.u32(album + 4);
        const std::uint32_t totalLength = r.u32(album + 8);
        const std::uint32_t itemCount = r.u32(album + 16);
        const Pos nameObject = album + headerLength;
        const std::uint32_t nameTotalLength = r.u32(nameObject + 8);
        const QByteArrayView name = stringObjectText(r, nameObject);
        if (!r.ok() || totalLength < PhotoDatabaseParser::kMinRecordLength)
            return;

        out.albums.append(QString::fromUtf8(name));
        QStringList& items = out.albumItems.emplaceBack();
        items.append(QString::number(i));
        Pos item = nameObject + nameTotalLength;
        for (std::uint32_t k = 0; k < itemCount; ++k) {
            const std::uint32_t itemLength = r.u32(item + 8);
            const std::uint32_t imageId = r.u32(item + 16);
            if (!r.ok() || itemLength < PhotoDatabaseParser::kMinRecordLength) {
                r.fail();
                return;
            }
            items.append(QString::number(imageId));
            item += itemLength;
        }
        album += totalLength;
    }
}

void parseImages(LeReader& r, const SectionDescriptor& section, PhotoDatabaseContent& out) {
    const Pos listHeader = Pos(section.position) + section.headerLength;
    const std::uint32_t listHeaderLength = r.u32(listHeader + 4);
    const std::uint32_t imageCount = r.u32(listHeader + 8);
    Pos record = listHeader + listHeaderLength;
    // Reserve only what the file could hold, so an absurd count cannot allocate absurd memory.
    const auto fits = static_cast<qsizetype>(r.size() / PhotoDatabaseParser::kMinRecordLength);
    const qsizetype expected = std::min<qsizetype>(imageCount, fits);
    out.imageIds.reserve(out.imageIds.size() + expected);
    out.imagePositions.reserve(out.imagePositions.size() + expected);
    for (std::uint32_t i = 0; i < imageCount; ++i) {
        const std::uint32_t totalLength = r.u32(record + 8);
        const std::uint32_t imageId = r.u32(record + 16);
        if (!r.ok() || totalLength < PhotoDatabaseParser::kMinRecordLength)
            return;
        out.imageIds.append(QString::number(imageId));
        out.imagePositions.append(QString::number(record));
        record += totalLength;
    }
}

}  // namespace

void PhotoDatabaseParser::parse(QByteArrayView data, PhotoDatabaseContent& out) {
    LeReader r(data);
    parseSections(r, out);
    // A file without an album or image section has nothing of that kind; reading at a default
    // position would only interpret unrelated bytes.
    if (r.ok() && out.sectionFound[1])
        parseAlbums(r, out.sections[1], out);
    if (r.ok() && out.sectionFound[0])
        parseImages(r, out.sections[0], out);
}

}  // namespace lumidrop
