/*
 * Keeps a Camera Roll list in one file whose first line is the database stamp and whose rest is
 * the list's JSON, and returns it only for an identical stamp.
 */
#include "connector/ListingMemory.h"

#include "connector/LocalCache.h"
#include "platform/AtomicFileWriter.h"

#include <QFile>

namespace lumidrop {

namespace {

constexpr QLatin1StringView kDatabase{"PhotoData/Photos.sqlite"};
constexpr QLatin1StringView kLog{"PhotoData/Photos.sqlite-wal"};

// Example: size 1048576 and modified 5000 give "1048576:5000"; a missing entry or a folder gives
// "none".
QByteArray stampPart(const std::optional<DeviceEntry>& entry) {
    if (!entry || entry->isFolder)
        return QByteArrayLiteral("none");
    return QByteArray::number(entry->size) + ':' + QByteArray::number(entry->modifiedMs);
}

}  // namespace

std::optional<QByteArray> ListingMemory::stampOf(DeviceSource& source) {
    const auto database = source.entry(kDatabase);
    if (!database || database->isFolder)
        return std::nullopt;
    // Only the database must exist; a missing log still yields a stamp ending in "none", so the
    // log's later appearance changes the stamp.
    return stampPart(database) + ' ' + stampPart(source.entry(kLog));
}

std::optional<CameraRollList> ListingMemory::recall(const QByteArray& stamp) const {
    QFile file(path_);
    // A file above kMaxBytes is refused before anything is read.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes)
        return std::nullopt;
    // The stamp's line, then the list.
    const QByteArray first = file.readLine(1024);
    // The line is compared with its newline, so any difference, a truncated line included, means
    // no recall.
    if (first != stamp + '\n')
        return std::nullopt;
    return CameraRollList::fromJson(file.readAll());
}

bool ListingMemory::remember(const QByteArray& stamp, const CameraRollList& list) const {
    return AtomicFileWriter::write(path_, stamp + '\n' + list.toJson(), Placement::Replace,
                                   LocalCache::kFileMode, Durability::Unflushed)
        .ok;
}

}  // namespace lumidrop
