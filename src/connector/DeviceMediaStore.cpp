/*
 * Presents the device source as a media store. Folder listings come from the listings handed in at
 * construction when the path is among them, and from the source otherwise; each device entry is
 * converted field by field into a media entry. Each file opened here is wrapped in a
 * DeviceFileSource, which answers a byte range with one seek and then as many reads as it takes to
 * fill the range. openRequestedFile checks the connector request before it asks the source for the
 * file.
 */
#include "connector/DeviceMediaStore.h"

#include "connector/ConnectorRequest.h"

namespace lumidrop {

std::optional<std::vector<MediaEntry>> DeviceMediaStore::list(const QString& path) {
    const auto known = listed_.constFind(path);
    // A listed folder is copied out of the stored listings and never asked of the source; an
    // unlisted one goes to the source, whose empty answer ends the call with nullopt.
    const auto entries = known != listed_.cend() ? std::optional(*known) : source_.list(path);
    if (!entries)
        return std::nullopt;
    std::vector<MediaEntry> found;
    found.reserve(entries->size());
    for (const DeviceEntry& e : *entries)
        found.push_back({e.name, e.isFolder, e.size, e.modifiedMs});
    return found;
}

std::unique_ptr<RangedSource> DeviceMediaStore::open(const QString& path) {
    auto file = source_.openFile(path);
    if (!file)
        return nullptr;
    return std::make_unique<DeviceFileSource>(std::move(file));
}

std::optional<QStringList> DeviceMediaStore::listNames(const QString& path) {
    // For an already listed folder the base class answers instead of the source's own name
    // listing.
    if (listed_.contains(path))
        return MediaStore::listNames(path);
    return source_.listNames(path);
}

std::optional<MediaEntry> DeviceMediaStore::entry(const QString& path) {
    const auto found = source_.entry(path);
    if (!found)
        return std::nullopt;
    return MediaEntry{found->name, found->isFolder, found->size, found->modifiedMs};
}

std::unique_ptr<RangedSource> DeviceMediaStore::openListed(const QString& path, std::int64_t size) {
    auto file = source_.openListedFile(path, size);
    if (!file)
        return nullptr;
    return std::make_unique<DeviceFileSource>(std::move(file));
}

std::optional<QByteArray> DeviceFileSource::readChecked(std::int64_t offset, std::int64_t count) {
    if (!file_->seek(offset))
        return std::nullopt;
    // The buffer starts uninitialised and is filled by the loop, because one read may return fewer
    // bytes than asked; a count of 0 skips the loop and returns an empty array once the seek
    // succeeds.
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = file_->read(bytes.data() + done, count - done);
        // A read of 0 (the file ended early) or below 0 (it failed) gives nullopt, so a partly
        // filled buffer is never returned.
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

std::unique_ptr<DeviceFileSource> openRequestedFile(DeviceSource& source,
                                                    const ConnectorRequest& request, QString* error) {
    // error is written without a null check, so callers must pass one; a malformed request never
    // reaches the source.
    if (!request.isValid()) {
        *error = request.error;
        return nullptr;
    }
    auto file = source.openFile(request.devicePath);
    if (!file) {
        *error = QStringLiteral("no such device file");
        return nullptr;
    }
    return std::make_unique<DeviceFileSource>(std::move(file));
}

}  // namespace lumidrop
