#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumidrop {

// True when count bytes at offset lie inside a file of size bytes; never overflows.
inline bool isRangeInside(std::int64_t offset, std::int64_t count, std::int64_t size) {
    return offset >= 0 && count >= 0 && size >= 0 && offset <= size && count <= size - offset;
}

// A regular file opened for reading, and its size.
struct OpenedFile {
    UniqueFd fd;
    qint64 size = 0;
    explicit operator bool() const { return fd.isValid(); }
};

// Whether the last part of a path that is a symbolic link is followed.
enum class LastLink { Follow, Refuse };

// Opens path for reading only when it is a regular file. A named pipe or a device would block
// the open (or every read) for good, so the open never waits: it is made non-blocking, checked
// on the descriptor, and only then is the descriptor made blocking again for the reads.
OpenedFile openRegularFile(const QString& path, LastLink link = LastLink::Follow);

// A file opened once for reading byte ranges at absolute positions. Reads carry no position
// between calls, so one open file serves a whole grid load.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool isOpen() const { return fd_.isValid(); }
    qint64 size() const { return size_; }

    // Exactly count bytes at offset, or nothing when the range does not lie inside the file or the
    // read fails.
    std::optional<QByteArray> read(qint64 offset, qint64 count) const;

private:
    UniqueFd fd_;
    qint64 size_ = 0;
};

// Exactly count bytes at offset of the file at path, or nothing.
std::optional<QByteArray> readFileRange(const QString& path, qint64 offset, qint64 count);

}  // namespace lumidrop
