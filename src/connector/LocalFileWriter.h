#pragma once

#include <QString>

#include <cstdint>

namespace lumidrop {

// Writes a local file under a temporary name in the same folder and renames it when complete,
// so a reader sees the whole file or none. An uncommitted file is removed.
class LocalFileWriter {
public:
    explicit LocalFileWriter(QString finalPath);
    ~LocalFileWriter();
    LocalFileWriter(const LocalFileWriter&) = delete;
    LocalFileWriter& operator=(const LocalFileWriter&) = delete;

    bool open();
    bool write(const char* data, std::int64_t size);
    int handle() const { return fd_; }
    bool commit();
    void discard();
    const QString& errorText() const { return error_; }

private:
    void fail(const QString& what);

    QString finalPath_;
    QString tempPath_;
    int fd_ = -1;
    QString error_;
};

}  // namespace lumidrop
