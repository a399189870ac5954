#include "media/Exif.h"

#include "platform/LeReader.h"

#include <QTimeZone>
#include <QTransform>

namespace lumidrop {

namespace {

constexpr std::uint16_t kTagMake = 0x010F;
constexpr std::uint16_t kTagModel = 0x0110;
constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagThumbnailOffset = 0x0201;
constexpr std::uint16_t kTagThumbnailLength = 0x0202;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagOffsetTimeOriginal = 0x9011;

constexpr int kMaxIfdEntries = 512;
constexpr int kMaxText = 128;

// Bytes per value of the TIFF field types (0 for unknown types).
unsigned typeSize(std::uint16_t type) {
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 0;
    }
}

struct IfdEntry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint64_t valuePos = 0;  // where the value lies in the block
};

// Calls visit for each entry of the IFD at pos; returns where the next IFD's offset is stored, or
// nothing when the IFD does not fit.
template <typename Visit>
std::optional<std::uint64_t> walkIfd(LeReader& r, std::uint64_t pos, Visit visit) {
    const std::uint16_t count = r.u16(pos);
    if (!r.ok() || count > kMaxIfdEntries || !r.has(pos + 2, std::uint64_t(count) * 12 + 4))
        return std::nullopt;
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t at = pos + 2 + std::uint64_t(i) * 12;
        IfdEntry entry{r.u16(at), r.u16(at + 2), r.u32(at + 4), at + 8};
        const std::uint64_t bytes = std::uint64_t(typeSize(entry.type)) * entry.count;
        if (bytes > 4)
            entry.valuePos = r.u32(at + 8);
        if (typeSize(entry.type) != 0 && r.has(entry.valuePos, bytes))
            visit(entry);
    }
    return pos + 2 + std::uint64_t(count) * 12;
}

std::uint32_t integerValue(LeReader& r, const IfdEntry& e) {
    if (e.count < 1)
        return 0;
    switch (e.type) {
        case 3:
            return r.u16(e.valuePos);
        case 4:
            return r.u32(e.valuePos);
        case 1:
        case 7:
            return r.u8(e.valuePos);
        default:
            return 0;
    }
}

QString textValue(LeReader& r, const IfdEntry& e) {
    if (e.type != 2)
        return {};
    QByteArrayView bytes = r.bytes(e.valuePos, std::min<std::uint32_t>(e.count, kMaxText));
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes = bytes.first(nul);
    return QString::fromLatin1(bytes).trimmed();
}

}  // namespace

std::optional<QDateTime> ExifInfo::captureTime() const {
    QDateTime time = QDateTime::fromString(dateTimeOriginal, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!time.isValid())
        return std::nullopt;
    const QString offset = offsetTimeOriginal;
    if (offset.size() == 6 && (offset[0] == QLatin1Char('+') || offset[0] == QLatin1Char('-')) &&
        offset[3] == QLatin1Char(':')) {
        bool hoursOk = false;
        bool minutesOk = false;
        const int hours = offset.mid(1, 2).toInt(&hoursOk);
        const int minutes = offset.mid(4, 2).toInt(&minutesOk);
        if (hoursOk && minutesOk && hours <= 14 && minutes < 60) {
            const int seconds =
                (hours * 3600 + minutes * 60) * (offset[0] == QLatin1Char('-') ? -1 : 1);
            time.setTimeZone(QTimeZone(seconds));
            return time.toUTC();
        }
    }
    return time;
}

ExifInfo parseExifTiff(QByteArrayView tiff) {
    ExifInfo info;
    LeReader r(tiff);
    if (tiff.size() < 8)
        return info;
    if (tiff.startsWith("MM"))
        r.setByteOrder(ByteOrder::Big);
    else if (!tiff.startsWith("II"))
        return info;
    if (r.u16(2) != 42)
        return info;

    std::uint64_t exifIfd = 0;
    const auto next = walkIfd(r, r.u32(4), [&](const IfdEntry& e) {
        switch (e.tag) {
            case kTagOrientation: {
                const std::uint32_t value = integerValue(r, e);
                info.orientation = value >= 1 && value <= 8 ? int(value) : 0;
                break;
            }
            case kTagMake:
                info.make = textValue(r, e);
                break;
            case kTagModel:
                info.model = textValue(r, e);
                break;
            case kTagExifIfd:
                exifIfd = integerValue(r, e);
                break;
            default:
                break;
        }
    });
    if (exifIfd != 0) {
        walkIfd(r, exifIfd, [&](const IfdEntry& e) {
            if (e.tag == kTagDateTimeOriginal)
                info.dateTimeOriginal = textValue(r, e);
            else if (e.tag == kTagOffsetTimeOriginal)
                info.offsetTimeOriginal = textValue(r, e);
        });
    }
    // IFD1, the thumbnail's: only the one IFD after IFD0 is looked at, so no chain can loop.
    const std::uint32_t ifd1 = next ? r.u32(*next) : 0;
    if (ifd1 != 0 && r.ok()) {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        walkIfd(r, ifd1, [&](const IfdEntry& e) {
            if (e.tag == kTagThumbnailOffset)
                offset = integerValue(r, e);
            else if (e.tag == kTagThumbnailLength)
                length = integerValue(r, e);
        });
        if (offset > 0 && length > 0 && r.has(offset, length)) {
            info.thumbnailOffset = std::int64_t(offset);
            info.thumbnailLength = std::int64_t(length);
        }
    }
    return info;
}

QByteArrayView heifExifTiff(QByteArrayView payload) {
    LeReader r(payload, ByteOrder::Big);
    const std::uint64_t skip = r.u32(0);
    if (!r.ok() || !r.has(4, skip))
        return {};
    return payload.sliced(qsizetype(4 + skip));
}

std::optional<JpegExif> readJpegExif(RangedSource& file) {
    // The segments before the picture data usually fit in the first read; anything further is
    // read segment by segment.
    constexpr std::int64_t kFirstRead = 8 * 1024;
    constexpr int kMaxSegments = 64;
    auto head = file.readUpTo(0, kFirstRead);
    if (!head || !head->startsWith("\xFF\xD8"))
        return std::nullopt;
    // Four bytes at pos: from what was read first, else read now.
    auto bytesAt = [&](std::int64_t pos, std::int64_t count) -> std::optional<QByteArray> {
        if (pos + count <= head->size())
            return head->mid(qsizetype(pos), qsizetype(count));
        return file.read(pos, count);
    };
    std::int64_t pos = 2;
    for (int segment = 0; segment < kMaxSegments; ++segment) {
        const auto marker = bytesAt(pos, 4);
        if (!marker)
            return std::nullopt;
        LeReader r(*marker, ByteOrder::Big);
        if (r.u8(0) != 0xFF)
            return std::nullopt;
        const std::uint8_t type = r.u8(1);
        if (type == 0xFF) {  // fill byte
            pos += 1;
            continue;
        }
        if (type == 0xDA || type == 0xD9)  // the picture data starts: no EXIF before it
            return std::nullopt;
        if ((type >= 0xD0 && type <= 0xD7) || type == 0x01) {
            pos += 2;
            continue;
        }
        const std::uint16_t length = r.u16(2);
        if (length < 2)
            return std::nullopt;
        if (type == 0xE1 && length >= 8) {
            const auto payload = bytesAt(pos + 4, length - 2);
            if (!payload)
                return std::nullopt;
            if (payload->startsWith(QByteArrayView("Exif\0\0", 6)))
                return JpegExif{payload->mid(6), pos + 4 + 6};
        }
        pos += 2 + length;
    }
    return std::nullopt;
}

QImage applyExifOrientation(const QImage& image, int orientation) {
    const auto rotated = [&](const QImage& img, int degrees) {
        return img.transformed(QTransform().rotate(degrees));
    };
    switch (orientation) {
        case 2:
            return image.mirrored(true, false);
        case 3:
            return image.mirrored(true, true);
        case 4:
            return image.mirrored(false, true);
        case 5:
            return rotated(image, 90).mirrored(true, false);  // transpose
        case 6:
            return rotated(image, 90);
        case 7:
            return rotated(image, 270).mirrored(true, false);  // transverse
        case 8:
            return rotated(image, 270);
        default:
            return image;
    }
}

QByteArray uprightExifTiff(QByteArrayView tiff) {
    LeReader r(tiff);
    if (tiff.size() < 8)
        return {};
    const ByteOrder order = tiff.startsWith("MM") ? ByteOrder::Big : ByteOrder::Little;
    if (!tiff.startsWith("MM") && !tiff.startsWith("II"))
        return {};
    r.setByteOrder(order);
    if (r.u16(2) != 42)
        return {};
    QByteArray copy = tiff.toByteArray();
    LeWriter w(copy, order);
    std::optional<std::uint64_t> orientationAt;
    const auto next = walkIfd(r, r.u32(4), [&](const IfdEntry& e) {
        if (e.tag == kTagOrientation && e.type == 3 && e.count == 1)
            orientationAt = e.valuePos;
    });
    if (!next || !r.ok())
        return {};
    if (orientationAt)
        w.patchU16(qsizetype(*orientationAt), 1);
    // No IFD after IFD0: the thumbnail's pixels would stand as the sensor saw them.
    w.patchU32(qsizetype(*next), 0);
    return copy;
}

QByteArray insertExifIntoJpeg(const QByteArray& jpeg, QByteArrayView tiff) {
    const qsizetype length = 2 + 6 + tiff.size();
    if (!jpeg.startsWith("\xFF\xD8") || length > 0xFFFF)
        return {};
    QByteArray segment("\xFF\xE1");
    LeWriter(segment, ByteOrder::Big).u16(std::uint16_t(length));
    segment.append(QByteArray("Exif\0\0", 6)).append(tiff);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

}  // namespace lumidrop
