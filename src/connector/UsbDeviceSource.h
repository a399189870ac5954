#pragma once

#include "connector/DeviceSource.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>

namespace lumidrop {

// A device on USB through usbmuxd and libimobiledevice: lockdown with handshake, then the AFC
// service, whose root is the device's media folder.
class UsbDeviceSource : public DeviceSource {
public:
    // Longer than any answer of a phone that is ready takes, shorter than libimobiledevice's own
    // wait for one (30 s): a handshake that fails after it says only that the phone was not ready.
    static constexpr std::chrono::milliseconds kLockdownAnswer{5000};
    // Tests only: that bound in milliseconds, so that a phone slow to start can be tried in
    // seconds (its start, libimobiledevice's wait and the window's limit scaled alike).
    static constexpr char kTestAnswerVariable[] = "LUMIDROP_TEST_LOCKDOWN_ANSWER_MS";

    explicit UsbDeviceSource(std::chrono::milliseconds lockdownAnswer = kLockdownAnswer);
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
    std::vector<std::optional<FileParts>> readFileParts(
        const std::vector<FilePartsRequest>& files) override;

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
    const std::chrono::milliseconds lockdownAnswer_;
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
