#pragma once

#include "connector/DeviceSource.h"
#include "connector/ReplySink.h"
#include "devicelink/ConnectorProtocol.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ContentDigest.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace lumidrop {

// Called with the bytes done so far; returns false to stop the copy.
using CopyProgress = std::function<bool(std::int64_t done)>;

// Copies count bytes starting at offset of a device file into an open writer. Uses the kernel's
// in-place copy when the device file is local and no digest is asked for, plain reads otherwise;
// digest, when given, takes every byte as it passes. Returns false (with the reason in error) when
// the file ends early, a read or write fails, or progress says stop.
bool copyDeviceBytes(DeviceFile& file, std::int64_t offset, std::int64_t count,
                     StreamedFileWriter& out, const CopyProgress& progress, QString* error,
                     ContentDigest* digest = nullptr);

// Gives the open file the capture time as its modification time, before it takes its name so that
// the name never shows another time; its access time stays. false (errno set) when it cannot.
bool setModificationTime(int fd, std::int64_t capturedMs);

// The check of a copy placed in the user's folder: the file is read back and compared with the
// size and digest of what was written. A file that reads back otherwise (or cannot be read) is a
// mismatch, removed when this copy placed it and left alone when it was there before; error then
// says so, naming `source` ("the device's") for the bytes it should have held.
protocol::CopyCheck checkPlacedCopy(const WrittenFile& placed, std::int64_t size,
                                    const QByteArray& digest, const QString& source,
                                    QString* error);

// While a placed copy is flushed and read back (a large video on a slow or busy disk takes many
// seconds), tells the application now and then that the request is alive: its last progress
// position again, which never reaches the total. The application's silence bound then covers
// silence only, never a slow disk. The owner sends nothing else while this lives.
class KeepAlive {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    KeepAlive(ReplySink& replies, std::uint64_t request, std::int64_t position);
    ~KeepAlive();
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};

// Lets a progress report through at most every 64 KiB and 50 ms. The total itself is never let
// through: it is reported once the file is in place, so that it always means success.
class ProgressThrottle {
public:
    explicit ProgressThrottle(std::int64_t total);
    bool shouldReport(std::int64_t done);
    // The position let through last; 0 before the first.
    std::int64_t lastReported() const { return lastReported_; }

private:
    std::int64_t total_;
    std::int64_t lastReported_ = 0;
    QElapsedTimer sinceLast_;
};

}  // namespace lumidrop
