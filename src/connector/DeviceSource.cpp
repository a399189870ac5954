/*
 * Gives the short device-access answers their connection states, and gives DeviceSource its shared
 * helpers, built only on the virtual list, fileSize and openFile. listNames and entry are answered
 * from a listing of the folder. readRange reads an exact byte range or nothing, and readAll is
 * readRange over the whole file under a size cap. readFileParts takes each file's size from the
 * request or from fileSize, and reads the asked parts through readRange.
 */
#include "connector/DeviceSource.h"

#include "platform/ReadOnlyFile.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>

namespace lumidrop {

using protocol::ConnectionState;

// Unavailable, the default argument, becomes Waiting, the same state as the member's own
// initializer, so a default-built opening and DeviceOpening(Unavailable) are equal.
DeviceOpening::DeviceOpening(DeviceAccess access)
    : state(access == DeviceAccess::Ready           ? ConnectionState::Connected
            : access == DeviceAccess::NotAuthorized ? ConnectionState::TrustPending
                                                    : ConnectionState::Waiting) {}

DeviceOpening::DeviceOpening(ConnectionState state, QString name, QString detail)
    : state(state), name(std::move(name)), detail(std::move(detail)) {}

DeviceAccess DeviceOpening::access() const {
    if (state == ConnectionState::Connected)
        return DeviceAccess::Ready;
    // Any non-Connected state that protocol::isRefusalState counts as a refusal maps to
    // NotAuthorized, and every other state, Waiting included, to Unavailable; operator== compares
    // through this coarse answer, not the exact state.
    return protocol::isRefusalState(state) ? DeviceAccess::NotAuthorized
                                           : DeviceAccess::Unavailable;
}

// Built from the full list(), so a source gains nothing here unless it overrides this;
// QStringList::sort is case-sensitive by default.
std::optional<QStringList> DeviceSource::listNames(const QString& path) {
    const auto entries = list(path);
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const DeviceEntry& e : *entries) names << e.name;
    names.sort();
    return names;
}

std::optional<DeviceEntry> DeviceSource::entry(const QString& path) {
    // For "DCIM/100APPLE/IMG_1.JPG" the last slash is at 13, so the name is "IMG_1.JPG" and the
    // folder "DCIM/100APPLE"; for "IMG_1.JPG" the slash is -1, giving the whole path as name and
    // the media folder itself (an empty path) as parent.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const auto entries = list(slash < 0 ? QString() : path.left(slash));
    // A path ending in "/" or an empty path leaves an empty name, which is answered with nothing
    // even when the parent lists.
    if (!entries || name.isEmpty())
        return std::nullopt;
    for (const DeviceEntry& e : *entries)
        if (e.name == name)
            return e;
    return std::nullopt;
}

std::optional<QByteArray> DeviceSource::readRange(const QString& path, std::int64_t offset,
                                                  std::int64_t count) {
    auto file = openFile(path);
    // The cap of 1 << 30 bytes (1,073,741,824) bounds the single buffer allocated below; a missing
    // file or a range outside the file's size fails the same way.
    if (!file || !isRangeInside(offset, count, file->size()) || count > std::int64_t(1) << 30)
        return std::nullopt;
    if (!file->seek(offset))
        return std::nullopt;
    // Left uninitialized because every byte is either written by the loop or the whole array is
    // dropped.
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    std::int64_t done = 0;
    // read may return fewer bytes than asked, so it is repeated; 0 (end of file) or -1 before
    // count is reached yields nothing rather than a short array.
    while (done < count) {
        const std::int64_t n = file->read(bytes.data() + done, count - done);
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

std::vector<std::optional<FileParts>> DeviceSource::readFileParts(
    const std::vector<FilePartsRequest>& files) {
    std::vector<std::optional<FileParts>> found(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        const FilePartsRequest& asked = files[k];
        // A size of 0 or more from the listing spares a fileSize request; a negative one means
        // unknown. Files whose size cannot be found keep an empty slot, so results stay aligned by
        // index with the requests.
        const auto size =
            asked.listedSize >= 0 ? std::optional(asked.listedSize) : fileSize(asked.path);
        if (size)
            found[k] = lumidrop::readFileParts(
                asked, *size, [this, &asked](std::int64_t offset, std::int64_t count) {
                    return readRange(asked.path, offset, count);
                });
    }
    return found;
}

std::optional<QByteArray> DeviceSource::readAll(const QString& path, std::int64_t maxBytes) {
    auto size = fileSize(path);
    // The size is checked before any read, so a file over maxBytes costs no transfer.
    if (!size || *size > maxBytes)
        return std::nullopt;
    return readRange(path, 0, *size);
}

}  // namespace lumidrop
