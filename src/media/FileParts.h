#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace lumidrop {

// A file some parts of which are read together with other files' (MediaStore::readFileParts).
struct FilePartsRequest {
    QString path;
    // A listing showed it as a regular file of this size: its first `bytes` are read, and with
    // tail its last `bytes` too (those the first do not cover). -1: the whole file is read if it
    // is at most `bytes` long, else nothing.
    std::int64_t listedSize = -1;
    std::int64_t bytes = 0;
    bool tail = false;
};

// What was read of a file: its start, its tail (the bytes ending at its end, after the start)
// and its whole size.
struct FileParts {
    QByteArray start;
    QByteArray tail;
    std::int64_t size = 0;
    bool whole() const { return start.size() == size; }
};

// The ranges a request asks of a file of that size: [0, start) and [size - tail, size). Nothing
// when a whole file was asked and the file is larger.
struct FilePartsPlan {
    std::int64_t start = 0;
    std::int64_t tail = 0;
    static std::optional<FilePartsPlan> of(const FilePartsRequest& asked, std::int64_t size);
};

// The parts a request asks of a file of that size, each read with read(offset, count).
std::optional<FileParts> readFileParts(
    const FilePartsRequest& asked, std::int64_t size,
    const std::function<std::optional<QByteArray>(std::int64_t, std::int64_t)>& read);

}  // namespace lumidrop
