#include "connector/CopyEngine.h"

#include "platform/ReadOnlyFile.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumidrop {

namespace {

constexpr std::int64_t kKernelChunk = 4 << 20;
// What one read of a remote file asks for; several are asked ahead (UsbDeviceSource).
constexpr std::int64_t kChunk = 1 << 20;
// Pieces read and not yet written, at most: enough for the reads to run on while one is written.
constexpr int kPieces = 4;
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
                                            size_t(std::min(kKernelChunk, count - *done)), 0);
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

// Reads the file on a thread of its own into a few buffers, in order, while the caller digests
// and writes the pieces read before: the device's link (or the disk read) and the writer's disk
// work at the same time. The reads stop at the first failure, at the end of the file, and when
// the caller gives up (the object ends).
class ReadAhead {
public:
    struct Piece {
        const char* data = nullptr;
        std::int64_t size = 0;  // 0: the file ended early; -1: a read failed
    };

    ReadAhead(DeviceFile& file, std::int64_t count, std::int64_t chunk)
        : file_(file), count_(count), chunk_(chunk) {
        for (int i = 0; i < kPieces; ++i) {
            buffers_.push_back(std::make_unique_for_overwrite<char[]>(size_t(chunk)));
            free_.push_back(i);
        }
        reader_ = std::thread([this] { readAll(); });
    }
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        reader_.join();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next piece in the file's order; waits for its read.
    Piece next() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !filled_.empty() || ended_; });
        if (filled_.empty())
            return {nullptr, failed_ ? -1 : 0};
        current_ = filled_.front();
        filled_.pop_front();
        return {buffers_[size_t(current_.first)].get(), current_.second};
    }
    // The piece next() gave is written: its buffer takes another read.
    void giveBack() {
        {
            std::lock_guard lock(mutex_);
            free_.push_back(current_.first);
        }
        changed_.notify_all();
    }

private:
    void readAll() {
        std::int64_t asked = 0;
        while (asked < count_) {
            int buffer = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !free_.empty() || stop_; });
                if (stop_)
                    break;
                buffer = free_.front();
                free_.pop_front();
            }
            const std::int64_t n =
                file_.read(buffers_[size_t(buffer)].get(), std::min(chunk_, count_ - asked));
            std::lock_guard lock(mutex_);
            if (n <= 0) {
                failed_ = n < 0;
                break;
            }
            filled_.emplace_back(buffer, n);
            asked += n;
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    DeviceFile& file_;
    const std::int64_t count_;
    const std::int64_t chunk_;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<int> free_;
    std::deque<std::pair<int, std::int64_t>> filled_;  // buffer, bytes
    std::pair<int, std::int64_t> current_{0, 0};
    bool ended_ = false;
    bool failed_ = false;
    bool stop_ = false;
    std::thread reader_;
};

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
    file.willRead(count);
    // A local file is read a slice at a time too; a remote one in large reads, as each read
    // costs a round trip.
    const std::int64_t chunk = file.nativeHandle() >= 0 ? kSlice : kChunk;
    ReadAhead reads(file, count, chunk);
    while (done < count) {
        const ReadAhead::Piece piece = reads.next();
        if (piece.size < 0)
            return fail(QStringLiteral("cannot read the device file"));
        if (piece.size == 0)
            return fail(QStringLiteral("the device file ended early"));
        for (std::int64_t at = 0; at < piece.size; at += kSlice) {
            const std::int64_t slice = std::min(kSlice, piece.size - at);
            if (digest)
                digest->add(piece.data + at, slice);
            if (!out.write(piece.data + at, slice))
                return fail(out.errorText());
        }
        reads.giveBack();
        done += piece.size;
        if (progress && !progress(done))
            return fail(QStringLiteral("copy stopped"));
    }
    return true;
}

KeepAlive::KeepAlive(ReplySink& replies, std::uint64_t request, std::int64_t position) {
    thread_ = std::thread([this, &replies, request, position] {
        std::unique_lock lock(mutex_);
        while (!stop_.wait_for(lock, kInterval, [this] { return stopping_; })) {
            lock.unlock();
            replies.progressPosition(position, request);
            lock.lock();
        }
    });
}

KeepAlive::~KeepAlive() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    thread_.join();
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
