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
constexpr std::uint64_t kHeaderBytes = 40;
// Larger answers than these are not the phone's: a listing of a folder of 100,000 names is about
// 2 MB, a file's information a few hundred bytes.
constexpr std::uint64_t kMaxAnswerBytes = 64 << 20;
constexpr std::uint64_t kMaxHeaderData = 4096;
// Longer than any answer of a phone that still works takes.
constexpr unsigned kAnswerMs = 30000;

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
constexpr std::uint64_t kOpenReadOnly = 1;

void appendLe64(QByteArray& out, std::uint64_t value) {
    LeWriter(out).u64(value);
}

}  // namespace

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
        const timeval limit{kAnswerMs / 1000, 0};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 &&
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0)
            channel->socket_ = fd;
    }
    return channel;
}

AfcChannel::~AfcChannel() {
    idevice_disconnect(connection_);
}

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

void AfcChannel::release() {
    {
        std::lock_guard lock(leaseMutex_);
        leased_ = false;
    }
    freed_.notify_one();
}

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

bool AfcChannel::receiveExact(char* buffer, std::uint64_t count) {
    while (socket_ >= 0 && count > 0 && !broken_) {
        const ssize_t got = ::recv(socket_, buffer, size_t(count), MSG_WAITALL);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {  // the phone hung up, or kept silent past the limit
            breakOff();
            return false;
        }
        buffer += got;
        count -= std::uint64_t(got);
    }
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

std::optional<AfcChannel::Answer> AfcChannel::call(std::uint64_t operation,
                                                   const QByteArray& data) {
    // A call in the middle of reads asked ahead would take their answers for its own.
    if (!inFlight_.empty() || !send(operation, data))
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

bool AfcChannel::succeeded(const std::optional<Answer>& answer) {
    if (!answer || answer->operation != kStatus)
        return false;
    LeReader r(answer->headerData);
    return r.u64(0) == 0 && r.ok();
}

std::optional<AfcChannel::Info> AfcChannel::fileInfo(const QByteArray& path) {
    const auto answer = call(kGetFileInfo, path + '\0');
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

std::optional<std::uint64_t> AfcChannel::open(const QByteArray& path) {
    QByteArray data;
    appendLe64(data, kOpenReadOnly);
    data += path + '\0';
    const auto answer = call(kFileOpen, data);
    if (!answer || answer->operation != kFileOpenResult)
        return std::nullopt;
    LeReader r(answer->headerData);
    const std::uint64_t handle = r.u64(0);
    if (!r.ok())
        return std::nullopt;
    return handle;
}

bool AfcChannel::close(std::uint64_t handle) {
    QByteArray data;
    appendLe64(data, handle);
    return succeeded(call(kFileClose, data));
}

bool AfcChannel::seek(std::uint64_t handle, std::int64_t offset) {
    QByteArray data;
    appendLe64(data, handle);
    appendLe64(data, SEEK_SET);
    appendLe64(data, std::uint64_t(offset));
    return succeeded(call(kFileSeek, data));
}

bool AfcChannel::askRead(std::uint64_t handle, std::uint64_t count) {
    QByteArray data;
    appendLe64(data, handle);
    appendLe64(data, count);
    if (!send(kFileRead, data))
        return false;
    inFlight_.push_back(count);
    return true;
}

std::int64_t AfcChannel::receiveRead(char* buffer, std::uint64_t maxBytes) {
    if (inFlight_.empty())
        return -1;
    const std::uint64_t asked = inFlight_.front();
    inFlight_.pop_front();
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
    if (header->operation != kData || header->payload > asked || header->payload > maxBytes) {
        breakOff();
        return -1;
    }
    char skipped[kMaxHeaderData];
    if (!receiveExact(skipped, header->headerData) || !receiveExact(buffer, header->payload))
        return -1;
    return std::int64_t(header->payload);
}

}  // namespace lumidrop
