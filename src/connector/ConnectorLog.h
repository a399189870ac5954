#pragma once

#include <QMutex>
#include <QString>

namespace lumidrop {

// The connector's own log: one line per failure, appended, safe to use from any thread.
class ConnectorLog {
public:
    explicit ConnectorLog(QString path) : path_(std::move(path)) {}
    void write(const QString& line);
    const QString& path() const { return path_; }

private:
    QString path_;
    QMutex mutex_;
};

}  // namespace lumidrop
