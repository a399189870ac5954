#include "connector/CopyEngine.h"

#include "platform/ReadOnlyFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace lumidrop {

namespace {

constexpr std::int64_t kChunk = 4 << 20;
// What is digested and written in one go: small enough to stay in the processor's cache between
// the two, so the bytes come from memory once, not twice.
constexpr std::int64_t kSlice = 256 << 10;
constexpr std::int64_t kProgressBytes = 64 << 10;
constexpr qint64 kProgressMs = 50;

// Kernel copy between two local files; returns bytes copied, or -1 when the kernel cannot do it
// for this pair (the caller then reads and writes itself).
std::int64_t kernelCopy(int in, std::int64_t offset, int out, std::int64_t count,
                        std::int64_t* done, const CopyProgress& progress, QString* failure) {
    loff_t inOffset = offset;
    while (*done < count) {
        const ssize_t n = ::copy_file_range(in, &inOffset, out, nullptr,
                                            size_t(std::min(kChunk, count - *done)), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && *done == 0 &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
             errno == EBADF))
            return -1;
        if (n <= 0) {
            *failure = n == 0 ? QStringLiteral("the device file ended early")
                              : QStringLiteral("cannot copy: ") +
                                    QString::fromLocal8Bit(std::strerror(errno));
            return *done;
        }
        *done += n;
        if (progress && !progress(*done)) {
            *failure = QStringLiteral("copy stopped");
            return *done;
        }
    }
    return *done;
}

}  // namespace

bool copyDeviceBytes(DeviceFile& file, std::int64_t offset, std::int64_t count,
                     StreamedFileWriter& out, const CopyProgress& progress, QString* error,
                     ContentDigest* digest) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!isRangeInside(offset, count, file.size()))
        return fail(
            QStringLiteral("the range lies outside the device file of %1 bytes").arg(file.size()));
    std::int64_t done = 0;
    if (!digest && file.nativeHandle() >= 0 && out.handle() >= 0) {
        QString failure;
        if (kernelCopy(file.nativeHandle(), offset, out.handle(), count, &done, progress,
                       &failure) >= 0)
            return failure.isEmpty() ? true : fail(failure);
    }
    if (!file.seek(offset))
        return fail(QStringLiteral("cannot seek"));
    // A local file is read a slice at a time too; a remote one in large reads, as each read
    // costs a round trip.
    const std::int64_t chunk = file.nativeHandle() >= 0 ? kSlice : kChunk;
    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(chunk));
    while (done < count) {
        const std::int64_t n = file.read(buffer.get(), std::min(chunk, count - done));
        if (n < 0)
            return fail(QStringLiteral("cannot read the device file"));
        if (n == 0)
            return fail(QStringLiteral("the device file ended early"));
        for (std::int64_t at = 0; at < n; at += kSlice) {
            const std::int64_t slice = std::min(kSlice, n - at);
            if (digest)
                digest->add(buffer.get() + at, slice);
            if (!out.write(buffer.get() + at, slice))
                return fail(out.errorText());
        }
        done += n;
        if (progress && !progress(done))
            return fail(QStringLiteral("copy stopped"));
    }
    return true;
}

ProgressThrottle::ProgressThrottle(std::int64_t total) : total_(total) {
    sinceLast_.start();
}

bool ProgressThrottle::shouldReport(std::int64_t done) {
    if (done < total_ && done - lastReported_ >= kProgressBytes &&
        sinceLast_.elapsed() >= kProgressMs) {
        lastReported_ = done;
        sinceLast_.restart();
        return true;
    }
    return false;
}

bool setModificationTime(int fd, std::int64_t capturedMs) {
    std::int64_t seconds = capturedMs / 1000;
    std::int64_t ms = capturedMs % 1000;
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long(ms) * 1000000L}};
    return ::futimens(fd, times) == 0;
}

protocol::CopyCheck checkPlacedCopy(const WrittenFile& placed, std::int64_t size,
                                    const QByteArray& digest, const QString& source,
                                    QString* error) {
    protocol::CopyCheck check;
    check.outcome =
        placed.alreadyThere ? protocol::CopyOutcome::Found : protocol::CopyOutcome::Placed;
    check.size = size;
    check.digest = digest;
    check.path = placed.path;
    const auto readBack = ContentDigest::ofFile(placed.path);
    const QString readError = readBack ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    if (readBack && readBack->size == size && readBack->digest == digest)
        return check;
    check.outcome = protocol::CopyOutcome::Mismatch;
    // Only what this copy placed is removed; a file that was there before is the user's.
    const bool remove = !placed.alreadyThere;
    if (remove)
        ::unlink(QFile::encodeName(placed.path).constData());
    *error =
        (readBack ? QStringLiteral("\"%1\" read back from disk differs from %2 %3 bytes")
                        .arg(placed.path, source)
                        .arg(size)
                  : QStringLiteral("\"%1\" cannot be read back: %2").arg(placed.path, readError)) +
        (remove ? QStringLiteral("; removed") : QStringLiteral("; it was there before"));
    return check;
}

}  // namespace lumidrop
