#pragma once

#include "media/FileParts.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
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
    // The most one read asks for, the size phones answer readily.
    static constexpr std::uint64_t kMostReadAtOnce = 1 << 20;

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
    // Asks for the file to be closed without waiting for the answer: the phone closes it while
    // its reader goes on, and the answer is taken before the channel's next one. False when it
    // could not be asked (or reads asked ahead are still awaited).
    bool closeLater(std::uint64_t handle);
    bool seek(std::uint64_t handle, std::int64_t offset);
    // Asks for the next count bytes of the file, from its position after the reads asked before.
    bool askRead(std::uint64_t handle, std::uint64_t count);
    // The answer to the oldest read asked: its bytes (at most maxBytes; a larger answer breaks the
    // channel) into buffer. The count, fewer than asked at the end of the file; -1 on failure.
    std::int64_t receiveRead(char* buffer, std::uint64_t maxBytes);
    // The parts asked of each file (FilePartsRequest, with the path in the media service's
    // form); nothing for a file that cannot be opened or read. Every request of a step is sent
    // before the first answer is taken (the openings, then the reads, seeks and closes), so the
    // phone never waits for this side between two; the closes are answered after the call
    // returns, as with closeLater.
    std::vector<std::optional<FileParts>> readFileParts(
        const std::vector<std::pair<QByteArray, FilePartsRequest>>& files);
    // Reads asked whose answers have not been received.
    std::size_t readsInFlight() const { return inFlight_.size(); }
    // Answers of closes asked are still on their way: a request on this channel waits for them.
    bool owesAnswers() const { return owed_.load() > 0; }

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
    // The answer to the next read sent (of at most asked bytes), into the place given for its
    // length.
    std::int64_t receiveReadAnswer(const std::function<char*(std::uint64_t)>& place,
                                   std::uint64_t asked);
    bool sendRead(std::uint64_t handle, std::uint64_t count);
    bool sendSeek(std::uint64_t handle, std::int64_t offset);
    // Takes the owed answers of closes, which come before any later one.
    bool receiveOwed();
    // The whole answer to the last request: its header data and payload.
    struct Answer {
        std::uint64_t operation = 0;
        QByteArray headerData;
        QByteArray payload;
    };
    std::optional<Answer> call(std::uint64_t operation, const QByteArray& data);
    // The answer to the oldest request sent and not answered (after the owed ones).
    std::optional<Answer> receiveAnswer();
    static std::optional<Info> infoFrom(const std::optional<Answer>& answer);
    static std::optional<std::uint64_t> handleFrom(const std::optional<Answer>& answer);
    bool sendOpen(const QByteArray& path);
    bool sendClose(std::uint64_t handle);
    // True when the answer is the status "success".
    static bool succeeded(const std::optional<Answer>& answer);
    void breakOff() { broken_ = true; }

    idevice_connection_private* connection_;
    int socket_ = -1;  // the connection's own socket when it is plain; else -1
    std::uint64_t nextPacket_ = 0;
    std::deque<std::uint64_t> inFlight_;  // sizes of the reads asked ahead
    std::atomic<int> owed_{0};            // answers of closes not received yet
    // What a receive got past the part asked for (the start of the next answer, often all of
    // it): a small answer costs one receive, not one per part.
    std::vector<char> inbox_;
    std::size_t inboxAt_ = 0;
    std::size_t inboxEnd_ = 0;
    bool broken_ = false;
    std::mutex leaseMutex_;
    std::condition_variable freed_;
    bool leased_ = false;
};

}  // namespace lumidrop
