#pragma once

#include "devicelink/CameraRollList.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace lumidrop {

// Where the tiles of phones of today are kept between connections, and how much room they get.
struct ThumbnailSettings {
    static constexpr std::int64_t kDefaultCapBytes = std::int64_t(500) << 20;

    QString cacheRoot;  // ".../orvell-lumidrop/thumbnails/", ending in "/"
    std::int64_t capBytes = kDefaultCapBytes;
    int tileSide = 160;
    // Tests only: each tile made takes this much longer, as on a slow phone.
    std::chrono::milliseconds testDelay{0};

    // The environment variable that sets testDelay, in milliseconds. Never set outside tests.
    static constexpr char kTestDelayVariable[] = "LUMIDROP_TEST_TILE_DELAY_MS";

    // The XDG cache folder ($XDG_CACHE_HOME or ~/.cache), and the cap in megabytes from the
    // environment variable LUMIDROP_THUMBNAIL_CACHE_MB, else key ThumbnailCacheMB of connectorIni;
    // testDelay from its variable.
    static ThumbnailSettings standard(const QString& connectorIni);
};

// One device's tiles: a private folder per device (its serial number over USB, its folder's path
// otherwise) below the cache root, one JPEG per asset named after the asset's device path, size and
// modification time, so a changed file gets a new tile and an unchanged one keeps its own. Files
// are the user's alone (0600, folders 0700); when the root holds more than the cap, the tiles used
// longest ago go first.
class ThumbnailCache {
public:
    ThumbnailCache(const ThumbnailSettings& settings, const QString& deviceId);

    // Ends in "/".
    const QString& folder() const { return folder_; }
    // The tile's file name for an asset.
    static QString nameFor(const CameraAsset& asset);

    // Creates the folder, the user's alone, and removes the temporaries of tiles that were never
    // finished; false when it cannot, or the folder or the root is a link (never followed).
    bool prepare() const;
    // True when the tile is there; it then counts as used now.
    bool take(const QString& name) const;
    bool store(const QString& name, const QByteArray& jpeg) const;
    // Removes the tiles used longest ago, of every device, until the root holds at most the cap.
    // Returns how many went.
    int trim() const;

private:
    QString root_;
    QString folder_;
    std::int64_t capBytes_;
};

}  // namespace lumidrop
