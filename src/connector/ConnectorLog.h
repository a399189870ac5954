#pragma once

#include <QFileDevice>
#include <QMutex>
#include <QString>

namespace lumidrop {

// The connector's own log: one line per failure, appended, safe to use from any thread. Its lines
// name device files and folders, so the file is for the user alone, as the cached copies are.
class ConnectorLog {
public:
    static constexpr QFileDevice::Permissions kPermissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    explicit ConnectorLog(QString path) : path_(std::move(path)) {}
    void write(const QString& line);
    const QString& path() const { return path_; }

private:
    QString path_;
    QMutex mutex_;
};

}  // namespace lumidrop
