#include "media/CameraRoll.h"

#include "media/MediaKind.h"
#include "platform/ContainedPath.h"

#include <QCollator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

#include <sqlite3.h>

namespace lumidrop {

namespace {

// Core Data dates count seconds from 2001-01-01 UTC.
constexpr double kCoreDataEpoch = 978307200.0;
constexpr int kMaxFolderDepth = 1;  // DCIM/<folder>/<file>

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

Statement prepare(sqlite3* db, const QByteArray& sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &raw, nullptr);
    return Statement(raw);
}

// The columns of a table; empty when it does not exist. The table name is one of ours.
QSet<QByteArray> columnsOf(sqlite3* db, const char* table) {
    QSet<QByteArray> columns;
    const Statement info = prepare(db, QByteArray("PRAGMA table_info(") + table + ")");
    while (info && sqlite3_step(info.get()) == SQLITE_ROW)
        columns.insert(QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)))
                           .toUpper());
    return columns;
}

// The tables that hold the assets, newest iOS first; only these names are ever put into SQL.
constexpr const char* kAssetTables[] = {"ZASSET", "ZGENERICASSET"};

const char* usableTable(sqlite3* db) {
    for (const char* table : kAssetTables) {
        const auto columns = columnsOf(db, table);
        if (columns.contains("ZDIRECTORY") && columns.contains("ZFILENAME"))
            return table;
    }
    return nullptr;
}

Db openCopy(const QString& path, bool forWriting) {
    sqlite3* raw = nullptr;
    const int flags =
        (forWriting ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    Db db(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr) == SQLITE_OK
              ? raw
              : nullptr);
    if (!db)
        sqlite3_close(raw);
    else
        sqlite3_busy_timeout(db.get(), 2000);
    return db;
}

QString textColumn(sqlite3_stmt* s, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, index)) : QString();
}

// A folder's files by name, listed once per folder.
class FolderFiles {
public:
    explicit FolderFiles(MediaStore& store) : store_(store) {}
    const QHash<QString, MediaEntry>& in(const QString& folder) {
        auto it = folders_.find(folder);
        if (it == folders_.end()) {
            QHash<QString, MediaEntry> files;
            if (const auto entries = store_.list(folder))
                for (const MediaEntry& entry : *entries)
                    if (!entry.isFolder)
                        files.insert(entry.name, entry);
            it = folders_.insert(folder, files);
        }
        return *it;
    }

private:
    MediaStore& store_;
    QHash<QString, QHash<QString, MediaEntry>> folders_;
};

QString stemOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The video of the same stem beside a photo, in the folder's files; empty when none.
QString companionVideo(const QHash<QString, MediaEntry>& files, const QString& photoName) {
    const QString stem = stemOf(photoName);
    QStringList videos;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (mediaTypeOf(it.key()) == MediaType::Video &&
            stemOf(it.key()).compare(stem, Qt::CaseInsensitive) == 0)
            videos << it.key();
    videos.sort();
    return videos.value(0);
}

void sortByCapture(CameraAssets& assets) {
    std::stable_sort(assets.begin(), assets.end(), [](const CameraAsset& a, const CameraAsset& b) {
        const std::int64_t ta = a.capturedMs.value_or(a.modifiedMs);
        const std::int64_t tb = b.capturedMs.value_or(b.modifiedMs);
        return ta != tb ? ta < tb : a.devicePath < b.devicePath;
    });
}

}  // namespace

QString CameraRoll::assetTable(const QString& sqlitePath) {
    const Db db = openCopy(sqlitePath, false);
    const char* table = db ? usableTable(db.get()) : nullptr;
    return table ? QString::fromLatin1(table) : QString();
}

std::optional<CameraAssets> CameraRoll::fromDatabase(const QString& sqlitePath, MediaStore& store) {
    QFile::remove(sqlitePath + QLatin1String("-shm"));
    const Db db = openCopy(sqlitePath, true);
    if (!db)
        return std::nullopt;
    const char* table = usableTable(db.get());
    if (!table)
        return std::nullopt;
    const QSet<QByteArray> columns = columnsOf(db.get(), table);
    // The optional columns that exist are read; the others read as NULL.
    const char* const wanted[] = {"ZDIRECTORY",   "ZFILENAME",     "ZUUID",     "ZKIND",
                                  "ZKINDSUBTYPE", "ZTRASHEDSTATE", "ZHIDDEN",   "ZWIDTH",
                                  "ZHEIGHT",      "ZORIENTATION",  "ZDURATION", "ZDATECREATED"};
    enum {
        Dir,
        File,
        Uuid,
        Kind,
        Subtype,
        Trashed,
        Hidden,
        Width,
        Height,
        Orientation,
        Duration,
        Created
    };
    QByteArray sql = "SELECT ";
    for (const char* column : wanted) {
        if (sql.size() > 7)
            sql += ", ";
        sql += columns.contains(column) ? QByteArray(column) : QByteArray("NULL");
    }
    sql += QByteArray(" FROM ") + table;
    const Statement rows = prepare(db.get(), sql);
    if (!rows)
        return std::nullopt;

    FolderFiles files(store);
    CameraAssets assets;
    while (sqlite3_step(rows.get()) == SQLITE_ROW) {
        sqlite3_stmt* s = rows.get();
        if (sqlite3_column_int(s, Trashed) == 1 || sqlite3_column_int(s, Hidden) == 1)
            continue;
        const QString folder = textColumn(s, Dir);
        const QString name = textColumn(s, File);
        // The phone's own paths, checked like any device data: one plain name in a folder that
        // stays inside the media folder.
        const auto segments = deviceSegments(folder);
        if (folder.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/')) || !segments ||
            segments->isEmpty() || !deviceSegments(name))
            continue;
        const QString cleanFolder = segments->join(QLatin1Char('/'));
        CameraAsset asset;
        asset.devicePath = cleanFolder + QLatin1Char('/') + name;
        const auto& here = files.in(cleanFolder);
        const auto file = here.constFind(name);
        asset.originalMissing = file == here.cend();
        if (!asset.originalMissing) {
            asset.size = file->size;
            asset.modifiedMs = file->modifiedMs;
        }
        const bool kindKnown = sqlite3_column_type(s, Kind) != SQLITE_NULL;
        const bool video =
            kindKnown ? sqlite3_column_int(s, Kind) == 1 : mediaTypeOf(name) == MediaType::Video;
        if (video) {
            asset.kind = CameraAsset::Kind::Video;
        } else if (sqlite3_column_int(s, Subtype) == 2) {
            asset.kind = CameraAsset::Kind::LivePhoto;
            const QString companion = companionVideo(here, name);
            if (!companion.isEmpty())
                asset.companionPath = cleanFolder + QLatin1Char('/') + companion;
        }
        asset.uuid = textColumn(s, Uuid);
        asset.width = sqlite3_column_int(s, Width);
        asset.height = sqlite3_column_int(s, Height);
        const int orientation = sqlite3_column_int(s, Orientation);
        asset.orientation = orientation >= 1 && orientation <= 8 ? orientation : 0;
        asset.durationSeconds = std::max(sqlite3_column_double(s, Duration), 0.0);
        if (sqlite3_column_type(s, Created) != SQLITE_NULL) {
            const double seconds = sqlite3_column_double(s, Created);
            if (seconds > -1e10 && seconds < 1e10)
                asset.capturedMs = std::int64_t((seconds + kCoreDataEpoch) * 1000.0);
        }
        assets.append(asset);
    }
    sortByCapture(assets);
    return assets;
}

CameraAssets CameraRoll::fromFolders(MediaStore& store) {
    CameraAssets assets;
    const auto folders = store.list(QStringLiteral("DCIM"));
    if (!folders)
        return assets;
    static_assert(kMaxFolderDepth == 1);
    for (const MediaEntry& folder : *folders) {
        if (!folder.isFolder)
            continue;
        const QString path = QStringLiteral("DCIM/") + folder.name;
        const auto entries = store.list(path);
        if (!entries)
            continue;
        QHash<QString, MediaEntry> files;
        for (const MediaEntry& entry : *entries)
            if (!entry.isFolder)
                files.insert(entry.name, entry);
        QSet<QString> companions;
        CameraAssets here;
        for (const MediaEntry& entry : *entries) {
            if (entry.isFolder || !isPhotoType(mediaTypeOf(entry.name)))
                continue;
            CameraAsset asset;
            asset.devicePath = path + QLatin1Char('/') + entry.name;
            asset.size = entry.size;
            asset.modifiedMs = entry.modifiedMs;
            const QString companion = companionVideo(files, entry.name);
            if (!companion.isEmpty() && !companions.contains(companion)) {
                asset.kind = CameraAsset::Kind::LivePhoto;
                asset.companionPath = path + QLatin1Char('/') + companion;
                companions.insert(companion);
            }
            here.append(asset);
        }
        for (const MediaEntry& entry : *entries) {
            if (entry.isFolder || mediaTypeOf(entry.name) != MediaType::Video ||
                companions.contains(entry.name))
                continue;
            CameraAsset asset;
            asset.devicePath = path + QLatin1Char('/') + entry.name;
            asset.kind = CameraAsset::Kind::Video;
            asset.size = entry.size;
            asset.modifiedMs = entry.modifiedMs;
            here.append(asset);
        }
        assets.append(here);
    }
    sortByCapture(assets);
    return assets;
}

CameraAssets CameraRoll::list(const QString& sqlitePath, MediaStore& store) {
    if (QFile::exists(sqlitePath))
        if (auto assets = fromDatabase(sqlitePath, store))
            return *assets;
    return fromFolders(store);
}

QStringList CameraRoll::folders(const CameraAssets& assets) {
    QStringList found;
    for (const CameraAsset& asset : assets) {
        const QString folder = asset.devicePath.section(QLatin1Char('/'), 0, -2);
        if (!found.contains(folder))
            found << folder;
    }
    return found;
}

namespace {

// A name read from the database that goes into SQL text: only the plain shape Core Data gives its
// tables and columns, so a hostile database cannot change what a statement does.
bool isPlainName(const QByteArray& name) {
    static const QRegularExpression plain(QStringLiteral("^Z_?[A-Z0-9_]{1,40}$"));
    return plain.match(QString::fromLatin1(name)).hasMatch();
}

// The table that joins albums to assets ("Z_26ASSETS" on one iOS, "Z_28ASSETS" on another) and
// its columns, found by their shape.
struct AlbumJoin {
    QByteArray table, albumColumn, assetColumn, orderColumn;
};

std::optional<AlbumJoin> findAlbumJoin(sqlite3* db) {
    const Statement tables =
        prepare(db,
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z!_%ASSETS' "
                "ESCAPE '!' ORDER BY name");
    static const QRegularExpression albums(QStringLiteral("^Z_[0-9]+ALBUMS$"));
    static const QRegularExpression assets(QStringLiteral("^Z_[0-9]+ASSETS$"));
    static const QRegularExpression order(QStringLiteral("^Z_FOK_[0-9]+ASSETS$"));
    while (tables && sqlite3_step(tables.get()) == SQLITE_ROW) {
        const QByteArray table(reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0)));
        if (!isPlainName(table))
            continue;
        AlbumJoin join{table, {}, {}, {}};
        for (const QByteArray& column : columnsOf(db, table.constData())) {
            const QString name = QString::fromLatin1(column);
            if (albums.match(name).hasMatch())
                join.albumColumn = column;
            else if (assets.match(name).hasMatch())
                join.assetColumn = column;
            else if (order.match(name).hasMatch())
                join.orderColumn = column;
        }
        if (!join.albumColumn.isEmpty() && !join.assetColumn.isEmpty())
            return join;
    }
    return std::nullopt;
}

}  // namespace

QList<PhoneAlbum> CameraRoll::albums(const QString& sqlitePath, const CameraAssets& assets) {
    QHash<QString, int> indexOf;
    for (int i = 0; i < assets.size(); ++i)
        if (!assets[i].uuid.isEmpty())
            indexOf.insert(assets[i].uuid, i);
    const Db db = openCopy(sqlitePath, false);
    if (!db || indexOf.isEmpty())
        return {};
    const char* assetTable = usableTable(db.get());
    const QSet<QByteArray> albumColumns = columnsOf(db.get(), "ZGENERICALBUM");
    if (!assetTable || !albumColumns.contains("Z_PK") || !albumColumns.contains("ZTITLE") ||
        !columnsOf(db.get(), assetTable).contains("ZUUID"))
        return {};
    const auto join = findAlbumJoin(db.get());
    if (!join)
        return {};

    // The user's own albums (kind 2), not in Recently Deleted; older tables may lack the columns.
    QByteArray where = "ZTITLE IS NOT NULL";
    if (albumColumns.contains("ZKIND"))
        where += " AND ZKIND = 2";
    if (albumColumns.contains("ZTRASHEDSTATE"))
        where += " AND COALESCE(ZTRASHEDSTATE, 0) = 0";
    QMap<qint64, PhoneAlbum> byKey;
    const Statement albumRows =
        prepare(db.get(), "SELECT Z_PK, ZTITLE FROM ZGENERICALBUM WHERE " + where);
    while (albumRows && sqlite3_step(albumRows.get()) == SQLITE_ROW)
        byKey.insert(sqlite3_column_int64(albumRows.get(), 0),
                     PhoneAlbum{textColumn(albumRows.get(), 1), {}});

    const QByteArray order =
        join->orderColumn.isEmpty() ? QByteArray("j.rowid") : "j." + join->orderColumn;
    const Statement members =
        prepare(db.get(), "SELECT j." + join->albumColumn + ", a.ZUUID FROM " + join->table +
                              " j JOIN " + assetTable + " a ON a.Z_PK = j." + join->assetColumn +
                              " ORDER BY j." + join->albumColumn + ", " + order);
    while (members && sqlite3_step(members.get()) == SQLITE_ROW) {
        auto album = byKey.find(sqlite3_column_int64(members.get(), 0));
        const auto index = indexOf.constFind(textColumn(members.get(), 1));
        // Members that are not tiles (trashed, hidden) are not shown in the album either.
        if (album != byKey.end() && index != indexOf.cend())
            album->items.append(*index);
    }
    QList<PhoneAlbum> albums = byKey.values();
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(albums.begin(), albums.end(), [&](const PhoneAlbum& a, const PhoneAlbum& b) {
        return collator.compare(a.title, b.title) < 0;
    });
    return albums;
}

}  // namespace lumidrop
