// The Photo Database reader and the full-size locator on arbitrary bytes.

#include "iPhonecomponent/PhotoDatabaseParser.h"
#include "iPhonecomponent/PhotoLocator.h"

#include <cstdlib>

using namespace lumidrop;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PhotoDatabaseContent content = PhotoDatabaseParser::parse(bytes);
    if (content.imageIds.size() != content.imagePositions.size() ||
        content.albums.size() != content.albumItems.size() ||
        content.recordById.size() > content.imageIds.size())
        std::abort();

    // The records the index gives, and a position no index would give.
    QList<std::uint64_t> records = content.recordById.values().mid(0, 16);
    records.append(std::uint64_t(size) / 2);
    for (const std::uint64_t record : records)
        for (int wanted : {1000, 16, 15, 14}) locatePicture(bytes, record, wanted);
    return 0;
}
