/*
 * read() checks a range against size() and kMaxRead, has the subclass's readChecked produce the
 * bytes, requires exactly count of them and adds them to bytesRead_. readUpTo trims the count at
 * the end of the file, then defers to read(). LocalFileSource reads an open descriptor with pread,
 * and FilePartsSource serves ranges from the start or tail it already holds.
 */
#include "media/RangedSource.h"

#include "platform/ReadOnlyFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumidrop {

std::optional<QByteArray> RangedSource::read(std::int64_t offset, std::int64_t count) {
    const std::int64_t total = size();
    // Comparing count with total - offset avoids overflowing offset + count. For size 100, offset
    // 90 and count 20, 20 > 10, so the read is refused.
    if (offset < 0 || count < 0 || count > kMaxRead || offset > total || count > total - offset)
        return std::nullopt;
    if (count == 0)
        return QByteArray();
    auto bytes = readChecked(offset, count);
    // A short buffer from a subclass fails the whole read, and nothing is counted.
    if (!bytes || bytes->size() != count)
        return std::nullopt;
    bytesRead_ += count;
    return bytes;
}

std::optional<QByteArray> RangedSource::readUpTo(std::int64_t offset, std::int64_t count) {
    const std::int64_t total = size();
    if (offset < 0 || offset > total || count < 0)
        return std::nullopt;
    // For size 100, offset 90 and count 20, this reads 10 bytes. With offset equal to the size, it
    // gives an empty array.
    return read(offset, std::min(count, total - offset));
}

std::unique_ptr<LocalFileSource> LocalFileSource::open(const QString& path) {
    OpenedFile file = openRegularFile(path);
    if (!file)
        return nullptr;
    return std::unique_ptr<LocalFileSource>(
        new LocalFileSource(file.fd.release(), std::int64_t(file.size)));
}

LocalFileSource::~LocalFileSource() {
    ::close(fd_);
}

std::optional<QByteArray> LocalFileSource::readChecked(std::int64_t offset, std::int64_t count) {
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    std::int64_t done = 0;
    // An interrupted pread is retried. A zero return (the file ended early) or any other error
    // fails the read.
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, bytes.data() + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

std::optional<QByteArray> FilePartsSource::readChecked(std::int64_t offset, std::int64_t count) {
    const std::int64_t tailAt = parts_.size - parts_.tail.size();
    // A range must lie wholly in start or wholly in tail. With size 1000 and a 200-byte tail,
    // tailAt is 800, so read(790, 20) misses.
    if (offset + count <= parts_.start.size())
        return parts_.start.mid(qsizetype(offset), qsizetype(count));
    if (offset >= tailAt)
        return parts_.tail.mid(qsizetype(offset - tailAt), qsizetype(count));
    missed_ = true;
    return std::nullopt;
}

}  // namespace lumidrop
