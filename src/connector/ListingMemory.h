#pragma once

#include "connector/DeviceSource.h"
#include "devicelink/CameraRollList.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace lumidrop {

// The Camera Roll a phone of today was listed with at its last connection, kept beside its tiles
// with the stamp of its database then: the size and time of "Photos.sqlite" and of its log. The
// phone writes every change of its library there, so while both stay as they were the listing of
// its camera folders (a request per photo) is taken from here instead of asked again.
class ListingMemory {
public:
    // folder: the device's own folder of the tile cache (ThumbnailCache::folder()).
    explicit ListingMemory(QString folder) : path_(std::move(folder) + kFileName) {}

    static constexpr QLatin1StringView kFileName{"listing.json"};
    // Larger is not a file this memory wrote (a phone's 100,000 items take about 40 MB).
    static constexpr qint64 kMaxBytes = qint64(256) << 20;

    // The database's stamp, asked of the device (two requests); nothing when it has no database.
    static std::optional<QByteArray> stampOf(DeviceSource& source);
    // The Camera Roll (assets and albums) remembered with that stamp; nothing when the memory is
    // of another stamp, or none.
    std::optional<CameraRollList> recall(const QByteArray& stamp) const;
    // Keeps the list with its stamp, for the next connection. False when it cannot be written.
    bool remember(const QByteArray& stamp, const CameraRollList& list) const;

private:
    QString path_;
};

}  // namespace lumidrop
