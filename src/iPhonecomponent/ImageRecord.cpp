/*
 * Reads image records of the Photo Database through a bounds-checked little-endian reader, using
 * raw byte positions into the database. walk steps through the picture containers that follow a
 * record's header and reads a container's locator only when the caller's skip predicate allows it.
 * fileName follows a locator to the file name object behind it. Neither call keeps any state
 * between calls.
 */
#include "iPhonecomponent/ImageRecord.h"

#include "platform/LeReader.h"

namespace lumidrop {

bool ImageRecord::walk(QByteArrayView db, std::uint64_t recordPosition,
                       const std::function<bool(const PictureContainer&)>& skip,
                       const std::function<bool(const PictureContainer&)>& visit) {
    LeReader r(db);
    // The record header gives its own length at +4 and the child count at +12, and the children
    // start right after the header: a record at 100 with a header length of 24 has its first
    // container at 124.
    const std::uint32_t headerLength = r.u32(recordPosition + 4);
    const std::uint32_t childCount = r.u32(recordPosition + 12);
    std::uint64_t position = recordPosition + headerLength;
    for (std::uint32_t i = 0; i < childCount && r.ok(); ++i) {
        PictureContainer c;
        c.position = position;
        const std::uint32_t containerHeaderLength = r.u32(position + 4);
        const std::uint32_t totalLength = r.u32(position + 8);
        c.type32 = r.u32(position + 12);
        c.type16 = static_cast<std::uint16_t>(c.type32 & 0xFFFF);
        // A container shorter than its own type field cannot be real and would never advance.
        if (!r.ok() || totalLength < 16)
            return false;
        // skip sees only the position and type fields; a skipped container keeps locatorRead false
        // and is never passed to visit.
        if (!skip(c)) {
            // The locator starts after the container's own header, and its fields sit at fixed
            // offsets from +20 to +44.
            const std::uint64_t locator = position + containerHeaderLength;
            c.locatorPosition = locator;
            c.offset = r.u32(locator + 20);
            c.size = r.u32(locator + 24);
            c.verticalPadding = r.u16(locator + 28);
            c.horizonPadding = r.u16(locator + 30);
            c.fullResolutionMarker = r.u16(locator + 44);
            if (!r.ok())
                return false;
            c.locatorRead = true;
            // A true result from visit ends the walk at once with success, so containers after the
            // chosen one are never checked.
            if (visit(c))
                return true;
        }
        // A container is stepped over by its total length whether or not it was skipped.
        position += totalLength;
    }
    return r.ok();
}

std::optional<QString> ImageRecord::fileName(QByteArrayView db, std::uint64_t locatorPosition) {
    LeReader r(db);
    // There are two hops: the locator's +4 gives the distance to the file name object, and the
    // object's +4 gives the distance to its body. The body holds the byte length at +0 and the
    // text at +12.
    const std::uint64_t object = locatorPosition + r.u32(locatorPosition + 4);
    const std::uint64_t body = object + r.u32(object + 4);
    const std::uint32_t length = r.u32(body);
    // Clearing the low bit keeps whole UTF-16 units: a length of 11 reads 10 bytes, which gives 5
    // characters.
    const QByteArrayView text = r.bytes(body + 12, length & ~1u);
    if (!r.ok())
        return std::nullopt;
    QString name(text.size() / 2, Qt::Uninitialized);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (qsizetype i = 0; i < name.size(); ++i)
        name[i] = QChar(static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    return name;
}

}  // namespace lumidrop
