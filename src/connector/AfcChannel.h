#pragma once

#include <QByteArray>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct idevice_private;
struct idevice_connection_private;
struct lockdownd_service_descriptor;

namespace lumidrop {

// One connection to the phone's media service (AFC), spoken here rather than through
// libimobiledevice's AFC client: an answer's file bytes are received straight into the caller's
// buffer (that client allocates and copies every answer), and reads of one file can be asked for
// ahead of their answers, which the service sends in order, so the link never waits for the
// reader between two of them.
//
// Each call is one request and its answer. A channel serves one caller at a time: lease() waits
// until it is free, and a file that has reads asked ahead keeps its lease until their answers are
// in. Any answer that breaks the framing, and any failed send or receive, leaves the channel
// broken: the connection is gone as far as this side knows, and every later call fails.
class AfcChannel {
public:
    // The connection to a service lockdown has started; nothing when it cannot be made.
    static std::unique_ptr<AfcChannel> connect(idevice_private* device,
                                               const lockdownd_service_descriptor* service);
    ~AfcChannel();
    AfcChannel(const AfcChannel&) = delete;
    AfcChannel& operator=(const AfcChannel&) = delete;

    struct Info {
        bool isFolder = false;
        bool isFile = false;
        std::int64_t size = 0;
        std::int64_t modifiedMs = 0;
    };

    // Waits until no one else uses the channel, then holds it until release().
    void lease();
    void release();
    // Holds the channel if it is free now.
    bool tryLease();

    // The calls below need the lease.
    std::optional<Info> fileInfo(const QByteArray& path);
    // The names in a folder, "." and ".." included as the phone gives them.
    std::optional<std::vector<QByteArray>> readDirectory(const QByteArray& path);
    // A handle of the file opened for reading.
    std::optional<std::uint64_t> open(const QByteArray& path);
    bool close(std::uint64_t handle);
    bool seek(std::uint64_t handle, std::int64_t offset);
    // Asks for the next count bytes of the file, from its position after the reads asked before.
    bool askRead(std::uint64_t handle, std::uint64_t count);
    // The answer to the oldest read asked: its bytes (at most maxBytes; a larger answer breaks the
    // channel) into buffer. The count, fewer than asked at the end of the file; -1 on failure.
    std::int64_t receiveRead(char* buffer, std::uint64_t maxBytes);
    // Reads asked whose answers have not been received.
    std::size_t readsInFlight() const { return inFlight_.size(); }

    bool broken() const { return broken_; }

private:
    explicit AfcChannel(idevice_connection_private* connection) : connection_(connection) {}

    struct Header {
        std::uint64_t operation = 0;
        std::uint64_t headerData = 0;  // bytes after the 40-byte header, before the payload
        std::uint64_t payload = 0;
    };
    bool send(std::uint64_t operation, const QByteArray& data);
    std::optional<Header> receiveHeader();
    bool receiveExact(char* buffer, std::uint64_t count);
    // The whole answer to the last request: its header data and payload.
    struct Answer {
        std::uint64_t operation = 0;
        QByteArray headerData;
        QByteArray payload;
    };
    std::optional<Answer> call(std::uint64_t operation, const QByteArray& data);
    // True when the answer is the status "success".
    static bool succeeded(const std::optional<Answer>& answer);
    void breakOff() { broken_ = true; }

    idevice_connection_private* connection_;
    int socket_ = -1;  // the connection's own socket when it is plain; else -1
    std::uint64_t nextPacket_ = 0;
    std::deque<std::uint64_t> inFlight_;  // sizes of the reads asked ahead
    bool broken_ = false;
    std::mutex leaseMutex_;
    std::condition_variable freed_;
    bool leased_ = false;
};

}  // namespace lumidrop
