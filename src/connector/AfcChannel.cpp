/*
 * Speaks the phone's media service protocol over one connection. Each request is one packet: a
 * 40-byte little-endian header, then data. receiveHeader and receiveExact read each answer back,
 * check its lengths and mark the channel broken on any fault. The phone answers in order, so the
 * channel tracks what is still owed: inFlight_ holds the sizes of reads asked ahead (askRead),
 * which receiveRead takes one by one, and owed_ counts close answers, which receiveOwed swallows
 * before any other answer. readFileParts sends every open, read, seek and close for many files
 * before taking answers. Plain connections use the raw socket; SSL ones go through
 * libimobiledevice.
 */
#include "connector/AfcChannel.h"

#include "platform/LeReader.h"

#include <QByteArrayList>

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumidrop {

namespace {

// The packet header: magic, entire length, this part's length, packet number, operation; all
// little-endian 64-bit after the magic.
constexpr char kMagic[8] = {'C', 'F', 'A', '6', 'L', 'P', 'A', 'A'};
// 8 bytes of magic plus four 64-bit fields (entire length, this part's length, packet number,
// operation): 8 + 32 = 40.
constexpr std::uint64_t kHeaderBytes = 40;
// Larger answers than these are not the phone's: a listing of a folder of 100,000 names is about
// 2 MB, a file's information a few hundred bytes.
constexpr std::uint64_t kMaxAnswerBytes = 64 << 20;
// Also the size of the stack buffers (status, skipped) that take and discard an answer's header
// data, so receiveHeader's check against this bound keeps those reads inside them.
constexpr std::uint64_t kMaxHeaderData = 4096;
// Longer than any answer of a phone that still works takes.
constexpr unsigned kAnswerMs = 30000;
// What one receive takes at most when it gathers an answer's parts.
constexpr std::uint64_t kInboxBytes = 64 << 10;

// Sent in the header's last field. kStatus, kData and kFileOpenResult are the kinds of answer the
// phone sends back.
enum Operation : std::uint64_t {
    kStatus = 0x01,
    kData = 0x02,
    kReadDirectory = 0x03,
    kGetFileInfo = 0x0A,
    kFileOpen = 0x0D,
    kFileOpenResult = 0x0E,
    kFileRead = 0x0F,
    kFileSeek = 0x11,
    kFileClose = 0x14,
};
// The mode word sendOpen puts before the path.
constexpr std::uint64_t kOpenReadOnly = 1;

// Appends value as 8 little-endian bytes.
void appendLe64(QByteArray& out, std::uint64_t value) {
    LeWriter(out).u64(value);
}

}  // namespace

// Null when there is no service, the connection fails, or an SSL handshake fails (the connection
// is then dropped). socket_ is set only when all of fcntl and both setsockopt calls succeed;
// otherwise the channel quietly uses libimobiledevice's send and receive.
std::unique_ptr<AfcChannel> AfcChannel::connect(idevice_private* device,
                                                const lockdownd_service_descriptor* service) {
    idevice_connection_t connection = nullptr;
    if (!service || idevice_connect(device, service->port, &connection) != IDEVICE_E_SUCCESS)
        return nullptr;
    if (service->ssl_enabled && idevice_connection_enable_ssl(connection) != IDEVICE_E_SUCCESS) {
        idevice_disconnect(connection);
        return nullptr;
    }
    auto channel = std::unique_ptr<AfcChannel>(new AfcChannel(connection));
    // A plain connection is read and written on its socket itself: libimobiledevice waits in
    // select() before every receive, which costs a system call per packet and part of one.
    // The socket then blocks, at most kAnswerMs per call.
    int fd = -1;
    if (!service->ssl_enabled && idevice_connection_get_fd(connection, &fd) == IDEVICE_E_SUCCESS &&
        fd >= 0) {
        // 30000 ms gives 30 s and 0 µs.
        const timeval limit{kAnswerMs / 1000, 0};
        const int flags = ::fcntl(fd, F_GETFL);
        // Clearing O_NONBLOCK makes send and recv wait up to the limit; when the limit passes they
        // return -1, which breaks the channel.
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0)
            channel->socket_ = fd;
    }
    return channel;
}

// connection_ is never null here: a channel is only made after idevice_connect succeeds.
AfcChannel::~AfcChannel() {
    idevice_disconnect(connection_);
}

// The predicate guards against spurious wakeups: the wait ends only once leased_ is false.
void AfcChannel::lease() {
    std::unique_lock lock(leaseMutex_);
    freed_.wait(lock, [this] { return !leased_; });
    leased_ = true;
}

bool AfcChannel::tryLease() {
    std::lock_guard lock(leaseMutex_);
    if (leased_)
        return false;
    leased_ = true;
    return true;
}

// The mutex is released before notifying, so the woken waiter can take it at once. One waiter is
// enough, since only one can hold the lease.
void AfcChannel::release() {
    {
        std::lock_guard lock(leaseMutex_);
        leased_ = false;
    }
    freed_.notify_one();
}

// Both length fields are equal because a request is always a single part: 8 bytes of data give 48
// and 48. The packet number advances even when sending fails. After the raw loop finishes, done
// equals the packet size, so the libimobiledevice loop runs only when socket_ is -1.
bool AfcChannel::send(std::uint64_t operation, const QByteArray& data) {
    if (broken_)
        return false;
    QByteArray packet(kMagic, sizeof kMagic);
    packet.reserve(qsizetype(kHeaderBytes) + data.size());
    const std::uint64_t length = kHeaderBytes + std::uint64_t(data.size());
    appendLe64(packet, length);
    appendLe64(packet, length);
    appendLe64(packet, nextPacket_++);
    appendLe64(packet, operation);
    packet += data;
    std::uint32_t done = 0;
    while (socket_ >= 0 && done < std::uint32_t(packet.size())) {
        const ssize_t sent =
            ::send(socket_, packet.constData() + done, size_t(packet.size()) - done, MSG_NOSIGNAL);
        // A signal interrupted the call before anything was sent: try again. MSG_NOSIGNAL keeps a
        // closed peer from raising SIGPIPE.
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            breakOff();
            return false;
        }
        done += std::uint32_t(sent);
    }
    while (done < std::uint32_t(packet.size())) {
        std::uint32_t sent = 0;
        if (idevice_connection_send(connection_, packet.constData() + done,
                                    std::uint32_t(packet.size()) - done,
                                    &sent) != IDEVICE_E_SUCCESS ||
            sent == 0) {
            breakOff();
            return false;
        }
        done += sent;
    }
    return true;
}

// Takes bytes left in inbox_ from an earlier receive first, then the raw socket, then
// libimobiledevice. For example, with 100 bytes held and 40 wanted, it copies 40 and leaves 60 for
// the next call.
bool AfcChannel::receiveExact(char* buffer, std::uint64_t count) {
    const std::size_t buffered = std::min<std::uint64_t>(count, inboxEnd_ - inboxAt_);
    if (buffered > 0) {
        std::memcpy(buffer, inbox_.data() + inboxAt_, buffered);
        inboxAt_ += buffered;
        buffer += buffered;
        count -= buffered;
    }
    while (socket_ >= 0 && count > 0 && !broken_) {
        // A large part goes straight into the caller's buffer; a small one takes what else has
        // come with it.
        const bool direct = count >= kInboxBytes;
        if (!direct && inbox_.empty())
            inbox_.resize(kInboxBytes);
        const ssize_t got = direct ? ::recv(socket_, buffer, size_t(count), MSG_WAITALL)
                                   : ::recv(socket_, inbox_.data(), inbox_.size(), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {  // the phone hung up, or kept silent past the limit
            breakOff();
            return false;
        }
        if (direct) {
            buffer += got;
            count -= std::uint64_t(got);
            continue;
        }
        const std::size_t taken = std::min<std::uint64_t>(count, std::uint64_t(got));
        std::memcpy(buffer, inbox_.data(), taken);
        inboxAt_ = taken;
        inboxEnd_ = std::size_t(got);
        buffer += taken;
        count -= taken;
    }
    // Each receive is capped at 1 GiB so the count fits libimobiledevice's 32-bit length.
    // Receiving nothing, or more than wanted, breaks the channel.
    while (count > 0 && !broken_) {
        std::uint32_t got = 0;
        const auto want = std::uint32_t(std::min<std::uint64_t>(count, 1u << 30));
        if (idevice_connection_receive_timeout(connection_, buffer, want, &got, kAnswerMs) !=
                IDEVICE_E_SUCCESS &&
            got == 0) {
            breakOff();
            return false;
        }
        if (got == 0 || got > want) {
            breakOff();
            return false;
        }
        buffer += got;
        count -= got;
    }
    return !broken_;
}

// An owed close answer must be a status with no payload. Anything else means answers are no longer
// matched to requests, so the channel breaks.
bool AfcChannel::receiveOwed() {
    while (owed_.load() > 0 && !broken_) {
        const auto header = receiveHeader();
        // A close is answered with a status and nothing after it.
        char status[kMaxHeaderData];
        if (!header || header->operation != kStatus || header->payload != 0 ||
            !receiveExact(status, header->headerData)) {
            breakOff();
            return false;
        }
        --owed_;
    }
    return !broken_;
}

// The fields are read at offsets 8 (entire length), 16 (this part's length) and 32 (operation);
// the packet number at 24 is ignored. For example, entire 148 and this part 48 give 8 bytes of
// header data and a payload of 100.
std::optional<AfcChannel::Header> AfcChannel::receiveHeader() {
    char bytes[kHeaderBytes];
    if (!receiveExact(bytes, kHeaderBytes))
        return std::nullopt;
    LeReader r(QByteArrayView(bytes, qsizetype(kHeaderBytes)));
    const std::uint64_t entire = r.u64(8);
    const std::uint64_t thisPart = r.u64(16);
    const std::uint64_t operation = r.u64(32);
    if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || thisPart < kHeaderBytes ||
        entire < thisPart || thisPart - kHeaderBytes > kMaxHeaderData ||
        entire - thisPart > kMaxAnswerBytes) {
        breakOff();
        return std::nullopt;
    }
    return Header{operation, thisPart - kHeaderBytes, entire - thisPart};
}

// Sends the request, then takes the next answer after the owed ones.
std::optional<AfcChannel::Answer> AfcChannel::call(std::uint64_t operation,
                                                   const QByteArray& data) {
    // A call in the middle of reads asked ahead would take their answers for its own.
    if (!inFlight_.empty() || !send(operation, data))
        return std::nullopt;
    return receiveAnswer();
}

// The two resizes are bounded by receiveHeader's checks: at most 4096 bytes of header data and 64
// MiB of payload.
std::optional<AfcChannel::Answer> AfcChannel::receiveAnswer() {
    if (!receiveOwed())
        return std::nullopt;
    const auto header = receiveHeader();
    if (!header)
        return std::nullopt;
    Answer answer;
    answer.operation = header->operation;
    answer.headerData.resize(qsizetype(header->headerData));
    answer.payload.resize(qsizetype(header->payload));
    if (!receiveExact(answer.headerData.data(), header->headerData) ||
        !receiveExact(answer.payload.data(), header->payload))
        return std::nullopt;
    return answer;
}

// The status code is the first 64-bit word of the header data; only 0 counts as success.
bool AfcChannel::succeeded(const std::optional<Answer>& answer) {
    if (!answer || answer->operation != kStatus)
        return false;
    LeReader r(answer->headerData);
    return r.u64(0) == 0 && r.ok();
}

std::optional<AfcChannel::Info> AfcChannel::fileInfo(const QByteArray& path) {
    return infoFrom(call(kGetFileInfo, path + '\0'));
}

// The payload alternates keys and values. A trailing word without a partner is ignored, and so are
// unknown keys. A type other than S_IFDIR or S_IFREG leaves both flags false. An st_mtime of
// 5,000,000 ns becomes 5 ms.
std::optional<AfcChannel::Info> AfcChannel::infoFrom(const std::optional<Answer>& answer) {
    if (!answer || answer->operation != kData)
        return std::nullopt;
    Info info;
    // Keys and values after each other, each ended by a NUL.
    const QList<QByteArray> words = answer->payload.split('\0');
    for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
        const QByteArray& key = words[i];
        const QByteArray& value = words[i + 1];
        if (key == "st_ifmt") {
            info.isFolder = value == "S_IFDIR";
            info.isFile = value == "S_IFREG";
        } else if (key == "st_size") {
            info.size = value.toLongLong();
        } else if (key == "st_mtime") {
            info.modifiedMs = value.toLongLong() / 1000000;  // nanoseconds
        }
    }
    if (info.size < 0)
        return std::nullopt;
    return info;
}

// "a\0b\0" is chopped to "a\0b" and split into {"a", "b"}. An empty payload gives an empty list,
// not one empty name.
std::optional<std::vector<QByteArray>> AfcChannel::readDirectory(const QByteArray& path) {
    const auto answer = call(kReadDirectory, path + '\0');
    if (!answer || answer->operation != kData)
        return std::nullopt;
    std::vector<QByteArray> names;
    QByteArray payload = answer->payload;
    if (payload.endsWith('\0'))
        payload.chop(1);
    if (payload.isEmpty())
        return names;
    for (QByteArray& name : payload.split('\0')) names.push_back(std::move(name));
    return names;
}

bool AfcChannel::sendOpen(const QByteArray& path) {
    QByteArray data;
    appendLe64(data, kOpenReadOnly);
    data += path + '\0';
    return send(kFileOpen, data);
}

// The handle is the first 64-bit word of the header data of an open-result answer.
std::optional<std::uint64_t> AfcChannel::handleFrom(const std::optional<Answer>& answer) {
    if (!answer || answer->operation != kFileOpenResult)
        return std::nullopt;
    LeReader r(answer->headerData);
    const std::uint64_t handle = r.u64(0);
    if (!r.ok())
        return std::nullopt;
    return handle;
}

// Refused while reads are asked ahead, for the same reason as call.
std::optional<std::uint64_t> AfcChannel::open(const QByteArray& path) {
    if (!inFlight_.empty() || !sendOpen(path))
        return std::nullopt;
    return handleFrom(receiveAnswer());
}

bool AfcChannel::sendClose(std::uint64_t handle) {
    QByteArray data;
    appendLe64(data, handle);
    return send(kFileClose, data);
}

// The close is counted in owed_, and receiveOwed takes its answer before the channel's next one.
bool AfcChannel::closeLater(std::uint64_t handle) {
    // Its answer must be the next one: not behind reads asked ahead.
    if (!inFlight_.empty() || !sendClose(handle))
        return false;
    ++owed_;
    return true;
}

// Runs in four stages: send all opens; take their answers; send all reads, seeks and closes; take
// the data answers. Every entry stays empty if reads are in flight, a send fails, or the channel
// breaks.
std::vector<std::optional<FileParts>> AfcChannel::readFileParts(
    const std::vector<std::pair<QByteArray, FilePartsRequest>>& files) {
    std::vector<std::optional<FileParts>> found(files.size());
    if (!inFlight_.empty())
        return found;
    // A file of unknown size is read whole without asking first what it is: the phone refuses
    // to open a folder, and what it would answer of the path could differ from what it then
    // opens anyway.
    struct Opened {
        std::size_t k;
        std::uint64_t handle = 0;
        std::uint64_t start = 0;  // bytes asked from the start
        std::uint64_t tail = 0;   // bytes asked from the end
    };
    std::vector<Opened> opened;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const FilePartsRequest& asked = files[k].second;
        FilePartsRequest bounded = asked;
        // Clamped to 1 MiB − 1, so the one-byte-over read for an unknown size never asks more than
        // kMostReadAtOnce.
        bounded.bytes = std::clamp<std::int64_t>(asked.bytes, 0, kMostReadAtOnce - 1);
        Opened file{k};
        // Asking for 4096 with bytes 4095: if 4096 come back, the file is larger than wanted and
        // is rejected below; if 3000 come back, that is the whole file, of size 3000.
        if (asked.listedSize < 0) {
            file.start =
                std::uint64_t(bounded.bytes) + 1;  // one more than whole: a larger file shows
        } else {
            const auto plan = FilePartsPlan::of(bounded, asked.listedSize);
            file.start = std::uint64_t(plan->start);
            file.tail = std::uint64_t(plan->tail);
        }
        if (!sendOpen(files[k].first))
            return found;
        opened.push_back(file);
    }
    std::vector<Opened> reading;
    // Open answers come in the order the opens were sent. A refused open drops only that file.
    for (Opened file : opened) {
        const auto handle = handleFrom(receiveAnswer());
        if (broken_)
            return found;
        if (handle) {
            file.handle = *handle;
            reading.push_back(file);
        }
    }
    // Every read, seek and close asked before the first answer is taken; the closes' answers
    // are taken after the call.
    for (const Opened& file : reading)
        if (!sendRead(file.handle, file.start))
            return found;
    // Pointers into reading stay valid because reading does not change size after this point. For
    // a listed size of 10000 and a tail of 2000, the seek goes to 8000. The answer order is then:
    // every start read, then each tail's seek status followed by its read, then the closes.
    std::vector<const Opened*> tails;
    for (const Opened& file : reading)
        if (file.tail > 0) {
            if (!sendSeek(file.handle, files[file.k].second.listedSize - std::int64_t(file.tail)) ||
                !sendRead(file.handle, file.tail))
                return found;
            tails.push_back(&file);
        }
    // The closes are added to owed_ only after the data answers are taken (see 547).
    // receiveReadAnswer calls receiveOwed first, and would otherwise wait for close answers that
    // arrive behind the reads.
    for (const Opened& file : reading)
        if (!sendClose(file.handle))
            return found;
    // Sizes a QByteArray to the answer's payload length and receives straight into it.
    const auto bytesOf = [this](std::uint64_t asked) -> std::optional<QByteArray> {
        QByteArray bytes;
        const std::int64_t got = receiveReadAnswer(
            [&bytes](std::uint64_t count) {
                bytes.resize(qsizetype(count));
                return bytes.data();
            },
            asked);
        return got < 0 ? std::nullopt : std::optional(std::move(bytes));
    };
    std::vector<std::optional<QByteArray>> starts;
    for (const Opened& file : reading) starts.push_back(bytesOf(file.start));
    std::vector<std::optional<QByteArray>> ends;
    for (const Opened* file : tails) {
        // The seek's answer is always taken, even when it failed, so the tail read's answer that
        // follows is still matched. A failed seek only discards those bytes.
        const bool sought = succeeded(receiveAnswer());
        auto bytes = bytesOf(file->tail);
        ends.push_back(sought ? std::move(bytes) : std::nullopt);
    }
    if (broken_)
        return found;
    owed_ += int(reading.size());
    std::size_t t = 0;
    for (std::size_t i = 0; i < reading.size(); ++i) {
        const Opened& file = reading[i];
        const std::int64_t listed = files[file.k].second.listedSize;
        std::optional<QByteArray> end;
        if (file.tail > 0)
            end = std::move(ends[t++]);
        auto& start = starts[i];
        // Fewer bytes than asked of a known size: the file changed since.
        if (!start || (listed >= 0 ? start->size() != qsizetype(file.start)
                                   : start->size() >= qsizetype(file.start)))
            continue;
        if (file.tail > 0 && (!end || end->size() != qsizetype(file.tail)))
            continue;
        // The listed size when known, otherwise the length actually read.
        const std::int64_t size = listed >= 0 ? listed : start->size();
        found[file.k] = FileParts{std::move(*start), end.value_or(QByteArray()), size};
    }
    return found;
}

// The request is the handle, the whence value SEEK_SET, then the offset from the start of the
// file.
bool AfcChannel::sendSeek(std::uint64_t handle, std::int64_t offset) {
    QByteArray data;
    appendLe64(data, handle);
    appendLe64(data, SEEK_SET);
    appendLe64(data, std::uint64_t(offset));
    return send(kFileSeek, data);
}

bool AfcChannel::seek(std::uint64_t handle, std::int64_t offset) {
    if (!inFlight_.empty() || !sendSeek(handle, offset))
        return false;
    return succeeded(receiveAnswer());
}

bool AfcChannel::sendRead(std::uint64_t handle, std::uint64_t count) {
    QByteArray data;
    appendLe64(data, handle);
    appendLe64(data, count);
    return send(kFileRead, data);
}

// The count is queued so receiveRead knows how much this answer may carry.
bool AfcChannel::askRead(std::uint64_t handle, std::uint64_t count) {
    if (!sendRead(handle, count))
        return false;
    inFlight_.push_back(count);
    return true;
}

// The read is popped before its answer is received, so a failure still uses up its slot. Asked 1
// MiB with maxBytes 64 KiB: an answer over 64 KiB breaks the channel.
std::int64_t AfcChannel::receiveRead(char* buffer, std::uint64_t maxBytes) {
    if (inFlight_.empty())
        return -1;
    const std::uint64_t asked = inFlight_.front();
    inFlight_.pop_front();
    return receiveReadAnswer([buffer](std::uint64_t) { return buffer; }, std::min(asked, maxBytes));
}

// A status answer means the phone refused the read. The channel stays usable if the status's
// header data is read and it carries no payload.
std::int64_t AfcChannel::receiveReadAnswer(const std::function<char*(std::uint64_t)>& place,
                                           std::uint64_t asked) {
    if (!receiveOwed())
        return -1;
    const auto header = receiveHeader();
    if (!header)
        return -1;
    if (header->operation == kStatus) {
        // A refusal (no such handle, a read error on the phone): the channel goes on.
        char status[kMaxHeaderData];
        const bool received = receiveExact(status, header->headerData) && header->payload == 0;
        if (!received)
            breakOff();
        return -1;
    }
    // More than asked for, or an answer of another kind, is not an answer to this read.
    if (header->operation != kData || header->payload > asked) {
        breakOff();
        return -1;
    }
    // A data answer's header data is discarded; receiveHeader has already bounded it to the
    // buffer's size.
    char skipped[kMaxHeaderData];
    if (!receiveExact(skipped, header->headerData) ||
        !receiveExact(place(header->payload), header->payload))
        return -1;
    // May be fewer than asked at the end of the file.
    return std::int64_t(header->payload);
}

}  // namespace lumidrop
