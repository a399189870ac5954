#include "connector/ArrivalCopier.h"

#include "devicelink/CameraFolderNames.h"
#include "devicelink/ConnectorProtocol.h"
#include "devicelink/LocalNames.h"

#include "connector/CopyEngine.h"
#include "connector/DeviceMediaStore.h"
#include "media/CameraRoll.h"
#include "media/MediaKind.h"
#include "platform/AtomicFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <sqlite3.h>

namespace lumidrop {

namespace {

constexpr int kMaxDcimDepth = 8;
constexpr int kMaxNameBytes = 200;  // leaves room for the temporary suffix within NAME_MAX

bool sqliteHasTable(sqlite3* db, const char* table) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1", -1,
                           &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

}  // namespace

ArrivalCopier::ArrivalCopier(DeviceSource& source, QString dataFolder, ConnectorLog& log,
                             const std::atomic_bool& stopping)
    : source_(source), cache_(std::move(dataFolder)), log_(log), stopping_(stopping) {}

QString ArrivalCopier::cameraName(const QString& pathBelowDcim) {
    return cameraFolderName(pathBelowDcim);
}

bool ArrivalCopier::lacksPhotoTables(const QString& path) {
    // immutable=1: a read-only look that creates no journal or lock files beside the copy.
    const QByteArray uri =
        "file:" + QUrl::fromLocalFile(path).path(QUrl::FullyEncoded).toUtf8() + "?immutable=1";
    sqlite3* db = nullptr;
    bool lacks = true;
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK)
        lacks = !sqliteHasTable(db, "Photo") && !sqliteHasTable(db, "ZGENERICASSET");
    sqlite3_close(db);
    return lacks;
}

bool ArrivalCopier::copyFile(const QString& devicePath, const QString& localPath) {
    const auto file = source_.openFile(devicePath);
    if (!file)
        return false;  // the device lacks it
    // The device's files are copied again at every arrival: not worth flushes to the disk that
    // keep the window waiting. The name still only ever shows a whole copy.
    StreamedFileWriter out(localPath, Placement::Replace, LocalCache::kFileMode,
                           Durability::Unflushed);
    QString error;
    const bool copied = out.open() && copyDeviceBytes(
                                          *file, 0, file->size(), out,
                                          [&](std::int64_t) { return !stopping_.load(); }, &error);
    const WrittenFile placed = copied ? out.commit() : WrittenFile{};
    if (!placed)
        log_.write(QStringLiteral("copying \"%1\" to %2 failed: %3")
                       .arg(devicePath, localPath,
                            !placed.error.isEmpty() ? placed.error
                            : !error.isEmpty()      ? error
                                                    : out.errorText()));
    return placed.ok;
}

ArrivalCopier::Arrival ArrivalCopier::arrive(const std::optional<CameraRollList>& known) {
    if (!cache_.prepare())
        log_.write(
            QStringLiteral("cannot prepare the camera folder %1").arg(cache_.cameraFolder()));
    Arrival arrival;
    QStringList& codes = arrival.codes;
    QSet<QString> copied;
    for (const localnames::DeviceFileCopy& entry : localnames::kDeviceFileCopies) {
        if (stopping_.load())
            break;
        if (copied.contains(entry.localName) ||
            !copyFile(entry.devicePath, cache_.filePath(entry.localName)))
            continue;
        copied.insert(entry.localName);
        if (*entry.code)
            codes << QLatin1String(entry.code);
        // The newest changes of a live database are in its log: copied with it, under the names
        // SQLite looks for beside the copy. A log of the database copied before must never be
        // applied to this one: it goes first.
        if (entry.localName == localnames::kPhotosSqlite)
            for (const localnames::DatabaseCompanion& companion :
                 localnames::kPhotosSqliteCompanions) {
                QFile::remove(cache_.filePath(companion.localName));
                if (source_.fileSize(entry.devicePath + companion.suffix) &&
                    copyFile(entry.devicePath + companion.suffix,
                             cache_.filePath(companion.localName)))
                    copied.insert(companion.localName);
            }
    }
    // A connector asked to end stops here: the files it did not get to are not missing from the
    // device, so nothing is removed for them.
    if (stopping_.load()) {
        arrival.stopped = true;
        return arrival;
    }
    const QString sqlite = cache_.filePath(localnames::kPhotosSqlite);
    const bool hasSqlite = copied.contains(localnames::kPhotosSqlite);
    CameraFiles camera;
    const bool reused = known && hasSqlite && !stopping_.load();
    if (!reused)
        collectCameraFiles(QStringLiteral("DCIM"), QString(), 0, &camera);
    const bool modern =
        !stopping_.load() &&
        (reused ||
         isPhoneOfToday({copied.contains(localnames::kCameraRollThumbs), camera.hasThumbnails,
                         camera.hasMedia, hasSqlite && !CameraRoll::assetTable(sqlite).isEmpty()}));
    if (reused) {
        cache_.clearCameraFolder();
        arrival.cameraRoll = known->assets;
        arrival.albums = known->albums;
    } else if (modern) {
        // The folder shows the device now connected; this one's originals stay on it.
        cache_.clearCameraFolder();
        // The camera folders were listed just now: a listing of thousands of photos is not asked
        // of the phone twice.
        DeviceMediaStore store(source_, std::move(camera.listings));
        arrival.cameraRoll =
            CameraRoll::list(hasSqlite ? sqlite : QString(), store, &arrival.notes);
        // The Photos app's own collections come first in the list, then the user's albums.
        arrival.albums = CameraRoll::collections(hasSqlite ? sqlite : QString(),
                                                 *arrival.cameraRoll, std::nullopt, &arrival.notes);
        if (hasSqlite)
            arrival.albums += CameraRoll::albums(sqlite, *arrival.cameraRoll, &arrival.notes);
        for (const QString& line : std::as_const(arrival.notes)) log_.write(line);
    } else {
        fillCameraFolder(camera);
    }
    // What this device did not provide must not show the previous device's photos.
    if (!stopping_.load())
        cache_.removeDeviceFilesExcept(copied);
    // Newer databases keep their photos elsewhere: the Camera Roll then comes from the camera
    // folder.
    if (hasSqlite && lacksPhotoTables(sqlite))
        codes << QLatin1String(localnames::kCodeBth5);
    return arrival;
}

void ArrivalCopier::collectCameraFiles(const QString& folder, const QString& below, int depth,
                                       CameraFiles* files) {
    if (depth > kMaxDcimDepth || stopping_.load())
        return;
    const auto entries = source_.list(folder);
    if (!entries)
        return;
    files->listings.insert(folder, *entries);
    for (const DeviceEntry& entry : *entries) {
        const QString path = below.isEmpty() ? entry.name : below + QLatin1Char('/') + entry.name;
        if (entry.isFolder) {
            collectCameraFiles(folder + QLatin1Char('/') + entry.name, path, depth + 1, files);
            continue;
        }
        files->hasMedia = files->hasMedia || mediaTypeOf(entry.name) != MediaType::Other;
        if (entry.name.endsWith(QLatin1String(".THM"))) {
            files->hasThumbnails = true;
            files->found.append(path);
        } else if (entry.name.endsWith(QLatin1String(".JPG"))) {
            files->found.append(path);
        }
    }
}

void ArrivalCopier::fillCameraFolder(const CameraFiles& files) {
    // The folder shows the device now connected, not one seen before.
    cache_.clearCameraFolder();
    QSet<QString> thumbnails;
    for (const QString& path : files.found)
        if (path.endsWith(QLatin1String(".THM")))
            thumbnails.insert(path.chopped(4));
    for (const QString& path : files.found) {
        if (stopping_.load())
            return;
        // A photo with a thumbnail is shown from the small .THM; its full .JPG stays on the device.
        if (path.endsWith(QLatin1String(".JPG")) && thumbnails.contains(path.chopped(4)))
            continue;
        const QString name = cameraName(path);
        if (QFile::encodeName(name).size() > kMaxNameBytes) {
            log_.write(QStringLiteral("camera file name too long, skipped: DCIM/%1").arg(path));
            continue;
        }
        if (copyFile(QStringLiteral("DCIM/") + path, cache_.cameraFolder() + name))
            keepPhotoTime(files, path, cache_.cameraFolder() + name);
    }
}

void ArrivalCopier::keepPhotoTime(const CameraFiles& files, const QString& path,
                                  const QString& localPath) {
    // The copy takes the photo's own time (its ".JPG"'s, a ".THM" standing for it): the layout
    // keeps no capture time, and the window and the command line name and remember the photo by
    // it.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder =
        QStringLiteral("DCIM") + (slash < 0 ? QString() : QLatin1Char('/') + path.left(slash));
    const QString photo = path.mid(slash + 1).chopped(4) + QStringLiteral(".JPG");
    const QString own = path.mid(slash + 1);
    std::int64_t time = 0;
    for (const DeviceEntry& entry : files.listings.value(folder)) {
        if (entry.name == photo && entry.modifiedMs != 0) {
            time = entry.modifiedMs;
            break;
        }
        if (entry.name == own && entry.modifiedMs != 0)
            time = entry.modifiedMs;
    }
    if (time == 0)
        return;
    QFile copy(localPath);
    if (copy.open(QIODevice::ReadWrite))
        copy.setFileTime(QDateTime::fromMSecsSinceEpoch(time, Qt::UTC),
                         QFileDevice::FileModificationTime);
}

}  // namespace lumidrop
