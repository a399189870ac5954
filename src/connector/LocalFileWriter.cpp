/*
 * open creates a uniquely named ".part" file beside the final path, write appends through its
 * descriptor, commit closes and renames it over the final path, and discard, also run by the
 * destructor, closes and unlinks any temporary left. Only the first failure's text is kept, with
 * the errno message.
 */
#include "connector/LocalFileWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumidrop {

LocalFileWriter::LocalFileWriter(QString finalPath) : finalPath_(std::move(finalPath)) {}

LocalFileWriter::~LocalFileWriter() {
    discard();
}

void LocalFileWriter::fail(const QString& what) {
    // A later failure never overwrites the first cause.
    if (error_.isEmpty())
        error_ = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool LocalFileWriter::open() {
    // O_EXCL with a random suffix instead of mkstemp, so the usual umask sets the final mode.
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath_ =
            finalPath_ + QStringLiteral(".%1.part")
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        fd_ = ::open(QFile::encodeName(tempPath_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ >= 0)
            return true;
        if (errno != EEXIST)
            break;
    }
    fail(QStringLiteral("cannot create ") + tempPath_);
    tempPath_.clear();
    return false;
}

bool LocalFileWriter::write(const char* data, std::int64_t size) {
    while (size > 0) {
        // Partial writes advance data and size; a zero-byte write counts as a failure rather than
        // looping.
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(QStringLiteral("cannot write ") + tempPath_);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool LocalFileWriter::commit() {
    if (fd_ < 0)
        return false;
    const int fd = fd_;
    // The descriptor is cleared before closing so discard never closes it a second time.
    fd_ = -1;
    if (::close(fd) != 0) {
        fail(QStringLiteral("cannot write ") + tempPath_);
        discard();
        return false;
    }
    if (std::rename(QFile::encodeName(tempPath_).constData(),
                    QFile::encodeName(finalPath_).constData()) != 0) {
        fail(QStringLiteral("cannot rename to ") + finalPath_);
        discard();
        return false;
    }
    // Cleared so the destructor's discard does not unlink the committed file's old name.
    tempPath_.clear();
    return true;
}

void LocalFileWriter::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.isEmpty())
        ::unlink(QFile::encodeName(tempPath_).constData());
    tempPath_.clear();
}

}  // namespace lumidrop
