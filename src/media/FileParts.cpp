/*
 * Works out which leading and trailing byte ranges a request wants from a file, then reads them
 * through a caller-given read function.
 */
#include "media/FileParts.h"

#include <algorithm>

namespace lumidrop {

std::optional<FilePartsPlan> FilePartsPlan::of(const FilePartsRequest& asked, std::int64_t size) {
    const std::int64_t most = std::max<std::int64_t>(asked.bytes, 0);
    // A negative size, or a whole-file request (listedSize -1) for a file longer than bytes,
    // yields nothing.
    if (size < 0 || (asked.listedSize < 0 && size > most))
        return std::nullopt;
    FilePartsPlan plan;
    plan.start = std::min(most, size);
    // The tail excludes bytes the start already holds: with bytes 100 and size 150, tail is 50;
    // with size 500, tail is 100.
    plan.tail = asked.tail ? std::min(most, size - plan.start) : 0;
    return plan;
}

std::optional<FileParts> readFileParts(
    const FilePartsRequest& asked, std::int64_t size,
    const std::function<std::optional<QByteArray>(std::int64_t, std::int64_t)>& read) {
    const auto plan = FilePartsPlan::of(asked, size);
    if (!plan)
        return std::nullopt;
    auto start = read(0, plan->start);
    // When no tail is wanted, an empty array stands in, so only failed reads abort.
    auto tail = plan->tail > 0 ? read(size - plan->tail, plan->tail) : std::optional(QByteArray());
    if (!start || !tail)
        return std::nullopt;
    return FileParts{std::move(*start), std::move(*tail), size};
}

}  // namespace lumidrop
