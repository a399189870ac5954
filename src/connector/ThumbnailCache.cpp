#include "connector/ThumbnailCache.h"

#include "platform/AtomicFileWriter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

#include <sys/stat.h>
#include <utime.h>

namespace lumidrop {

namespace {

constexpr unsigned kFileMode = 0600;
constexpr unsigned kFolderMode = 0700;

bool makePrivateFolder(const QString& path) {
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), kFolderMode) == 0;
}

// A folder name for a device: a serial number as it is, anything else (a folder's path) hashed.
QString deviceFolderName(const QString& deviceId) {
    static const QRegularExpression serial(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    if (serial.match(deviceId).hasMatch())
        return deviceId;
    return QStringLiteral("folder-") +
           QString::fromLatin1(
               QCryptographicHash::hash(deviceId.toUtf8(), QCryptographicHash::Sha256)
                   .toHex()
                   .left(32));
}

}  // namespace

ThumbnailSettings ThumbnailSettings::standard(const QString& connectorIni) {
    ThumbnailSettings settings;
    settings.cacheRoot = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                         QStringLiteral("/orvell-lumidrop/thumbnails/");
    bool ok = false;
    qint64 megabytes = qEnvironmentVariable("LUMIDROP_THUMBNAIL_CACHE_MB").toLongLong(&ok);
    if (!ok && !connectorIni.isEmpty()) {
        const QSettings ini(connectorIni, QSettings::IniFormat);
        megabytes = ini.value(QStringLiteral("ThumbnailCacheMB")).toLongLong(&ok);
    }
    if (ok && megabytes >= 0)
        settings.capBytes = megabytes << 20;
    return settings;
}

ThumbnailCache::ThumbnailCache(const ThumbnailSettings& settings, const QString& deviceId)
    : root_(settings.cacheRoot),
      folder_(settings.cacheRoot + deviceFolderName(deviceId) + QLatin1Char('/')),
      capBytes_(settings.capBytes) {}

QString ThumbnailCache::nameFor(const CameraAsset& asset) {
    const QByteArray key = asset.devicePath.toUtf8() + '\n' + QByteArray::number(asset.size) +
                           '\n' + QByteArray::number(asset.modifiedMs);
    return QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(40)) +
           QStringLiteral(".jpg");
}

bool ThumbnailCache::prepare() const {
    return makePrivateFolder(root_) && makePrivateFolder(folder_);
}

bool ThumbnailCache::take(const QString& name) const {
    const QByteArray path = QFile::encodeName(folder_ + name);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    ::utime(path.constData(), nullptr);  // used now: trimmed last
    return true;
}

bool ThumbnailCache::store(const QString& name, const QByteArray& jpeg) const {
    // A tile is made again at will: not worth two flushes to the disk each (they made the tiles
    // of a large Camera Roll wait on the disk). Its name still only ever shows a whole tile; an
    // empty one a power cut may leave counts as missing (take()).
    return AtomicFileWriter::write(folder_ + name, jpeg, Placement::Replace, kFileMode,
                                   Durability::Unflushed)
        .ok;
}

int ThumbnailCache::trim() const {
    struct Tile {
        QString path;
        qint64 size;
        qint64 usedMs;
    };
    std::vector<Tile> tiles;
    qint64 total = 0;
    QDirIterator it(root_, {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        tiles.push_back({info.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch()});
        total += info.size();
    }
    std::sort(tiles.begin(), tiles.end(),
              [](const Tile& a, const Tile& b) { return a.usedMs < b.usedMs; });
    int removed = 0;
    for (const Tile& tile : tiles) {
        if (total <= capBytes_)
            break;
        if (QFile::remove(tile.path)) {
            total -= tile.size;
            ++removed;
        }
    }
    return removed;
}

}  // namespace lumidrop
