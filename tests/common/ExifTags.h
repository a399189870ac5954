#pragma once

// The tags of a JPEG's EXIF block, for tests of what a copy keeps.

#include "media/Exif.h"
#include "media/RangedSource.h"
#include "platform/LeReader.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace lumidrop::test {

// The tags of IFD0 and, after them, those of the EXIF IFD; empty without an EXIF block.
inline QList<std::uint16_t> exifTagsOf(const QByteArray& jpeg) {
    MemorySource source(jpeg);
    const auto exif = readJpegExif(source);
    if (!exif)
        return {};
    LeReader r(exif->tiff);
    r.setByteOrder(exif->tiff.startsWith("MM") ? ByteOrder::Big : ByteOrder::Little);
    QList<std::uint16_t> tags;
    std::uint32_t exifIfd = 0;
    const auto walk = [&](std::uint32_t at) {
        const std::uint16_t count = r.u16(at);
        for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
            const std::uint16_t tag = r.u16(at + 2 + 12u * i);
            tags << tag;
            if (tag == 0x8769)
                exifIfd = r.u32(at + 2 + 12u * i + 8);
        }
    };
    walk(r.u32(4));
    if (exifIfd != 0)
        walk(exifIfd);
    return tags;
}

}  // namespace lumidrop::test
