#include "media/Exif.h"

#include "platform/LeReader.h"

#include <algorithm>

#include <QHash>
#include <QList>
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

std::optional<int> ExifInfo::captureOffsetSeconds() const {
    const QString& offset = offsetTimeOriginal;
    if (offset.size() != 6 || (offset[0] != QLatin1Char('+') && offset[0] != QLatin1Char('-')) ||
        offset[3] != QLatin1Char(':'))
        return std::nullopt;
    bool hoursOk = false;
    bool minutesOk = false;
    const int hours = offset.mid(1, 2).toInt(&hoursOk);
    const int minutes = offset.mid(4, 2).toInt(&minutesOk);
    if (!hoursOk || !minutesOk || hours < 0 || hours > 14 || minutes < 0 || minutes >= 60)
        return std::nullopt;
    return (hours * 3600 + minutes * 60) * (offset[0] == QLatin1Char('-') ? -1 : 1);
}

std::optional<QDateTime> ExifInfo::captureTime() const {
    QDateTime time = QDateTime::fromString(dateTimeOriginal, QStringLiteral("yyyy:MM:dd HH:mm:ss"));
    if (!time.isValid())
        return std::nullopt;
    if (const auto seconds = captureOffsetSeconds()) {
        time.setTimeZone(QTimeZone(*seconds));
        return time.toUTC();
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

namespace {

// The fields a copy keeps when it keeps only the date and the camera.
bool keptInIfd0(std::uint16_t tag) {
    switch (tag) {
        case kTagMake:
        case kTagModel:
        case 0x011A:  // XResolution
        case 0x011B:  // YResolution
        case 0x0128:  // ResolutionUnit
        case 0x0131:  // Software
        case 0x0132:  // DateTime
        case 0x013C:  // HostComputer (the camera's model on a phone)
        case 0x0213:  // YCbCrPositioning
            return true;
        default:
            return false;
    }
}

bool keptInExifIfd(std::uint16_t tag) {
    switch (tag) {
        case 0x829A:  // ExposureTime
        case 0x829D:  // FNumber
        case 0x8822:  // ExposureProgram
        case 0x8827:  // ISO
        case 0x8830:  // SensitivityType
        case 0x9000:  // ExifVersion
        case kTagDateTimeOriginal:
        case 0x9004:  // DateTimeDigitized
        case 0x9010:  // OffsetTime
        case kTagOffsetTimeOriginal:
        case 0x9012:  // OffsetTimeDigitized
        case 0x9101:  // ComponentsConfiguration
        case 0x9201:  // ShutterSpeedValue
        case 0x9202:  // ApertureValue
        case 0x9203:  // BrightnessValue
        case 0x9204:  // ExposureBiasValue
        case 0x9205:  // MaxApertureValue
        case 0x9207:  // MeteringMode
        case 0x9209:  // Flash
        case 0x920A:  // FocalLength
        case 0x9290:  // SubSecTime
        case 0x9291:  // SubSecTimeOriginal
        case 0x9292:  // SubSecTimeDigitized
        case 0xA000:  // FlashpixVersion
        case 0xA001:  // ColorSpace
        case 0xA002:  // PixelXDimension
        case 0xA003:  // PixelYDimension
        case 0xA217:  // SensingMethod
        case 0xA301:  // SceneType
        case 0xA402:  // ExposureMode
        case 0xA403:  // WhiteBalance
        case 0xA404:  // DigitalZoomRatio
        case 0xA405:  // FocalLengthIn35mmFilm
        case 0xA406:  // SceneCaptureType
        case 0xA432:  // LensSpecification
        case 0xA433:  // LensMake
        case 0xA434:  // LensModel
            return true;
        default:
            return false;
    }
}

struct KeptField {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    QByteArray value;  // as the block stores it, in its byte order
};

// The fields of the IFD at pos that keep says to keep, in their order; nothing when it does not
// fit.
template <typename Keep>
std::optional<QList<KeptField>> keptFields(LeReader& r, std::uint64_t pos, Keep keep) {
    QList<KeptField> fields;
    const auto next = walkIfd(r, pos, [&](const IfdEntry& e) {
        if (!keep(e.tag))
            return;
        const std::uint64_t bytes = std::uint64_t(typeSize(e.type)) * e.count;
        fields.append({e.tag, e.type, e.count, r.bytes(e.valuePos, bytes).toByteArray()});
    });
    if (!next || !r.ok())
        return std::nullopt;
    return fields;
}

// Writes an IFD at the end of out, its values longer than four bytes after it; inlineAt, when
// given, receives where each field's value lies when it is stored in the entry itself.
void writeIfd(LeWriter& w, QByteArray& out, const QList<KeptField>& fields,
              QHash<std::uint16_t, qsizetype>* inlineAt) {
    const qsizetype start = out.size();
    w.u16(std::uint16_t(fields.size()));
    qsizetype data = start + 2 + fields.size() * 12 + 4;
    QByteArray values;
    for (const KeptField& f : fields) {
        w.u16(f.tag);
        w.u16(f.type);
        w.u32(f.count);
        if (f.value.size() <= 4) {
            if (inlineAt)
                inlineAt->insert(f.tag, out.size());
            w.bytes(f.value);
            for (qsizetype i = f.value.size(); i < 4; ++i) w.u8(0);
        } else {
            w.u32(std::uint32_t(data + values.size()));
            values.append(f.value);
            if (values.size() % 2)
                values.append('\0');
        }
    }
    w.u32(0);  // no IFD follows: no thumbnail
    w.bytes(values);
}

}  // namespace

QByteArray dateAndCameraExifTiff(QByteArrayView tiff) {
    if (tiff.size() < 8 || (!tiff.startsWith("MM") && !tiff.startsWith("II")))
        return {};
    const ByteOrder order = tiff.startsWith("MM") ? ByteOrder::Big : ByteOrder::Little;
    LeReader r(tiff);
    r.setByteOrder(order);
    if (r.u16(2) != 42)
        return {};
    std::optional<std::uint32_t> exifIfd;
    auto ifd0 = keptFields(r, r.u32(4), [&](std::uint16_t tag) { return keptInIfd0(tag); });
    if (!ifd0)
        return {};
    walkIfd(r, r.u32(4), [&](const IfdEntry& e) {
        if (e.tag == kTagExifIfd && (e.type == 4 || e.type == 13) && e.count == 1)
            exifIfd = r.u32(e.valuePos);
    });
    QList<KeptField> exif;
    if (exifIfd)
        exif = keptFields(r, *exifIfd, [](std::uint16_t tag) {
                   return keptInExifIfd(tag);
               }).value_or(QList<KeptField>());
    // The pixels of the copy stand upright.
    QByteArray upright;
    LeWriter(upright, order).u16(1);
    ifd0->append({kTagOrientation, 3, 1, upright});
    // The pointer to the EXIF IFD, patched once that IFD's place is known; fields stay in
    // ascending order of their tags, as TIFF wants.
    if (!exif.isEmpty())
        ifd0->append({kTagExifIfd, 4, 1, QByteArray(4, '\0')});
    std::sort(ifd0->begin(), ifd0->end(),
              [](const KeptField& a, const KeptField& b) { return a.tag < b.tag; });
    QByteArray out;
    LeWriter w(out, order);
    w.bytes(tiff.first(2));
    w.u16(42);
    w.u32(8);
    QHash<std::uint16_t, qsizetype> inlineAt;
    writeIfd(w, out, *ifd0, &inlineAt);
    if (!exif.isEmpty()) {
        if (out.size() % 2)
            w.u8(0);
        w.patchU32(inlineAt.value(kTagExifIfd), std::uint32_t(out.size()));
        writeIfd(w, out, exif, nullptr);
    }
    return out;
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
