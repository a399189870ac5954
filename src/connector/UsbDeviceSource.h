#pragma once

#include "connector/DeviceSource.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace lumidrop {

// A device on USB through usbmuxd and libimobiledevice: lockdown with handshake, then the AFC
// service, whose root is the device's media folder.
class UsbDeviceSource : public DeviceSource {
public:
    UsbDeviceSource();
    ~UsbDeviceSource() override;

    void startWatching(DeviceEventSink sink) override;
    DeviceOpening open(const QString& udid) override;
    void close() override;
    bool isPresent() const override { return present_.load(); }

    std::optional<bool> serviceRunning() override;
    QStringList listedDevices() override;
    void watchAgain() override;
    bool isListed(const QString& udid) override;
    bool connectionBroken() const override;
    QString nameOf(const QString& udid) override;
    bool forgetPairing(const QString& udid) override;

    std::optional<std::vector<DeviceEntry>> list(const QString& path) override;
    std::optional<QStringList> listNames(const QString& path) override;
    std::optional<DeviceEntry> entry(const QString& path) override;
    std::optional<std::int64_t> fileSize(const QString& path) override;
    std::unique_ptr<DeviceFile> openFile(const QString& path) override;
    std::unique_ptr<DeviceFile> openListedFile(const QString& path, std::int64_t size) override;

    // Called by libimobiledevice on its own thread.
    void deliver(int eventType, int connectionType, const char* udid);

private:
    struct Connection;
    std::shared_ptr<Connection> connection() const;
    // The names in a folder, "." and ".." left out: one request.
    std::optional<std::vector<QByteArray>> names(const QByteArray& folder);
    std::unique_ptr<DeviceFile> openOn(const QString& path, std::optional<std::int64_t> listedSize);

    mutable std::mutex connectionMutex_;
    std::shared_ptr<Connection> connection_;
    std::mutex sinkMutex_;
    DeviceEventSink sink_;
    std::mutex subscriptionMutex_;
    bool subscribed_ = false;
    // False once the device has left, or its connection broke in the middle of a request.
    std::atomic_bool present_{false};
    // True once usbmuxd has reported the device gone (present_ is false then too).
    std::atomic_bool removed_{false};
    std::mutex udidMutex_;
    QString udid_;
    // The names phones told, until they leave: a phone asked every second tells it once.
    std::mutex namesMutex_;
    std::map<QString, QString> names_;
};

}  // namespace lumidrop
