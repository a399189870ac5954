#include "connector/ThumbnailCache.h"

#include "connector/LocalCache.h"
#include "platform/AtomicFileWriter.h"
#include "platform/UniqueFd.h"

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

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumidrop {

namespace {

constexpr unsigned kFolderMode = 0700;

// Makes the folder (and its parents) and makes it the user's alone, through its descriptor. A
// link in its place is refused, not followed: its target would be made private and filled.
bool makePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);  // a trailing "/" would follow a link
    const QByteArray native = QFile::encodeName(clean);
    if (!QDir().mkpath(QFileInfo(clean).absolutePath()) ||
        (::mkdir(native.constData(), kFolderMode) != 0 && errno != EEXIST))
        return false;
    const UniqueFd folder(
        ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    return folder && ::fstat(folder.get(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::geteuid() && ::fchmod(folder.get(), kFolderMode) == 0;
}

// True when path is a folder itself, not a link to one.
bool isRealFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(QDir::cleanPath(path)).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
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
    settings.testDelay = std::chrono::milliseconds(
        std::clamp(qEnvironmentVariable(kTestDelayVariable).toLongLong(), 0LL, 60'000LL));
    return settings;
}

ThumbnailCache::ThumbnailCache(const ThumbnailSettings& settings, const QString& deviceId)
    : root_(settings.cacheRoot),
      folder_(settings.cacheRoot + deviceFolderName(deviceId) + QLatin1Char('/')),
      capBytes_(settings.capBytes) {}

QString ThumbnailCache::nameFor(const CameraAsset& asset) {
    QByteArray key = asset.devicePath.toUtf8() + '\n' + QByteArray::number(asset.size) + '\n' +
                     QByteArray::number(asset.modifiedMs);
    // A video's tile is its own frame now: the film-frame tiles kept from before are made anew.
    if (asset.kind == CameraAsset::Kind::Video)
        key += "\nframe";
    return QString::fromLatin1(
               QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(40)) +
           QStringLiteral(".jpg");
}

bool ThumbnailCache::prepare() const {
    if (!makePrivateFolder(root_))
        return false;
    // Tiles half-written by a connector that was ended are never named, nor counted against the
    // cap: they go now, in every device's folder (links are not followed).
    const QStringList devices = QDir(root_).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& device : devices)
        if (isRealFolder(root_ + device))
            removeStaleTemporaries(root_ + device);
    return makePrivateFolder(folder_);
}

bool ThumbnailCache::take(const QString& name) const {
    const QByteArray path = QFile::encodeName(folder_ + name);
    struct stat st {};
    if (!isRealFolder(folder_) || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0)
        return false;
    ::utimensat(AT_FDCWD, path.constData(), nullptr,
                AT_SYMLINK_NOFOLLOW);  // used now: trimmed last
    return true;
}

bool ThumbnailCache::store(const QString& name, const QByteArray& jpeg) const {
    // The folder was made private by prepare(); one replaced by a link since is not written to.
    if (!isRealFolder(folder_))
        return false;
    // A tile is made again at will: not worth two flushes to the disk each (they made the tiles
    // of a large Camera Roll wait on the disk). Its name still only ever shows a whole tile; an
    // empty one a power cut may leave counts as missing (take()).
    return AtomicFileWriter::write(folder_ + name, jpeg, Placement::Replace, LocalCache::kFileMode,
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
