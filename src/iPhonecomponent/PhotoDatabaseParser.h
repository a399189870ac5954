#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QStringList>

#include <array>
#include <cstdint>

namespace lumidrop {

// One section of the Photo Database as its header gives it.
struct SectionDescriptor {
    std::uint32_t totalLength = 0;
    std::uint32_t headerLength = 0;
    std::uint32_t position = 0;
    friend bool operator==(const SectionDescriptor&, const SectionDescriptor&) = default;
};

// What the reader takes out of a Photo Database. Lists hold decimal strings, as the views use them.
struct PhotoDatabaseContent {
    std::array<SectionDescriptor, 3> sections{};  // index 0..2 = section type 1..3
    std::array<bool, 3> sectionFound{};
    QStringList albums;             // names in file order
    QList<QStringList> albumItems;  // per album: its own index, then its items' image IDs
    QStringList imageIds;           // per image record, file order
    QStringList imagePositions;     // parallel: the record's byte position
    // The first record of every image ID, so a look-up costs the same for any library size.
    QHash<qint64, std::uint64_t> recordById;
    // False when the file ended early or held a length that cannot be real.
    bool complete = false;
};

// Parses the album and image lists of a Photo Database held in memory. Every read is
// bounds-checked; a truncated or corrupt file ends the parse quietly with complete false.
class PhotoDatabaseParser {
public:
    static PhotoDatabaseContent parse(QByteArrayView data);

    // Smallest byte span of each record kind that the reader itself looks at; a record that claims
    // to be shorter cannot be real and would stop the walk from moving forward.
    static constexpr std::uint32_t kMinRecordLength = 20;
};

}  // namespace lumidrop
