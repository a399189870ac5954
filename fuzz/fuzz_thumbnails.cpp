// The picture decoders on arbitrary bytes: the renderer's crop and conversion, the Camera Roll
// slot readers and the Photo Library thumbnail reader. Input: one selector byte, two padding
// bytes, then the data.

#include "iPhonecomponent/PhotoDatabaseParser.h"
#include "iPhonecomponent/PhotoRenderer.h"
#include "iPhonecomponent/ThumbnailDecoder.h"

#include <QFile>
#include <QTemporaryDir>

using namespace lumidrop;

namespace {

struct Files {
    QTemporaryDir dir;
    QString slots = dir.filePath("slots.ithmb");
    QString thumbnails = dir.filePath("F3009_1.ithmb");
    Files() {
        QFile f(thumbnails);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(4 * 38400, '\x5a'));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Files files;
    if (size < 3)
        return 0;
    const int selector = data[0];
    const int vpad = data[1] % 128;
    const int hpad = data[2] % 128;
    QByteArray bytes(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));

    switch (selector % 3) {
        case 0: {
            // Every decodable size, and the given size itself.
            static constexpr int kSizes[] = {6160, 12640, 38400, 614400};
            QString error;
            PhotoRenderer::decode(bytes, vpad, hpad, &error);
            bytes.resize(kSizes[(selector / 3) % 4], '\0');
            PhotoRenderer::decode(bytes, vpad, hpad, &error);
            break;
        }
        case 1: {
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
                f3009.read(bytes, record, 16);
                f3004.read(bytes, record, 14);
                locatePicture(bytes, record, 1000);
            }
            break;
        }
    }
    return 0;
}
