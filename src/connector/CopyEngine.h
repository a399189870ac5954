#pragma once

#include "connector/DeviceSource.h"
#include "devicelink/ConnectorProtocol.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ContentDigest.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <functional>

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

// Lets a progress report through at most every 64 KiB and 50 ms. The total itself is never let
// through: it is reported once the file is in place, so that it always means success.
class ProgressThrottle {
public:
    explicit ProgressThrottle(std::int64_t total);
    bool shouldReport(std::int64_t done);

private:
    std::int64_t total_;
    std::int64_t lastReported_ = 0;
    QElapsedTimer sinceLast_;
};

}  // namespace lumidrop
