/*
 * Emulates usbmuxd on a Unix socket. One detached thread accepts clients, and each client gets a
 * thread reading 16-byte-header plist packets and dispatching ListDevices, Listen, Connect,
 * ReadBUID and pair-record requests. A successful Connect turns that client socket into a link to
 * the phone's lockdown or AFC service, served on the same thread until it ends. Each Cable tracks
 * a phone's plugged state, device ID and link sockets, so unplug, stop and breakMedia can shut
 * them down. `mutex_` guards cables, listeners, clients and pair records, and `broadcast` expects
 * it to be held.
 */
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
// Declared lengths above 1 MiB or below the header size end the connection rather than allocating
// the payload.
constexpr std::uint32_t kMaxPacketBytes = 1 << 20;

constexpr std::uint64_t kResultOk = 0;
constexpr std::uint64_t kResultBadCommand = 1;
constexpr std::uint64_t kResultBadDevice = 2;
constexpr std::uint64_t kResultRefused = 3;
// Sent for any packet whose version or message type is not the plist pair.
constexpr std::uint64_t kResultBadVersion = 6;

constexpr std::uint16_t kLockdownPort = 62078;

// Reads the low byte first: bytes 10 00 00 00 give 16.
std::uint32_t le32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void putLe32(unsigned char* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The length covers the header, so 200 bytes of XML give 216. Replies echo the request's tag, and
// unsolicited events use 0.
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
        // MSG_NOSIGNAL makes a vanished peer return an error instead of raising SIGPIPE; an
        // interrupted send is retried, while 0 or an error returns false.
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

UsbmuxServer::UsbmuxServer(std::vector<Phone*> phones, QString socketPath)
    : socketPath_(std::move(socketPath)),
      buid_(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()) {
    for (Phone* phone : phones) {
        Cable cable;
        cable.phone = phone;
        cables_.push_back(std::move(cable));
    }
}

UsbmuxServer::~UsbmuxServer() {
    std::lock_guard lock(mutex_);
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(socketPath_.toLocal8Bit().constData());
    }
}

// Calling it again while listening does nothing. The path plus its terminating NUL must fit
// `sun_path`, so a path of exactly that size is refused too. Any old socket file is unlinked
// before bind, which would otherwise fail.
bool UsbmuxServer::start() {
    std::lock_guard lock(mutex_);
    if (listenFd_ >= 0)
        return true;
    const QByteArray path = socketPath_.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path) {
        std::fprintf(stderr, "simulated-iphone: socket path too long\n");
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.constData());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) ||
        ::listen(fd, 64)) {
        std::fprintf(stderr, "simulated-iphone: cannot listen on %s: %s\n", path.constData(),
                     std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    listenFd_ = fd;
    // The thread gets the descriptor by value, so it can later tell whether `listenFd_` still
    // refers to it.
    std::thread([this, fd] { acceptLoop(fd); }).detach();
    return true;
}

void UsbmuxServer::stop() {
    std::lock_guard lock(mutex_);
    if (listenFd_ < 0)
        return;
    // The socket file goes first, as when the daemon ends; the accepting thread wakes and ends.
    ::unlink(socketPath_.toLocal8Bit().constData());
    ::shutdown(listenFd_, SHUT_RDWR);
    ::close(listenFd_);
    listenFd_ = -1;
    // Shutdown makes the client threads' blocked reads fail, so each one leaves `serveClient` and
    // removes itself.
    for (const int fd : clients_) ::shutdown(fd, SHUT_RDWR);
    listeners_.clear();
    for (Cable& cable : cables_) {
        for (const int fd : cable.links) ::shutdown(fd, SHUT_RDWR);
        cable.links.clear();
        cable.mediaLinks.clear();
    }
    trace(QStringLiteral("usbmuxd stopped"));
}

bool UsbmuxServer::isRunning() const {
    std::lock_guard lock(mutex_);
    return listenFd_ >= 0;
}

// Retries interrupted, aborted and out-of-descriptor accepts; any other error ends the loop, which
// is how the shutdown and close in `stop` end it.
void UsbmuxServer::acceptLoop(int listenFd) {
    for (;;) {
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE)
                continue;
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // A connection accepted after `stop`, or after a restart on a new socket, is closed
            // here instead of being served.
            if (listenFd_ != listenFd) {
                ::close(fd);
                return;
            }
            clients_.insert(fd);
        }
        std::thread([this, fd] { serveClient(fd); }).detach();
    }
}

Plist UsbmuxServer::attachedMessage(const Cable& cable) const {
    Plist properties;
    properties.setUint("ConnectionSpeed", 480000000);
    properties.set("ConnectionType", "USB");
    properties.setUint("DeviceID", cable.deviceId);
    // For example, device 3 gets LocationID 0x14200003.
    properties.setUint("LocationID", 0x14200000 + cable.deviceId);
    properties.setUint("ProductID", 0x12a8);
    properties.set("SerialNumber", cable.phone->udid());
    properties.set("USBSerialNumber", cable.phone->udid());
    Plist message;
    message.setUint("DeviceID", cable.deviceId);
    message.set("MessageType", "Attached");
    message.set("Properties", properties.release());
    return message;
}

// Callers hold `mutex_`. A listener whose write fails is shut down and dropped, and the erase
// returns the next iterator, so the loop stays valid.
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

UsbmuxServer::Cable* UsbmuxServer::cableOf(const Phone& phone) {
    for (Cable& cable : cables_)
        if (cable.phone == &phone)
            return &cable;
    return nullptr;
}

// Only plugged cables match, so a device ID kept from before an unplug no longer finds the phone.
UsbmuxServer::Cable* UsbmuxServer::cableWithId(std::uint64_t deviceId) {
    for (Cable& cable : cables_)
        if (cable.plugged && cable.deviceId == deviceId)
            return &cable;
    return nullptr;
}

void UsbmuxServer::plug(const Phone& phone) {
    std::lock_guard lock(mutex_);
    if (Cable* cable = cableOf(phone))
        plugLocked(*cable);
}

void UsbmuxServer::plugLocked(Cable& cable) {
    if (cable.plugged)
        return;
    cable.plugged = true;
    // IDs start at 1 and are never reused, so each replug looks like a new device.
    cable.deviceId = ++lastDeviceId_;
    cable.phone->pluggedIn();
    trace(QStringLiteral("%1 attached as device %2").arg(cable.phone->udid()).arg(cable.deviceId));
    broadcast(attachedMessage(cable));
}

void UsbmuxServer::unplug(const Phone& phone) {
    std::lock_guard lock(mutex_);
    if (Cable* cable = cableOf(phone))
        unplugLocked(*cable);
}

void UsbmuxServer::unplugLocked(Cable& cable) {
    if (!cable.plugged)
        return;
    cable.plugged = false;
    // Shutting down every link ends the lockdown and AFC sessions served over them.
    for (const int fd : cable.links) ::shutdown(fd, SHUT_RDWR);
    cable.links.clear();
    cable.mediaLinks.clear();
    trace(QStringLiteral("detached device %1").arg(cable.deviceId));
    Plist message;
    message.setUint("DeviceID", cable.deviceId);
    message.set("MessageType", "Detached");
    broadcast(message);
}

// Only the media links are cut; the cable stays plugged and lockdown links go on.
void UsbmuxServer::breakMedia(const Phone& phone) {
    std::lock_guard lock(mutex_);
    Cable* cable = cableOf(phone);
    if (!cable)
        return;
    for (const int fd : cable->mediaLinks) {
        ::shutdown(fd, SHUT_RDWR);
        cable->links.erase(fd);
    }
    cable->mediaLinks.clear();
    trace(QStringLiteral("media service of %1 cut").arg(phone.udid()));
}

void UsbmuxServer::completePairing(const Phone& phone, const QByteArray& recordXml) {
    std::lock_guard lock(mutex_);
    // The record is stored even when the phone is unplugged, but the Paired event goes out only
    // while it is plugged.
    pairRecords_[phone.udid()] = recordXml;
    Cable* cable = cableOf(phone);
    if (!cable || !cable->plugged)
        return;
    Plist message;
    message.setUint("DeviceID", cable->deviceId);
    message.set("MessageType", "Paired");
    broadcast(message);
}

void UsbmuxServer::dropPairRecord(const Phone& phone) {
    std::lock_guard lock(mutex_);
    pairRecords_.erase(phone.udid());
}

QByteArray UsbmuxServer::pairRecord(const Phone& phone) const {
    std::lock_guard lock(mutex_);
    const auto found = pairRecords_.find(phone.udid());
    return found == pairRecords_.end() ? QByteArray() : found->second;
}

Phone* UsbmuxServer::registerLink(int fd, std::uint64_t deviceId, bool media) {
    std::lock_guard lock(mutex_);
    // Returns null if the cable was unplugged since the caller looked it up.
    Cable* cable = cableWithId(deviceId);
    if (!cable)
        return nullptr;
    cable->links.insert(fd);
    if (media)
        cable->mediaLinks.insert(fd);
    return cable->phone;
}

void UsbmuxServer::unregisterLink(int fd) {
    std::lock_guard lock(mutex_);
    for (Cable& cable : cables_) {
        cable.links.erase(fd);
        cable.mediaLinks.erase(fd);
    }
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

// Each client is read packet by packet until an error, a bad length or a handed-over connection
// ends the loop. The payload is read before a version is judged, so an unsupported packet leaves
// the stream in step for the next one.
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
        // Once a Connect hands the socket over, the device session has already run and ended
        // inside `handle`, so the socket carries no more usbmuxd packets.
        if (!handle(channel, tag, *request, &handedOver) || handedOver)
            break;
    }
    // A client that was listening stops receiving events.
    std::lock_guard lock(mutex_);
    listeners_.erase(fd);
    clients_.erase(fd);
}

// Returns false only when a reply cannot be written, which ends the client's loop.
bool UsbmuxServer::handle(Channel& channel, std::uint32_t tag, const Plist& request,
                          bool* handedOver) {
    const QString type = request.string("MessageType");
    trace(QStringLiteral("usbmuxd %1").arg(type));
    if (type == QLatin1String("ListDevices")) {
        plist_t list = plist_new_array();
        std::lock_guard lock(mutex_);
        for (const Cable& cable : cables_)
            if (cable.plugged)
                plist_array_append_item(list, attachedMessage(cable).release());
        Plist reply;
        reply.set("DeviceList", list);
        return sendPlist(channel, tag, reply);
    }
    if (type == QLatin1String("Listen")) {
        // The devices already present follow the result at once, before any later change.
        std::lock_guard lock(mutex_);
        if (!sendResult(channel, tag, kResultOk))
            return false;
        for (const Cable& cable : cables_)
            if (cable.plugged && !sendPlist(channel, 0, attachedMessage(cable)))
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
    Phone* phone = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (const Cable* cable = deviceId ? cableWithId(*deviceId) : nullptr)
            phone = cable->phone;
    }
    if (!phone) {
        sendResult(channel, tag, kResultBadDevice);
        return;
    }
    std::optional<QString> service;
    if (port != kLockdownPort)
        service = phone->takeService(port);
    // A phone still starting has no lockdown to connect to yet.
    if ((port != kLockdownPort && !service) ||
        (port == kLockdownPort && phone->lockdownRefuses())) {
        sendResult(channel, tag, kResultRefused);
        return;
    }
    // Media links are registered separately so `breakMedia` can cut them alone.
    if (!registerLink(channel.fd(), *deviceId, port != kLockdownPort)) {
        sendResult(channel, tag, kResultBadDevice);
        return;
    }
    *handedOver = true;
    trace(QStringLiteral("connected to port %1 of %2").arg(port).arg(phone->udid()));
    if (sendResult(channel, tag, kResultOk)) {
        if (port == kLockdownPort) {
            serveLockdown(channel, *phone);
        } else {
            // The byte budget ends the transfer either by unplugging the whole cable or by cutting
            // only its media links.
            serveAfc(channel, *phone, [this, phone](Cut cut) {
                if (cut == Cut::Unplug)
                    unplug(*phone);
                else
                    breakMedia(*phone);
            });
        }
    }
    // Runs when the session ends for any reason, so a later unplug does not shut down a reused
    // descriptor.
    unregisterLink(channel.fd());
}

}  // namespace lumidrop::simulator
