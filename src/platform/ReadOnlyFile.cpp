/*
 * Opens a path for reading only when it is a regular file, and reads exact byte ranges from it
 * with pread, so no file position is shared or moved. ReadOnlyFile keeps the descriptor and the
 * size taken at open. read checks each range against that size before reading.
 */
#include "platform/ReadOnlyFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace lumidrop {

OpenedFile openRegularFile(const QString& path, LastLink link) {
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NONBLOCK | (link == LastLink::Refuse ? O_NOFOLLOW : 0);
    UniqueFd fd(::open(QFile::encodeName(path).constData(), flags));
    struct stat st {};
    // fstat on the descriptor checks the object that was actually opened, not whatever the path
    // names by now.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const int status = ::fcntl(fd.get(), F_GETFL);
    if (status < 0 || ::fcntl(fd.get(), F_SETFL, status & ~O_NONBLOCK) != 0)
        return {};
    return {std::move(fd), qint64(st.st_size)};
}

// A failed open leaves an invalid descriptor and a size of 0, so every later read returns nothing.
ReadOnlyFile::ReadOnlyFile(const QString& path) {
    OpenedFile file = openRegularFile(path);
    fd_ = std::move(file.fd);
    size_ = file.size;
}

ReadOnlyFile::~ReadOnlyFile() = default;

std::optional<QByteArray> ReadOnlyFile::read(qint64 offset, qint64 count) const {
    if (!fd_ || !isRangeInside(offset, count, size_))
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        // pread may deliver fewer bytes than asked, so the loop continues from where it stopped. A
        // count of 0 skips the loop and gives an empty array. With size 100, offset 90 and count
        // 20, the range check already refuses.
        const ssize_t n =
            ::pread(fd_.get(), bytes.data() + done, size_t(count - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;  // a read error, or the file shrank meanwhile
        done += n;
    }
    return bytes;
}

std::optional<QByteArray> readFileRange(const QString& path, qint64 offset, qint64 count) {
    return ReadOnlyFile(path).read(offset, count);
}

}  // namespace lumidrop
