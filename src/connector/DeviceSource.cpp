#include "connector/DeviceSource.h"

#include "platform/ReadOnlyFile.h"

#include <QByteArray>
#include <QStringList>

namespace lumidrop {

using protocol::ConnectionState;

DeviceOpening::DeviceOpening(DeviceAccess access)
    : state(access == DeviceAccess::Ready           ? ConnectionState::Connected
            : access == DeviceAccess::NotAuthorized ? ConnectionState::TrustPending
                                                    : ConnectionState::Waiting) {}

DeviceOpening::DeviceOpening(ConnectionState state, QString name, QString detail)
    : state(state), name(std::move(name)), detail(std::move(detail)) {}

DeviceAccess DeviceOpening::access() const {
    if (state == ConnectionState::Connected)
        return DeviceAccess::Ready;
    return protocol::isRefusalState(state) ? DeviceAccess::NotAuthorized
                                           : DeviceAccess::Unavailable;
}

std::optional<QByteArray> DeviceSource::readRange(const QString& path, std::int64_t offset,
                                                  std::int64_t count) {
    auto file = openFile(path);
    if (!file || !isRangeInside(offset, count, file->size()) || count > std::int64_t(1) << 30)
        return std::nullopt;
    if (!file->seek(offset))
        return std::nullopt;
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    std::int64_t done = 0;
    while (done < count) {
        const std::int64_t n = file->read(bytes.data() + done, count - done);
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    return bytes;
}

std::optional<QByteArray> DeviceSource::readAll(const QString& path, std::int64_t maxBytes) {
    auto size = fileSize(path);
    if (!size || *size > maxBytes)
        return std::nullopt;
    return readRange(path, 0, *size);
}

}  // namespace lumidrop
