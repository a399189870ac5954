#include "connector/UsbDeviceSource.h"

#include "connector/DeviceSession.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <libimobiledevice/afc.h>
#include <libimobiledevice/libimobiledevice.h>
#include <libimobiledevice/lockdown.h>
#include <usbmuxd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace lumidrop {

namespace {

// Longer than any answer of a phone that is ready takes, shorter than libimobiledevice's wait.
constexpr qint64 kLockdownAnswerMs = 5000;

// "/"-joined AFC path below the media folder; nothing for a path that tries to climb out.
std::optional<QByteArray> afcPath(const QString& path) {
    const auto names = deviceSegments(path);
    if (!names)
        return std::nullopt;
    return (QLatin1Char('/') + names->join(QLatin1Char('/'))).toUtf8();
}

// Errors that mean the connection to the device is gone, not that one request failed.
bool isTransportError(afc_error_t error) {
    return error == AFC_E_MUX_ERROR || error == AFC_E_NOT_ENOUGH_DATA;
}

struct FileInfo {
    bool isFolder = false;
    bool isFile = false;
    std::int64_t size = 0;
    std::int64_t modifiedMs = 0;
};

std::optional<FileInfo> fileInfo(afc_client_t afc, const QByteArray& path,
                                 std::atomic_bool& reachable) {
    char** pairs = nullptr;
    const afc_error_t error = afc_get_file_info(afc, path.constData(), &pairs);
    if (isTransportError(error))
        reachable = false;
    if (error != AFC_E_SUCCESS || !pairs)
        return std::nullopt;
    FileInfo info;
    for (int i = 0; pairs[i] && pairs[i + 1]; i += 2) {
        const QByteArray key = pairs[i];
        if (key == "st_ifmt") {
            info.isFolder = qstrcmp(pairs[i + 1], "S_IFDIR") == 0;
            info.isFile = qstrcmp(pairs[i + 1], "S_IFREG") == 0;
        } else if (key == "st_size") {
            info.size = QByteArray(pairs[i + 1]).toLongLong();
        } else if (key == "st_mtime") {
            info.modifiedMs = QByteArray(pairs[i + 1]).toLongLong() / 1000000;  // nanoseconds
        }
    }
    afc_dictionary_free(pairs);
    return info;
}

class AfcFile : public DeviceFile {
public:
    AfcFile(afc_client_t afc, uint64_t handle, std::int64_t size, std::atomic_bool& reachable)
        : afc_(afc), handle_(handle), size_(size), reachable_(reachable) {}
    ~AfcFile() override { afc_file_close(afc_, handle_); }
    std::int64_t size() const override { return size_; }
    bool seek(std::int64_t offset) override {
        if (!succeeded(afc_file_seek(afc_, handle_, offset, SEEK_SET)))
            return false;
        position_ = offset;
        return true;
    }
    // Fills the buffer with AFC reads of at most 1 MiB each, the size phones answer readily.
    std::int64_t read(char* buffer, std::int64_t maxBytes) override {
        constexpr std::int64_t kAfcRead = 1 << 20;
        std::int64_t done = 0;
        while (done < maxBytes) {
            uint32_t got = 0;
            const auto want = uint32_t(std::min(maxBytes - done, kAfcRead));
            if (!succeeded(afc_file_read(afc_, handle_, buffer + done, want, &got)) || got > want)
                return -1;
            done += got;
            if (got < want)
                break;
        }
        // libimobiledevice reports a read whose answer was cut off by a lost connection as
        // complete; the device's own position shows whether all those bytes really came.
        uint64_t position = 0;
        if (done > 0 && (!succeeded(afc_file_tell(afc_, handle_, &position)) ||
                         position != uint64_t(position_ + done)))
            return -1;
        position_ += done;
        return done;
    }

private:
    bool succeeded(afc_error_t error) {
        if (isTransportError(error))
            reachable_ = false;
        return error == AFC_E_SUCCESS;
    }

    afc_client_t afc_;
    uint64_t handle_;
    std::int64_t size_;
    std::int64_t position_ = 0;
    std::atomic_bool& reachable_;
};

void onIdeviceEvent(const idevice_event_t* event, void* userData) {
    static_cast<UsbDeviceSource*>(userData)->deliver(event->event, event->conn_type, event->udid);
}

}  // namespace

// Several AFC connections to one device: each answers one request at a time, so files read from
// several threads (tiles of the Camera Roll) overlap their round trips only on connections of
// their own. Listings use the first.
struct UsbDeviceSource::Connection {
    static constexpr int kAfcConnections = 8;

    idevice_t device = nullptr;
    std::vector<afc_client_t> afcs;
    std::atomic<unsigned> next{0};

    afc_client_t afc() const { return afcs.front(); }
    // What each name of a folder is, asked over every connection at once: one request per name,
    // so a folder of thousands of photos costs thousands of round trips.
    std::vector<std::optional<FileInfo>> infos(const QByteArray& folder,
                                               const std::vector<QByteArray>& names,
                                               std::atomic_bool& reachable) const {
        std::vector<std::optional<FileInfo>> found(names.size());
        std::atomic<std::size_t> cursor{0};
        const auto work = [&](afc_client_t client) {
            for (std::size_t k = cursor++; k < names.size() && reachable.load(); k = cursor++)
                found[k] = fileInfo(client, folder + '/' + names[k], reachable);
        };
        std::vector<std::thread> threads;
        const std::size_t count = std::min(afcs.size(), names.size() / kNamesPerThread + 1);
        for (std::size_t t = 1; t < count; ++t) threads.emplace_back(work, afcs[t]);
        work(afcs.front());
        for (std::thread& t : threads) t.join();
        return found;
    }
    static constexpr std::size_t kNamesPerThread = 16;
    // The connection for the next file opened.
    afc_client_t forNextFile() { return afcs[next++ % afcs.size()]; }

    ~Connection() {
        for (afc_client_t afc : afcs) afc_client_free(afc);
        if (device)
            idevice_free(device);
    }
};

UsbDeviceSource::UsbDeviceSource() = default;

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
    const bool outOfStep = result != LOCKDOWN_E_SUCCESS && clock.elapsed() > kLockdownAnswerMs;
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
            afc_client_t afc = nullptr;
            const bool connected =
                started == LOCKDOWN_E_SUCCESS &&
                afc_client_new(connection->device, service, &afc) == AFC_E_SUCCESS;
            if (service)
                lockdownd_service_descriptor_free(service);
            if (connected) {
                connection->afcs.push_back(afc);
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
        if (!connection->afcs.empty())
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
        connection_ = std::move(connection);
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
    connection_.reset();
    std::lock_guard lock(udidMutex_);
    udid_.clear();
    present_ = false;
    removed_ = false;
}

std::optional<std::vector<DeviceEntry>> UsbDeviceSource::list(const QString& path) {
    const auto afc = afcPath(path);
    if (!connection_ || !afc)
        return std::nullopt;
    char** names = nullptr;
    const afc_error_t error = afc_read_directory(connection_->afc(), afc->constData(), &names);
    if (isTransportError(error))
        present_ = false;
    if (error != AFC_E_SUCCESS || !names)
        return std::nullopt;
    const QByteArray base = *afc == "/" ? QByteArray() : *afc;
    std::vector<QByteArray> found;
    for (int i = 0; names[i]; ++i)
        if (qstrcmp(names[i], ".") != 0 && qstrcmp(names[i], "..") != 0)
            found.emplace_back(names[i]);
    afc_dictionary_free(names);
    const auto infos = connection_->infos(base, found, present_);
    std::vector<DeviceEntry> entries;
    for (std::size_t k = 0; k < found.size(); ++k) {
        const auto& info = infos[k];
        if (info && (info->isFolder || info->isFile))
            entries.push_back({QString::fromUtf8(found[k]), info->isFolder,
                               info->isFolder ? -1 : info->size, info->modifiedMs});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DeviceEntry& a, const DeviceEntry& b) { return a.name < b.name; });
    return entries;
}

std::optional<std::int64_t> UsbDeviceSource::fileSize(const QString& path) {
    const auto afc = afcPath(path);
    if (!connection_ || !afc)
        return std::nullopt;
    const auto info = fileInfo(connection_->afc(), *afc, present_);
    if (!info || !info->isFile)
        return std::nullopt;
    return info->size;
}

std::unique_ptr<DeviceFile> UsbDeviceSource::openFile(const QString& path) {
    const auto afc = afcPath(path);
    if (!connection_ || !afc)
        return nullptr;
    afc_client_t client = connection_->forNextFile();
    const auto info = fileInfo(client, *afc, present_);
    if (!info || !info->isFile)
        return nullptr;
    uint64_t handle = 0;
    const afc_error_t error = afc_file_open(client, afc->constData(), AFC_FOPEN_RDONLY, &handle);
    if (isTransportError(error))
        present_ = false;
    if (error != AFC_E_SUCCESS)
        return nullptr;
    return std::make_unique<AfcFile>(client, handle, info->size, present_);
}

}  // namespace lumidrop
