#pragma once

#include "media/FileParts.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace lumidrop {

// A file read by byte ranges: a local file, bytes in memory, or a file on the device. Readers of
// the device's media formats ask only for the ranges they need, and the source counts what they
// took, so tests and benchmarks can hold that against the files' sizes.
class RangedSource {
public:
    // No single read is larger: a corrupt length never makes one huge allocation.
    static constexpr std::int64_t kMaxRead = std::int64_t(512) << 20;

    virtual ~RangedSource() = default;
    virtual std::int64_t size() const = 0;

    // Exactly count bytes at offset, or nothing when the range does not lie inside the file or
    // the read fails.
    std::optional<QByteArray> read(std::int64_t offset, std::int64_t count);
    // Up to count bytes at offset, fewer at the end of the file; nothing when offset is outside.
    std::optional<QByteArray> readUpTo(std::int64_t offset, std::int64_t count);

    // The bytes handed out so far.
    std::int64_t bytesRead() const { return bytesRead_.load(); }

protected:
    // Called with a range already checked against size().
    virtual std::optional<QByteArray> readChecked(std::int64_t offset, std::int64_t count) = 0;

private:
    std::atomic<std::int64_t> bytesRead_{0};
};

// Bytes held in memory (tests, the fuzzer, a thumbnail already read).
class MemorySource : public RangedSource {
public:
    explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    std::int64_t size() const override { return bytes_.size(); }

protected:
    std::optional<QByteArray> readChecked(std::int64_t offset, std::int64_t count) override {
        return bytes_.mid(qsizetype(offset), qsizetype(count));
    }

private:
    QByteArray bytes_;
};

// The parts of a file read already (FileParts): ranges inside one of them are read from there;
// any other read fails, and missed() tells that more of the file was needed.
class FilePartsSource : public RangedSource {
public:
    explicit FilePartsSource(FileParts parts) : parts_(std::move(parts)) {}
    std::int64_t size() const override { return parts_.size; }
    bool missed() const { return missed_; }

protected:
    std::optional<QByteArray> readChecked(std::int64_t offset, std::int64_t count) override;

private:
    FileParts parts_;
    bool missed_ = false;
};

// A local file, opened once.
class LocalFileSource : public RangedSource {
public:
    // Nothing when the file cannot be opened for reading.
    static std::unique_ptr<LocalFileSource> open(const QString& path);
    ~LocalFileSource() override;
    std::int64_t size() const override { return size_; }

protected:
    std::optional<QByteArray> readChecked(std::int64_t offset, std::int64_t count) override;

private:
    LocalFileSource(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::int64_t size_;
};

}  // namespace lumidrop
