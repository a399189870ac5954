// The picture decoders on arbitrary bytes: the renderer's crop and conversion, the Camera Roll
// slot readers and the Photo Library thumbnail reader. Input: one selector byte, two padding
// bytes, then the data. The selector's remainder by 3 picks the reader: 0 the renderer, 1 the
// slot readers, 2 a Photo Database for the thumbnail reader; the seeds cover each.

#include "FuzzSeeds.h"
#include "iPhonecomponent/PhotoDbBuilder.h"

#include "iPhonecomponent/PhotoDatabaseParser.h"
#include "iPhonecomponent/PhotoLocator.h"
#include "iPhonecomponent/PhotoRenderer.h"
#include "iPhonecomponent/ThumbnailDecoder.h"

#include <QFile>
#include <QTemporaryDir>

using namespace lumidrop;

namespace {

constexpr int kRenderer = 0;
constexpr int kSlots = 1;
constexpr int kLibrary = 2;
constexpr qint64 kThumbnailFileBytes = 4 * 38400;

struct Files {
    QTemporaryDir dir;
    QString slots = dir.filePath("slots.ithmb");
    QString thumbnails = dir.filePath("F3009_1.ithmb");
    Files() {
        QFile f(thumbnails);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(kThumbnailFileBytes, '\x5a'));
    }
};

QByteArray input(int selector, int vpad, int hpad, const QByteArray& data) {
    return QByteArray(1, char(selector)) + char(vpad) + char(hpad) + data;
}

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// A Photo Database whose first image has a picture of each thumbnail kind inside the thumbnail
// file, a picture of another kind and a full-size one; the second image's pictures lie past the
// end of that file. One album holds both.
QByteArray libraryDatabase() {
    using namespace lumidrop::testing;
    const auto picture = [](std::uint32_t type, std::uint32_t offset, std::uint32_t size) {
        FixtureContainer c;
        c.type32 = type;
        c.offset = offset;
        c.size = size;
        return c;
    };
    PhotoDbBuilder db;
    db.images.append({64,
                      {picture(5, 0, 614400), picture(2, 0, 12640), picture(2, 38400, 38400),
                       picture(2, 3 * 38400, 6160)}});
    db.images.append(
        {65, {picture(2, kThumbnailFileBytes, 38400), picture(2, 4 * 38400 - 10, 6160)}});
    db.albums.append({"Album", {64, 65}});
    return db.build();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QList<QByteArray> seeds;
    // The renderer at each decodable size (the selector's quotient picks it).
    for (int size = 0; size < 4; ++size)
        seeds.append(input(kRenderer + 3 * size, 4, 8, pattern(256)));
    // Two 115-pixel slots: both readable as such, the second past the end for the 158-pixel kind.
    seeds.append(input(kSlots, 0, 0, pattern(2 * kSlot120.slotSize)));
    seeds.append(input(kLibrary, 0, 0, libraryDatabase()));
    fuzz::writeSeedsIfAsked(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Files files;
    if (size < 3)
        return 0;
    const int selector = data[0];
    const int vpad = data[1] % 128;
    const int hpad = data[2] % 128;
    QByteArray bytes(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    switch (selector % 3) {
        case kRenderer: {
            // Every decodable size, and the given size itself.
            static constexpr int kSizes[] = {6160, 12640, 38400, 614400};
            QString error;
            PhotoRenderer::decode(bytes, vpad, hpad, &error);
            bytes.resize(kSizes[(selector / 3) % 4], '\0');
            PhotoRenderer::decode(bytes, vpad, hpad, &error);
            break;
        }
        case kSlots: {
            QFile f(files.slots);
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(bytes);
            f.close();
            for (qint64 slot : {0, 1, selector}) {
                for (const CameraRollSlotKind& kind : {kSlot120, kSlot158}) {
                    try {
                        CameraRollSlotFile(files.slots, kind).read(slot);
                    } catch (const ThumbnailError&) {
                    }
                }
            }
            break;
        }
        default: {
            const PhotoDatabaseContent content = PhotoDatabaseParser::parse(bytes);
            const LibraryThumbnailFile f3009(files.thumbnails, kF3009Thumbnail);
            const LibraryThumbnailFile f3004(files.thumbnails, kF3004Thumbnail);
            for (const std::uint64_t record : content.recordById.values().mid(0, 8)) {
                // Each kind's own mode, and a mode below it (a picture of another kind).
                for (const int mode : {kF3009Thumbnail.modeOffset, kF3009Thumbnail.decodeMode})
                    f3009.read(bytes, record, mode);
                f3004.read(bytes, record, kF3004Thumbnail.decodeMode);
                locatePicture(bytes, record, 1000);
            }
            break;
        }
    }
    return 0;
}
