#pragma once

#include "connector/DeviceSource.h"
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
