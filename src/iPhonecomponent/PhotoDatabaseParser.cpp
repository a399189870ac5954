#include "iPhonecomponent/PhotoDatabaseParser.h"

#include "platform/LeReader.h"

#include <algorithm>
#include <functional>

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

// Visits `count` records laid back to back from `first`, each giving its total length at +8.
// Stops (and fails the reader) at a record that leaves the data or cannot be real.
void walkRecords(LeReader& r, Pos first, std::uint32_t count,
                 const std::function<void(Pos record)>& visit) {
    Pos record = first;
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        const std::uint32_t totalLength = r.u32(record + 8);
        if (!r.ok() || totalLength < PhotoDatabaseParser::kMinRecordLength ||
            !r.has(record, totalLength)) {
            r.fail();
            return;
        }
        visit(record);
        record += totalLength;
    }
}

// The records of a section's list: its list header sits at section position + header length and
// gives its own header length (+4) and the record count (+8).
void walkList(LeReader& r, const SectionDescriptor& section,
              const std::function<void(Pos record)>& visit) {
    const Pos listHeader = Pos(section.position) + section.headerLength;
    const std::uint32_t listHeaderLength = r.u32(listHeader + 4);
    const std::uint32_t count = r.u32(listHeader + 8);
    if (r.ok())
        walkRecords(r, listHeader + listHeaderLength, count, visit);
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
    walkList(r, section, [&](Pos album) {
        const std::uint32_t headerLength = r.u32(album + 4);
        const std::uint32_t itemCount = r.u32(album + 16);
        const Pos nameObject = album + headerLength;
        const std::uint32_t nameTotalLength = r.u32(nameObject + 8);
        const QByteArrayView name = stringObjectText(r, nameObject);
        if (!r.ok())
            return;
        QStringList items{QString::number(out.albums.size())};
        walkRecords(r, nameObject + nameTotalLength, itemCount,
                    [&](Pos item) { items.append(QString::number(r.u32(item + 16))); });
        out.albums.append(QString::fromUtf8(name));
        out.albumItems.append(std::move(items));
    });
}

void parseImages(LeReader& r, const SectionDescriptor& section, PhotoDatabaseContent& out) {
    walkList(r, section, [&](Pos record) {
        const std::uint32_t imageId = r.u32(record + 16);
        out.imageIds.append(QString::number(imageId));
        out.imagePositions.append(QString::number(record));
        if (!out.recordById.contains(imageId))  // the first record of an ID wins
            out.recordById.insert(imageId, record);
    });
}

}  // namespace

PhotoDatabaseContent PhotoDatabaseParser::parse(QByteArrayView data) {
    PhotoDatabaseContent out;
    LeReader r(data);
    parseSections(r, out);
    // A file without an album or image section has nothing of that kind; reading at a default
    // position would only interpret unrelated bytes.
    if (r.ok() && out.sectionFound[1])
        parseAlbums(r, out.sections[1], out);
    if (r.ok() && out.sectionFound[0])
        parseImages(r, out.sections[0], out);
    out.complete = r.ok();
    return out;
}

}  // namespace lumidrop
