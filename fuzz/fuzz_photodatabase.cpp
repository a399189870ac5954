// The Photo Database reader and the full-size locator on arbitrary bytes.

#include "iPhonecomponent/PhotoDatabaseParser.h"
#include "iPhonecomponent/TiPhone.h"

#include <cstdlib>

using namespace lumidrop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PhotoDatabaseContent content;
    PhotoDatabaseParser::parse(bytes, content);
    if (content.imageIds.size() != content.imagePositions.size() ||
        content.albums.size() != content.albumItems.size())
        std::abort();

    TiPhone iphone;
    iphone.PhotoDatabase = bytes;
    iphone.PhotoImagesIDList = content.imageIds;
    iphone.PhotoImagesPOSList = content.imagePositions;
    QStringList ids = content.imageIds.mid(0, 16);
    ids.append(QStringLiteral("4294967295"));
    for (const QString& id : ids) {
        for (int mode : {987, 3, 2, 1}) {
            QString path;
            qint64 offset = 0, length = 0;
            int vpad = 0, hpad = 0;
            iphone.ReadImageDetailByIDAndMode(id.toLongLong(), mode, path, offset, length, vpad,
                                              hpad);
        }
    }
    return 0;
}
