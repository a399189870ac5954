#include "connector/UsbDeviceSource.h"

#include "connector/AfcChannel.h"
#include "connector/DeviceSession.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

namespace lumidrop {

namespace {

// "/"-joined AFC path below the media folder; nothing for a path that tries to climb out.
std::optional<QByteArray> afcPath(const QString& path) {
    const auto names = deviceSegments(path);
    if (!names)
        return std::nullopt;
    return (QLatin1Char('/') + names->join(QLatin1Char('/'))).toUtf8();
}

// Reads of a file asked ahead of their answers while it is read through: enough to keep the link
// busy while the copy's writer takes the bytes before them.
constexpr int kReadsAhead = 4;
constexpr auto kAfcRead = std::int64_t(AfcChannel::kMostReadAtOnce);

// Holds a channel for the length of a scope.
class Leased {
public:
    explicit Leased(AfcChannel& channel) : channel_(channel) { channel_.lease(); }
    // A channel its caller leased already.
    Leased(AfcChannel& channel, std::adopt_lock_t) : channel_(channel) {}
    ~Leased() { channel_.release(); }
    Leased(const Leased&) = delete;
    Leased& operator=(const Leased&) = delete;

private:
    AfcChannel& channel_;
};

std::optional<AfcChannel::Info> infoOfLeased(AfcChannel& channel, const QByteArray& path,
                                             std::atomic_bool& reachable) {
    auto info = channel.fileInfo(path);
    if (channel.broken())
        reachable = false;
    return info;
}

std::optional<AfcChannel::Info> infoOf(AfcChannel& channel, const QByteArray& path,
                                       std::atomic_bool& reachable) {
    Leased lease(channel);
    return infoOfLeased(channel, path, reachable);
}

// A file opened on one of the connection's channels. Reads are one request each, unless the
// reader said how far it will read on (willRead): reads are then asked ahead, and the channel is
// held until their answers are in. Whether all the bytes came is known from the answers' own
// lengths, so no position is asked of the phone.
class AfcFile : public DeviceFile {
public:
    AfcFile(std::shared_ptr<const void> keep, AfcChannel& channel, uint64_t handle,
            std::int64_t size, std::atomic_bool& reachable, std::atomic<int>& users)
        : keep_(std::move(keep)),
          channel_(channel),
          handle_(handle),
          size_(size),
          reachable_(reachable),
          users_(users) {}
    ~AfcFile() override {
        dropReadAhead();
        {
            // Not waited for: the phone closes it while the reader goes on with what it read.
            Leased lease(channel_);
            succeeded(channel_.closeLater(handle_));
        }
        --users_;
    }
    std::int64_t size() const override { return size_; }
    bool seek(std::int64_t offset) override {
        // Already there (the next range read on from the last): no request.
        if (offset == position_ && asked_.empty() && spillAt_ >= spill_.size())
            return true;
        dropReadAhead();
        Leased lease(channel_);
        if (!succeeded(channel_.seek(handle_, offset)))
            return false;
        position_ = askedEnd_ = offset;
        return true;
    }
    void willRead(std::int64_t count) override {
        aheadEnd_ = std::min(size_, position_ + std::max<std::int64_t>(count, 0));
    }
    std::int64_t read(char* buffer, std::int64_t maxBytes) override {
        if (maxBytes <= 0)
            return 0;
        if (spillAt_ < spill_.size())
            return fromSpill(buffer, maxBytes);
        if (!holding_) {
            channel_.lease();
            holding_ = true;
        }
        if (asked_.empty() && !ask(std::min(maxBytes, kAfcRead)))
            return finish(-1);
        // Keep the link busy with the reads after this one.
        while (asked_.size() < std::size_t(kReadsAhead) && askedEnd_ < aheadEnd_)
            if (!ask(std::min(kAfcRead, aheadEnd_ - askedEnd_)))
                return finish(-1);
        const std::int64_t front = asked_.front();
        asked_.pop_front();
        // An answer larger than this read (one asked ahead for a larger one) waits in the spill.
        char* into = buffer;
        if (front > maxBytes) {
            spill_.resize(qsizetype(front));
            into = spill_.data();
        }
        const std::int64_t got = channel_.receiveRead(into, std::uint64_t(front));
        if (got < 0) {
            spill_.clear();
            return finish(-1);
        }
        // A short answer: the file ends there, whatever was asked after it.
        if (got < front) {
            receiveAsked();
            aheadEnd_ = 0;
        }
        if (into == buffer) {
            position_ += got;
            return finish(got);
        }
        spill_.resize(qsizetype(got));
        spillAt_ = 0;
        return finish(fromSpill(buffer, maxBytes));
    }

private:
    bool ask(std::int64_t count) {
        if (!succeeded(channel_.askRead(handle_, std::uint64_t(count))))
            return false;
        asked_.push_back(count);
        askedEnd_ += count;
        return true;
    }
    // Gives the channel back once no answer is awaited.
    std::int64_t finish(std::int64_t result) {
        if (result < 0)
            succeeded(false);
        if (holding_ && asked_.empty()) {
            channel_.release();
            holding_ = false;
        }
        return result;
    }
    std::int64_t fromSpill(char* buffer, std::int64_t maxBytes) {
        const std::int64_t n = std::min<std::int64_t>(maxBytes, spill_.size() - spillAt_);
        std::memcpy(buffer, spill_.constData() + spillAt_, size_t(n));
        spillAt_ += qsizetype(n);
        position_ += n;
        return n;
    }
    // Receives the answers still awaited, and drops them.
    void receiveAsked() {
        std::vector<char> scratch;
        for (const std::int64_t size : asked_) {
            scratch.resize(size_t(size));
            if (channel_.receiveRead(scratch.data(), std::uint64_t(size)) < 0 && channel_.broken())
                break;
        }
        asked_.clear();
    }
    // Forgets what was asked ahead: the next read starts afresh from the position handed out.
    void dropReadAhead() {
        receiveAsked();
        finish(0);
        spill_.clear();
        spillAt_ = 0;
        askedEnd_ = position_;
        aheadEnd_ = 0;
    }
    bool succeeded(bool ok) {
        if (channel_.broken())
            reachable_ = false;
        return ok;
    }

    std::shared_ptr<const void> keep_;  // the connection the channel belongs to
    AfcChannel& channel_;
    uint64_t handle_;
    std::int64_t size_;
    std::atomic_bool& reachable_;
    std::atomic<int>& users_;
    std::int64_t position_ = 0;       // of the next byte handed out
    std::int64_t askedEnd_ = 0;       // of the next byte to ask for
    std::int64_t aheadEnd_ = 0;       // reads may be asked ahead up to here
    std::deque<std::int64_t> asked_;  // the sizes of the reads whose answers are awaited
    bool holding_ = false;
    QByteArray spill_;  // an answer larger than the read that took it: the rest
    qsizetype spillAt_ = 0;
};

void onIdeviceEvent(const idevice_event_t* event, void* userData) {
    static_cast<UsbDeviceSource*>(userData)->deliver(event->event, event->conn_type, event->udid);
}

}  // namespace

// Several AFC connections to one device: each answers one request at a time, so files read from
// several threads (tiles of the Camera Roll) overlap their round trips only on connections of
// their own. Listings use the first. Open files keep the connection alive after the source has
// closed it.
struct UsbDeviceSource::Connection {
    static constexpr int kAfcConnections = 8;

    idevice_t device = nullptr;
    std::vector<std::unique_ptr<AfcChannel>> channels;
    // Files open on each channel.
    std::unique_ptr<std::atomic<int>[]> users =
        std::make_unique<std::atomic<int>[]>(kAfcConnections);
    std::atomic<unsigned> next{0};

    AfcChannel& first() const { return *channels.front(); }
    // What each name of a folder is, asked over every connection at once: one request per name,
    // so a folder of thousands of photos costs thousands of round trips.
    std::vector<std::optional<AfcChannel::Info>> infos(const QByteArray& folder,
                                                       const std::vector<QByteArray>& names,
                                                       std::atomic_bool& reachable) const {
        std::vector<std::optional<AfcChannel::Info>> found(names.size());
        std::atomic<std::size_t> cursor{0};
        const auto work = [&](AfcChannel* channel) {
            for (std::size_t k = cursor++; k < names.size() && reachable.load(); k = cursor++)
                found[k] = infoOf(*channel, folder + '/' + names[k], reachable);
        };
        std::vector<std::thread> threads;
        const std::size_t count = std::min(channels.size(), names.size() / kNamesPerThread + 1);
        for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work, channels[t].get());
        work(channels.front().get());
        for (std::thread& t : threads) t.join();
        return found;
    }
    static constexpr std::size_t kNamesPerThread = 16;
    // A channel for a single request, leased: a free one when there is one, else the next in
    // turn. The tile threads ask what their files are at once; on one channel they queued
    // behind each other while the others were idle.
    // Of the free ones, those with no close still being answered first.
    AfcChannel& leaseAny() {
        const std::size_t start = next++ % channels.size();
        for (const bool clear : {true, false})
            for (std::size_t k = 0; k < channels.size(); ++k) {
                AfcChannel& channel = *channels[(start + k) % channels.size()];
                if ((!clear || !channel.owesAnswers()) && channel.tryLease())
                    return channel;
            }
        AfcChannel& channel = *channels[start];
        channel.lease();
        return channel;
    }
    // The channel for the next file opened, leased: of those with the fewest files open (so that
    // files read at once from several threads go over connections of their own), a free one
    // when there is one; else the first of them, once it is free.
    std::size_t leaseForFile() {
        const std::size_t start = next++ % channels.size();
        int fewest = users[start].load();
        for (std::size_t k = 1; k < channels.size(); ++k)
            fewest = std::min(fewest, users[(start + k) % channels.size()].load());
        std::optional<std::size_t> first;
        for (const bool clear : {true, false})
            for (std::size_t k = 0; k < channels.size(); ++k) {
                const std::size_t i = (start + k) % channels.size();
                if (users[i].load() > fewest)
                    continue;
                if ((!clear || !channels[i]->owesAnswers()) && channels[i]->tryLease())
                    return i;
                first = first.value_or(i);
            }
        const std::size_t i = first.value_or(start);
        channels[i]->lease();
        return i;
    }

    ~Connection() {
        channels.clear();
        if (device)
            idevice_free(device);
    }
};

UsbDeviceSource::UsbDeviceSource(std::chrono::milliseconds lockdownAnswer)
    : lockdownAnswer_(lockdownAnswer) {}

UsbDeviceSource::~UsbDeviceSource() {
    std::lock_guard lock(subscriptionMutex_);
    if (subscribed_)
        idevice_event_unsubscribe();
}

void UsbDeviceSource::startWatching(DeviceEventSink sink) {
    {
        std::lock_guard lock(sinkMutex_);
        sink_ = std::move(sink);
    }
    // usbmuxd reports the devices already plugged in as added, then every change.
    std::lock_guard lock(subscriptionMutex_);
    subscribed_ = idevice_event_subscribe(&onIdeviceEvent, this) == IDEVICE_E_SUCCESS;
}

void UsbDeviceSource::watchAgain() {
    // libusbmuxd's watch waits for usbmuxd's socket in its standard place only; a fresh one
    // connects at once wherever the socket is.
    std::lock_guard lock(subscriptionMutex_);
    if (subscribed_)
        idevice_event_unsubscribe();
    subscribed_ = idevice_event_subscribe(&onIdeviceEvent, this) == IDEVICE_E_SUCCESS;
}

std::optional<bool> UsbDeviceSource::serviceRunning() {
    usbmuxd_device_info_t* devices = nullptr;
    const int count = usbmuxd_get_device_list(&devices);
    if (devices)
        usbmuxd_device_list_free(&devices);
    return count >= 0;
}

QStringList UsbDeviceSource::listedDevices() {
    idevice_info_t* devices = nullptr;
    int count = 0;
    if (idevice_get_device_list_extended(&devices, &count) != IDEVICE_E_SUCCESS)
        return {};
    QStringList listed;
    for (int i = 0; i < count; ++i)
        if (devices[i]->conn_type == CONNECTION_USBMUXD && devices[i]->udid)
            listed << QString::fromUtf8(devices[i]->udid);
    idevice_device_list_extended_free(devices);
    return listed;
}

bool UsbDeviceSource::isListed(const QString& udid) {
    return listedDevices().contains(udid);
}

bool UsbDeviceSource::connectionBroken() const {
    std::lock_guard lock(connectionMutex_);
    return connection_ && !present_ && !removed_;
}

QString UsbDeviceSource::nameOf(const QString& udid) {
    {
        std::lock_guard lock(namesMutex_);
        if (const auto known = names_.find(udid); known != names_.end())
            return known->second;
    }
    // Without a session: a phone tells its name to a computer it does not trust yet.
    idevice_t device = nullptr;
    const QByteArray id = udid.toUtf8();
    if (idevice_new_with_options(&device, id.constData(), IDEVICE_LOOKUP_USBMUX) !=
        IDEVICE_E_SUCCESS)
        return {};
    QString name;
    lockdownd_client_t lockdown = nullptr;
    if (lockdownd_client_new(device, &lockdown, "orvellpx") == LOCKDOWN_E_SUCCESS) {
        char* text = nullptr;
        if (lockdownd_get_device_name(lockdown, &text) == LOCKDOWN_E_SUCCESS && text)
            name = QString::fromUtf8(text);
        free(text);
        lockdownd_client_free(lockdown);
    }
    idevice_free(device);
    if (!name.isEmpty()) {
        std::lock_guard lock(namesMutex_);
        names_[udid] = name;
    }
    return name;
}

bool UsbDeviceSource::forgetPairing(const QString& udid) {
    // usbmuxd keeps one record per phone, named by its serial: only that one goes.
    return !udid.isEmpty() && usbmuxd_delete_pair_record(udid.toUtf8().constData()) == 0;
}

void UsbDeviceSource::deliver(int eventType, int connectionType, const char* udid) {
    const auto kind = kindForUsbEvent(eventType, connectionType);
    if (!kind || !udid)
        return;
    const QString id = QString::fromUtf8(udid);
    if (*kind == DeviceEvent::Kind::Removed) {
        {
            std::lock_guard lock(namesMutex_);
            names_.erase(id);
        }
        std::lock_guard lock(udidMutex_);
        if (id == udid_) {
            removed_ = true;
            present_ = false;
        }
    }
    std::lock_guard lock(sinkMutex_);
    if (sink_)
        sink_({*kind, id});
}

DeviceOpening UsbDeviceSource::open(const QString& udid) {
    using protocol::ConnectionState;
    close();
    auto connection = std::make_unique<Connection>();
    const QByteArray id = udid.toUtf8();
    if (idevice_new_with_options(&connection->device, id.constData(), IDEVICE_LOOKUP_USBMUX) !=
        IDEVICE_E_SUCCESS)
        return {ConnectionState::Waiting, {}, QStringLiteral("usbmuxd does not list it")};
    DeviceOpening opening;
    lockdownd_client_t lockdown = nullptr;
    QElapsedTimer clock;
    clock.start();
    const lockdownd_error_t result =
        lockdownd_client_new_with_handshake(connection->device, &lockdown, "orvellpx");
    // libimobiledevice goes on after a request that timed out, and takes the late answer for the
    // next one's: whatever such a handshake ends in says nothing of the phone but that it was
    // not ready.
    const bool outOfStep =
        result != LOCKDOWN_E_SUCCESS && clock.elapsed() > lockdownAnswer_.count();
    if (result == LOCKDOWN_E_SUCCESS) {
        char* name = nullptr;
        if (lockdownd_get_device_name(lockdown, &name) == LOCKDOWN_E_SUCCESS && name) {
            opening.name = QString::fromUtf8(name);
            std::lock_guard lock(namesMutex_);
            names_[udid] = opening.name;
        }
        free(name);
        for (int i = 0; i < Connection::kAfcConnections; ++i) {
            lockdownd_service_descriptor_t service = nullptr;
            const lockdownd_error_t started =
                lockdownd_start_service(lockdown, "com.apple.afc", &service);
            auto channel = started == LOCKDOWN_E_SUCCESS
                               ? AfcChannel::connect(connection->device, service)
                               : nullptr;
            if (service)
                lockdownd_service_descriptor_free(service);
            if (channel) {
                connection->channels.push_back(std::move(channel));
                continue;
            }
            // The first is needed; further ones only speed reads up.
            if (i == 0) {
                opening.state = stateForServiceError(started);
                opening.detail = lockdownErrorText(started);
                if (started == LOCKDOWN_E_SUCCESS) {
                    opening.state = ConnectionState::MediaRefused;
                    opening.detail = QStringLiteral("the media service takes no connection");
                }
            }
            break;
        }
        if (!connection->channels.empty())
            opening.state = ConnectionState::Connected;
    } else if (outOfStep) {
        opening.state = ConnectionState::Waiting;
        opening.detail = lockdownErrorText(LOCKDOWN_E_RECEIVE_TIMEOUT);
    } else {
        opening.state = stateForLockdownError(result);
        opening.detail = lockdownErrorText(result);
    }
    if (lockdown)
        lockdownd_client_free(lockdown);
    if (opening.state == ConnectionState::Connected) {
        {
            std::lock_guard lock(connectionMutex_);
            connection_ = std::move(connection);
        }
        std::lock_guard lock(udidMutex_);
        udid_ = udid;
        removed_ = false;
        present_ = true;
    } else if (opening.name.isEmpty() && protocol::isRefusalState(opening.state)) {
        opening.name = nameOf(udid);
    }
    return opening;
}

void UsbDeviceSource::close() {
    {
        std::lock_guard lock(connectionMutex_);
        connection_.reset();
    }
    std::lock_guard lock(udidMutex_);
    udid_.clear();
    present_ = false;
    removed_ = false;
}

std::shared_ptr<UsbDeviceSource::Connection> UsbDeviceSource::connection() const {
    std::lock_guard lock(connectionMutex_);
    return connection_;
}

std::optional<std::vector<QByteArray>> UsbDeviceSource::names(const QByteArray& folder) {
    const auto connection = this->connection();
    if (!connection)
        return std::nullopt;
    AfcChannel& channel = connection->first();
    Leased lease(channel);
    auto names = channel.readDirectory(folder);
    if (channel.broken())
        present_ = false;
    if (!names)
        return std::nullopt;
    std::erase_if(*names, [](const QByteArray& name) { return name == "." || name == ".."; });
    return names;
}

std::optional<std::vector<DeviceEntry>> UsbDeviceSource::list(const QString& path) {
    const auto afc = afcPath(path);
    const auto connection = this->connection();
    if (!connection || !afc)
        return std::nullopt;
    const auto found = names(*afc);
    if (!found)
        return std::nullopt;
    const QByteArray base = *afc == "/" ? QByteArray() : *afc;
    const auto infos = connection->infos(base, *found, present_);
    std::vector<DeviceEntry> entries;
    for (std::size_t k = 0; k < found->size(); ++k) {
        const auto& info = infos[k];
        if (info && (info->isFolder || info->isFile))
            entries.push_back({QString::fromUtf8((*found)[k]), info->isFolder,
                               info->isFolder ? -1 : info->size, info->modifiedMs});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DeviceEntry& a, const DeviceEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<QStringList> UsbDeviceSource::listNames(const QString& path) {
    const auto afc = afcPath(path);
    if (!afc)
        return std::nullopt;
    const auto found = names(*afc);
    if (!found)
        return std::nullopt;
    QStringList listed;
    for (const QByteArray& name : *found) listed << QString::fromUtf8(name);
    listed.sort();
    return listed;
}

std::optional<DeviceEntry> UsbDeviceSource::entry(const QString& path) {
    const auto afc = afcPath(path);
    const auto connection = this->connection();
    if (!connection || !afc)
        return std::nullopt;
    AfcChannel& channel = connection->leaseAny();
    const Leased lease(channel, std::adopt_lock);
    const auto info = infoOfLeased(channel, *afc, present_);
    if (!info || !(info->isFile || info->isFolder))
        return std::nullopt;
    return DeviceEntry{path.section(QLatin1Char('/'), -1), info->isFolder,
                       info->isFolder ? -1 : info->size, info->modifiedMs};
}

std::optional<std::int64_t> UsbDeviceSource::fileSize(const QString& path) {
    const auto found = entry(path);
    if (!found || found->isFolder)
        return std::nullopt;
    return found->size;
}

std::unique_ptr<DeviceFile> UsbDeviceSource::openFile(const QString& path) {
    return openOn(path, std::nullopt);
}

std::unique_ptr<DeviceFile> UsbDeviceSource::openListedFile(const QString& path,
                                                            std::int64_t size) {
    return openOn(path, size);
}

std::vector<std::optional<FileParts>> UsbDeviceSource::readFileParts(
    const std::vector<FilePartsRequest>& files) {
    std::vector<std::optional<FileParts>> found(files.size());
    const auto connection = this->connection();
    if (!connection)
        return found;
    std::vector<std::pair<QByteArray, FilePartsRequest>> asked;
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < files.size(); ++k)
        if (const auto afc = afcPath(files[k].path)) {
            asked.emplace_back(*afc, files[k]);
            at.push_back(k);
        }
    // All on one channel, each request sent without waiting for the answer before it.
    const std::size_t index = connection->leaseForFile();
    AfcChannel& channel = *connection->channels[index];
    const Leased lease(channel, std::adopt_lock);
    auto read = channel.readFileParts(asked);
    if (channel.broken())
        present_ = false;
    for (std::size_t i = 0; i < read.size(); ++i) found[at[i]] = std::move(read[i]);
    return found;
}

std::unique_ptr<DeviceFile> UsbDeviceSource::openOn(const QString& path,
                                                    std::optional<std::int64_t> listedSize) {
    const auto afc = afcPath(path);
    const auto connection = this->connection();
    if (!connection || !afc)
        return nullptr;
    const std::size_t index = connection->leaseForFile();
    AfcChannel& channel = *connection->channels[index];
    std::int64_t size = listedSize.value_or(-1);
    std::optional<uint64_t> handle;
    {
        const Leased lease(channel, std::adopt_lock);
        // Only regular files are opened: a size the caller's listing gave is of one already.
        if (!listedSize) {
            const auto info = infoOfLeased(channel, *afc, present_);
            if (!info || !info->isFile)
                return nullptr;
            size = info->size;
        }
        handle = channel.open(*afc);
        if (channel.broken())
            present_ = false;
    }
    if (!handle)
        return nullptr;
    ++connection->users[index];
    return std::make_unique<AfcFile>(connection, channel, *handle, size, present_,
                                     connection->users[index]);
}

}  // namespace lumidrop
