#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class QFileDevice;

namespace lumidrop {

// True when count bytes at offset lie inside a file of size bytes; never overflows.
inline bool isRangeInside(std::int64_t offset, std::int64_t count, std::int64_t size) {
    return offset >= 0 && count >= 0 && size >= 0 && offset <= size && count <= size - offset;
}

// Exactly count bytes at offset of a local file, or std::nullopt (with the reason in why) when
// the file cannot be read or the range does not lie inside it.
std::optional<QByteArray> readFileRange(const QString& path, std::int64_t offset,
                                        std::int64_t count, QString* why = nullptr);
// The same from a file already open for reading, for readers that take many ranges of one file.
std::optional<QByteArray> readFileRange(QFileDevice& file, std::int64_t offset, std::int64_t count,
                                        QString* why = nullptr);

}  // namespace lumidrop
