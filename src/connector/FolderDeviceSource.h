#pragma once

#include "connector/DeviceSource.h"

#include <QObject>

#include <memory>

class QFileSystemWatcher;
class QTimer;

namespace lumidrop {

// Tells when a folder appears, disappears or is replaced: watches its parent and polls.
class FolderPresenceWatcher : public QObject {
    Q_OBJECT
public:
    FolderPresenceWatcher(QString folder, DeviceEventSink sink, QObject* parent = nullptr);
    void check();

private:
    QString folder_;
    DeviceEventSink sink_;
    QFileSystemWatcher* watcher_;
    QTimer* timer_;
    // Device and inode of the folder while it is there, so a quick replacement still counts.
    std::optional<std::pair<quint64, quint64>> identity_;
};

// A directory laid out like the device's media folder. Reads never leave it: ".." is refused and
// every file's real location is checked after it has been opened.
class FolderDeviceSource : public DeviceSource {
public:
    explicit FolderDeviceSource(QString root);
    ~FolderDeviceSource() override;

    void startWatching(DeviceEventSink sink) override;
    void stopWatching() override { watcher_.reset(); }
    DeviceOpening open(const QString& id) override;
    void close() override {}
    bool isPresent() const override;

    std::optional<std::vector<DeviceEntry>> list(const QString& path) override;
    std::optional<std::int64_t> fileSize(const QString& path) override;
    std::unique_ptr<DeviceFile> openFile(const QString& path) override;

    const QString& root() const { return root_; }

private:
    // The canonical local path of a device path, when it exists inside the root.
    std::optional<QString> resolve(const QString& path) const;

    QString root_;
    std::unique_ptr<FolderPresenceWatcher> watcher_;
};

}  // namespace lumidrop
