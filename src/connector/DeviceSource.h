#pragma once

#include "platform/ContainedPath.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace lumidrop {

// One entry of a device folder.
struct DeviceEntry {
    QString name;
    bool isFolder = false;
    std::int64_t size = -1;       // files; -1 when not known
    std::int64_t modifiedMs = 0;  // ms since 1970 UTC; 0 when not known
};

// An open device file, read sequentially from the position given by seek.
class DeviceFile {
public:
    virtual ~DeviceFile() = default;
    virtual std::int64_t size() const = 0;
    virtual bool seek(std::int64_t offset) = 0;
    // Reads up to maxBytes; 0 at the end of the file, -1 on failure.
    virtual std::int64_t read(char* buffer, std::int64_t maxBytes) = 0;
    // A local descriptor the kernel can copy from directly, or -1.
    virtual int nativeHandle() const { return -1; }
};

// What opening a device that has just arrived gives.
enum class DeviceAccess { Ready, NotAuthorized, Unavailable };

// How a device's presence changed; id tells devices apart when several come and go.
struct DeviceEvent {
    enum class Kind { Added, Removed, Paired };
    Kind kind = Kind::Added;
    QString id;
};

using DeviceEventSink = std::function<void(const DeviceEvent&)>;

// The device's media folder (DCIM/, Photos/, PhotoData/). Device paths use "/" and are relative to
// that folder; a leading "/" names the same place. Reads happen on one worker thread; startWatching
// is called on the thread that runs the event loop, and the sink may be called from any thread.
class DeviceSource {
public:
    virtual ~DeviceSource() = default;

    virtual void startWatching(DeviceEventSink sink) = 0;
    // Stops the events; called on the thread that called startWatching, before the source is
    // given up. A source that cannot stop them early stops them when it is destroyed.
    virtual void stopWatching() {}
    // Connects to the device that id names; Ready means the reads below work.
    virtual DeviceAccess open(const QString& id) = 0;
    virtual void close() = 0;
    virtual bool isPresent() const = 0;

    virtual std::optional<std::vector<DeviceEntry>> list(const QString& path) = 0;
    virtual std::optional<std::int64_t> fileSize(const QString& path) = 0;
    virtual std::unique_ptr<DeviceFile> openFile(const QString& path) = 0;

    // Exactly count bytes at offset, or nothing when the range does not lie inside the file.
    std::optional<QByteArray> readRange(const QString& path, std::int64_t offset,
                                        std::int64_t count);
    // The whole file, or nothing; refuses files larger than maxBytes.
    std::optional<QByteArray> readAll(const QString& path, std::int64_t maxBytes);
};

}  // namespace lumidrop
