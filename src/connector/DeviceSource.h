#pragma once

#include "devicelink/ConnectorProtocol.h"
#include "media/FileParts.h"
#include "platform/ContainedPath.h"

#include <QString>
#include <QStringList>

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
    // The next count bytes from the position will be read in order: a remote file may ask for
    // them ahead of the reads. A seek forgets it.
    virtual void willRead(std::int64_t count) { (void)count; }
};

// What opening a device that has just arrived gives, in short.
enum class DeviceAccess { Ready, NotAuthorized, Unavailable };

// What opening a device gives: the state of its connection, its name when it told it, and what it
// answered (for the log and the window).
struct DeviceOpening {
    protocol::ConnectionState state = protocol::ConnectionState::Waiting;
    QString name;
    QString detail;

    // The short answer of a source that knows no more: ready, refused (as a phone waiting for
    // its user's answer) or not there yet.
    DeviceOpening(DeviceAccess access = DeviceAccess::Unavailable);  // NOLINT: a short answer
    DeviceOpening(protocol::ConnectionState state, QString name, QString detail = {});
    DeviceAccess access() const;
    bool operator==(DeviceAccess other) const { return access() == other; }
};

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
    // Connects to the device that id names; Connected means the reads below work.
    virtual DeviceOpening open(const QString& id) = 0;
    virtual void close() = 0;
    virtual bool isPresent() const = 0;

    // Whether the service that reports the devices answers (usbmuxd); nothing for a source that
    // has none. Called on the worker thread, as are the calls below.
    virtual std::optional<bool> serviceRunning() { return std::nullopt; }
    // The devices the service reports now (their events may still be on their way).
    virtual QStringList listedDevices() { return {}; }
    // Follows the devices afresh, once the service is back.
    virtual void watchAgain() {}
    // Whether the service still reports that device (plugged in, whatever its connection).
    virtual bool isListed(const QString& id) { return isPresent() && !id.isEmpty(); }
    // The open connection broke while the device stays plugged in.
    virtual bool connectionBroken() const { return false; }
    // The name of a device not opened; empty when it cannot tell.
    virtual QString nameOf(const QString& id) {
        (void)id;
        return {};
    }
    // Removes this computer's pairing record of that device, and of no other. False when none
    // was removed.
    virtual bool forgetPairing(const QString& id) {
        (void)id;
        return false;
    }

    virtual std::optional<std::vector<DeviceEntry>> list(const QString& path) = 0;
    // The names in a folder alone, sorted: cheaper than list() where each entry's kind and size
    // cost a request.
    virtual std::optional<QStringList> listNames(const QString& path);
    // What one file or folder is (its name, kind, size and time); nothing when it is neither.
    virtual std::optional<DeviceEntry> entry(const QString& path);
    virtual std::optional<std::int64_t> fileSize(const QString& path) = 0;
    virtual std::unique_ptr<DeviceFile> openFile(const QString& path) = 0;
    // A file a listing has just shown as a regular file of that size: a source that must ask the
    // device what a path is before opening it may skip that.
    virtual std::unique_ptr<DeviceFile> openListedFile(const QString& path, std::int64_t size) {
        (void)size;
        return openFile(path);
    }

    // Exactly count bytes at offset, or nothing when the range does not lie inside the file.
    std::optional<QByteArray> readRange(const QString& path, std::int64_t offset,
                                        std::int64_t count);
    // The whole file, or nothing; refuses files larger than maxBytes.
    std::optional<QByteArray> readAll(const QString& path, std::int64_t maxBytes);
    // The parts asked of each file (FilePartsRequest); nothing for a file that cannot be read. A
    // source whose device answers after a round trip asks for all of them at once.
    virtual std::vector<std::optional<FileParts>> readFileParts(
        const std::vector<FilePartsRequest>& files);
};

}  // namespace lumidrop
