#include "connector/ArrivalCopier.h"

#include "devicelink/LocalNames.h"

#include "connector/CopyEngine.h"
#include "connector/LocalFileWriter.h"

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
    : source_(source), dataFolder_(std::move(dataFolder)), log_(log), stopping_(stopping) {}

QString ArrivalCopier::cameraName(const QString& pathBelowDcim) {
    QString name = pathBelowDcim;
    return name.replace(QLatin1Char('/'), QLatin1String("SLASH"));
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

bool ArrivalCopier::copyFile(const QString& devicePath, const QString& localName) {
    const auto file = source_.openFile(devicePath);
    if (!file)
        return false;  // the device lacks it: not announced
    LocalFileWriter out(dataFolder_ + localName);
    QString error;
    const bool copied =
        out.open() &&
        copyDeviceBytes(
            *file, 0, file->size(), out, [&](std::int64_t) { return !stopping_.load(); }, &error) &&
        out.commit();
    if (!copied)
        log_.write(QStringLiteral("copying \"%1\" to %2 failed: %3")
                       .arg(devicePath, localName, error.isEmpty() ? out.errorText() : error));
    return copied;
}

QString ArrivalCopier::run() {
    QDir().mkpath(dataFolder_);
    QString list = QStringLiteral("filelist");
    auto announce = [&](const char* code) { list += QLatin1String(code) + QLatin1Char('#'); };

    bool haveSqlite = false;
    if (copyFile(QStringLiteral("PhotoData/Photos.sqlite"), localnames::kPhotosSqlite)) {
        haveSqlite = true;
        announce(localnames::kCodePhotosSqlite);
    }
    if (copyFile(QStringLiteral("PhotoData/Thumbnails/158x158.ithmb"),
                 localnames::kCameraRollThumbs))
        announce(localnames::kCode158x158);
    else if (copyFile(QStringLiteral("PhotoData/Thumbnails/120x120.ithmb"),
                      localnames::kCameraRollThumbs))
        announce(localnames::kCode120x120);
    if (copyFile(QStringLiteral("Photos/Photo Database"), localnames::kPhotoDatabase))
        announce(localnames::kCodePhotoDatabase);
    if (copyFile(QStringLiteral("Photos/Thumbs/F3009_1.ithmb"), localnames::kF3009Thumbs))
        announce(localnames::kCodeF3009);
    copyFile(QStringLiteral("Photos/Thumbs/F3004_1.ithmb"), localnames::kF3004Thumbs);
    fillCameraFolder();
    // Newer databases keep their photos elsewhere: the Camera Roll then comes from the camera
    // folder.
    if (haveSqlite && lacksPhotoTables(dataFolder_ + localnames::kPhotosSqlite))
        announce(localnames::kCodeBth5);
    return list;
}

void ArrivalCopier::clearCameraFolder(const QString& cameraFolder) {
    const auto names = QDir(cameraFolder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names)
        if (name.endsWith(QLatin1String(".JPG")) || name.endsWith(QLatin1String(".THM")))
            QFile::remove(cameraFolder + name);
}

void ArrivalCopier::collectCameraFiles(const QString& folder, const QString& below, int depth,
                                       QStringList* found) {
    if (depth > kMaxDcimDepth || stopping_.load())
        return;
    const auto entries = source_.list(folder);
    if (!entries)
        return;
    for (const DeviceEntry& entry : *entries) {
        const QString path = below.isEmpty() ? entry.name : below + QLatin1Char('/') + entry.name;
        if (entry.isFolder)
            collectCameraFiles(folder + QLatin1Char('/') + entry.name, path, depth + 1, found);
        else if (entry.name.endsWith(QLatin1String(".JPG")) ||
                 entry.name.endsWith(QLatin1String(".THM")))
            found->append(path);
    }
}

void ArrivalCopier::fillCameraFolder() {
    const QString cameraFolder = dataFolder_ + localnames::kCameraFolder;
    QDir().mkpath(cameraFolder);
    // The folder shows the device now connected, not one seen before.
    clearCameraFolder(cameraFolder);
    QStringList found;
    collectCameraFiles(QStringLiteral("DCIM"), QString(), 0, &found);
    QSet<QString> thumbnails;
    for (const QString& path : found)
        if (path.endsWith(QLatin1String(".THM")))
            thumbnails.insert(path.chopped(4));
    for (const QString& path : found) {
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
        LocalFileWriter out(cameraFolder + name);
        const auto file = source_.openFile(QStringLiteral("DCIM/") + path);
        QString error;
        if (!file || !out.open() ||
            !copyDeviceBytes(
                *file, 0, file->size(), out, [&](std::int64_t) { return !stopping_.load(); },
                &error) ||
            !out.commit())
            log_.write(QStringLiteral("copying \"DCIM/%1\" to the camera folder failed: %2")
                           .arg(path, error.isEmpty() ? out.errorText() : error));
    }
}

}  // namespace lumidrop
