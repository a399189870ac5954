#include "Usbmux.h"

#include "Channel.h"
#include "Services.h"

#include <QUuid>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace lumidrop::simulator {

namespace {

// The usbmuxd packet header, little-endian: length (with the header), version, message, tag.
constexpr std::uint32_t kHeaderBytes = 16;
constexpr std::uint32_t kPlistVersion = 1;
constexpr std::uint32_t kMessagePlist = 8;
constexpr std::uint32_t kMaxPacketBytes = 1 << 20;

constexpr std::uint64_t kResultOk = 0;
constexpr std::uint64_t kResultBadCommand = 1;
constexpr std::uint64_t kResultBadDevice = 2;
constexpr std::uint64_t kResultRefused = 3;
constexpr std::uint64_t kResultBadVersion = 6;

constexpr std::uint16_t kLockdownPort = 62078;

std::uint32_t le32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void putLe32(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

QByteArray packet(std::uint32_t tag, const QByteArray& xml) {
    unsigned char header[kHeaderBytes];
    putLe32(header, kHeaderBytes + std::uint32_t(xml.size()));
    putLe32(header + 4, kPlistVersion);
    putLe32(header + 8, kMessagePlist);
    putLe32(header + 12, tag);
    return QByteArray(reinterpret_cast<const char*>(header), kHeaderBytes) + xml;
}

bool writePacket(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t n = ::send(fd, data, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= size_t(n);
    }
    return true;
}

}  // namespace

UsbmuxServer::UsbmuxServer(Phone& phone, QString socketPath)
    : phone_(phone),
      socketPath_(std::move(socketPath)),
      buid_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {}

UsbmuxServer::~UsbmuxServer() {
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.toLocal8Bit().constData());
    }
}

bool UsbmuxServer::listen() {
    const QByteArray path = socketPath_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        std::fprintf(stderr, "simulated-iphone: socket path too long\n");
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.constData());
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(listenFd_, 64)) {
        std::fprintf(stderr, "simulated-iphone: cannot listen on %s: %s\n", path.constData(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

void UsbmuxServer::acceptForever() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE)
                continue;
            return;
        }
        std::thread([this, fd] { serveClient(fd); }).detach();
    }
}

Plist UsbmuxServer::attachedMessage() const {
    Plist properties;
    properties.setUint("ConnectionSpeed", 480000000);
    properties.set("ConnectionType", "USB");
    properties.setUint("DeviceID", deviceId_);
    properties.setUint("LocationID", 0x14200000);
    properties.setUint("ProductID", 0x12a8);
    properties.set("SerialNumber", phone_.udid());
    properties.set("USBSerialNumber", phone_.udid());
    Plist message;
    message.setUint("DeviceID", deviceId_);
    message.set("MessageType", "Attached");
    message.set("Properties", properties.release());
    return message;
}

void UsbmuxServer::broadcast(const Plist& message) {
    const QByteArray bytes = packet(0, message.toXml());
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        if (writePacket(*it, bytes)) {
            ++it;
        } else {
            ::shutdown(*it, SHUT_RDWR);
            it = listeners_.erase(it);
        }
    }
}

void UsbmuxServer::plug() {
    std::lock_guard lock(mutex_);
    if (plugged_)
        return;
    plugged_ = true;
    ++deviceId_;
    trace(QStringLiteral("attached as device %1").arg(deviceId_));
    broadcast(attachedMessage());
}

void UsbmuxServer::unplug() {
    std::lock_guard lock(mutex_);
    if (!plugged_)
        return;
    plugged_ = false;
    for (const int fd : links_) ::shutdown(fd, SHUT_RDWR);
    links_.clear();
    trace(QStringLiteral("detached device %1").arg(deviceId_));
    Plist message;
    message.setUint("DeviceID", deviceId_);
    message.set("MessageType", "Detached");
    broadcast(message);
}

bool UsbmuxServer::isPlugged() const {
    std::lock_guard lock(mutex_);
    return plugged_;
}

void UsbmuxServer::completePairing(const QByteArray& recordXml) {
    std::lock_guard lock(mutex_);
    pairRecords_[phone_.udid()] = recordXml;
    if (!plugged_)
        return;
    Plist message;
    message.setUint("DeviceID", deviceId_);
    message.set("MessageType", "Paired");
    broadcast(message);
}

void UsbmuxServer::dropPairRecord() {
    std::lock_guard lock(mutex_);
    pairRecords_.erase(phone_.udid());
}

std::optional<std::uint64_t> UsbmuxServer::registerLink(int fd, std::uint64_t deviceId) {
    std::lock_guard lock(mutex_);
    if (!plugged_ || deviceId != deviceId_)
        return std::nullopt;
    links_.insert(fd);
    return deviceId_;
}

void UsbmuxServer::unregisterLink(int fd) {
    std::lock_guard lock(mutex_);
    links_.erase(fd);
}

bool UsbmuxServer::sendPlist(Channel& channel, std::uint32_t tag, const Plist& message) {
    return channel.writeAll(packet(tag, message.toXml()));
}

bool UsbmuxServer::sendResult(Channel& channel, std::uint32_t tag, std::uint64_t number) {
    Plist result;
    result.set("MessageType", "Result");
    result.setUint("Number", number);
    return sendPlist(channel, tag, result);
}

void UsbmuxServer::serveClient(int fd) {
    Channel channel(fd);
    for (;;) {
        unsigned char header[kHeaderBytes];
        if (!channel.readExact(header, sizeof header))
            break;
        const std::uint32_t length = le32(header);
        const std::uint32_t version = le32(header + 4);
        const std::uint32_t message = le32(header + 8);
        const std::uint32_t tag = le32(header + 12);
        if (length < kHeaderBytes || length > kMaxPacketBytes)
            break;
        QByteArray payload(qsizetype(length - kHeaderBytes), Qt::Uninitialized);
        if (!channel.readExact(payload.data(), size_t(payload.size())))
            break;
        if (version != kPlistVersion || message != kMessagePlist) {
            // Only the plist protocol is spoken, as current usbmuxd does.
            if (!sendResult(channel, tag, kResultBadVersion))
                break;
            continue;
        }
        const auto request = Plist::parse(payload);
        if (!request)
            break;
        bool handedOver = false;
        if (!handle(channel, tag, *request, &handedOver) || handedOver)
            break;
    }
    std::lock_guard lock(mutex_);
    listeners_.erase(fd);
}

bool UsbmuxServer::handle(Channel& channel, std::uint32_t tag, const Plist& request,
                          bool* handedOver) {
    const QString type = request.string("MessageType");
    trace(QStringLiteral("usbmuxd %1").arg(type));
    if (type == QLatin1String("ListDevices")) {
        plist_t list = plist_new_array();
        std::lock_guard lock(mutex_);
        if (plugged_)
            plist_array_append_item(list, attachedMessage().release());
        Plist reply;
        reply.set("DeviceList", list);
        return sendPlist(channel, tag, reply);
    }
    if (type == QLatin1String("Listen")) {
        // The devices already present follow the result at once, before any later change.
        std::lock_guard lock(mutex_);
        if (!sendResult(channel, tag, kResultOk))
            return false;
        if (plugged_ && !sendPlist(channel, 0, attachedMessage()))
            return false;
        listeners_.insert(channel.fd());
        return true;
    }
    if (type == QLatin1String("Connect")) {
        connectToPhone(channel, tag, request, handedOver);
        return true;
    }
    if (type == QLatin1String("ReadBUID")) {
        Plist reply;
        reply.set("BUID", buid_);
        return sendPlist(channel, tag, reply);
    }
    if (type == QLatin1String("ReadPairRecord")) {
        std::lock_guard lock(mutex_);
        const auto found = pairRecords_.find(request.string("PairRecordID"));
        if (found == pairRecords_.end())
            return sendResult(channel, tag, ENOENT);
        Plist reply;
        reply.setData("PairRecordData", found->second);
        return sendPlist(channel, tag, reply);
    }
    if (type == QLatin1String("SavePairRecord")) {
        const auto data = request.data("PairRecordData");
        const QString id = request.string("PairRecordID");
        if (!data || id.isEmpty())
            return sendResult(channel, tag, EINVAL);
        std::lock_guard lock(mutex_);
        pairRecords_[id] = *data;
        return sendResult(channel, tag, kResultOk);
    }
    if (type == QLatin1String("DeletePairRecord")) {
        std::lock_guard lock(mutex_);
        const bool erased = pairRecords_.erase(request.string("PairRecordID")) > 0;
        return sendResult(channel, tag, erased ? kResultOk : ENOENT);
    }
    return sendResult(channel, tag, kResultBadCommand);
}

void UsbmuxServer::connectToPhone(Channel& channel, std::uint32_t tag, const Plist& request,
                                  bool* handedOver) {
    const auto deviceId = request.uint("DeviceID");
    const auto portField = request.uint("PortNumber");
    // The port travels in network byte order inside the number.
    const std::uint16_t port = portField ? ntohs(std::uint16_t(*portField)) : 0;
    std::optional<QString> service;
    if (port != kLockdownPort)
        service = phone_.takeService(port);
    if (port != kLockdownPort && !service) {
        sendResult(channel, tag, kResultRefused);
        return;
    }
    if (!deviceId || !registerLink(channel.fd(), *deviceId)) {
        sendResult(channel, tag, kResultBadDevice);
        return;
    }
    *handedOver = true;
    trace(QStringLiteral("connected to port %1").arg(port));
    if (sendResult(channel, tag, kResultOk)) {
        if (port == kLockdownPort)
            serveLockdown(channel, phone_);
        else
            serveAfc(channel, phone_, [this] { unplug(); });
    }
    unregisterLink(channel.fd());
}

}  // namespace lumidrop::simulator
