#include "media/CameraRoll.h"

#include "media/MediaKind.h"
#include "platform/ContainedPath.h"
#include "platform/DeviceDatabase.h"

#include <QCollator>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>
#include <numeric>

#include <sqlite3.h>

namespace lumidrop {

namespace {

// Core Data dates count seconds from 2001-01-01 UTC.
constexpr double kCoreDataEpoch = 978307200.0;
constexpr int kMaxFolderDepth = 1;  // DCIM/<folder>/<file>
// Rows read from an asset table at most: a library several times the largest seen on a phone. A
// table of millions (or a hostile view of endless rows) stops here rather than fill the memory
// of the connector and of the window that shows the list.
constexpr int kMaxAssetRows = 300'000;
constexpr int kMaxAlbums = 20'000;
constexpr int kMaxAlbumMembers = 2'000'000;
// Longer device names are not names a phone writes (NAME_MAX, PATH_MAX of its file system).
constexpr int kMaxFileNameBytes = 255;
constexpr int kMaxFolderBytes = 1024;
// Capture times outside these years are not times of a photo: the year 1687 or a value read
// from text is unknown. The first year is the earliest a 32-bit file time holds.
constexpr double kEarliestCapture = -3124137600.0;  // 1902-01-01 UTC, seconds since 1970
constexpr double kLatestCapture = 4102444800.0;     // 2100-01-01 UTC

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

void note(QStringList* notes, const QString& text) {
    if (notes)
        notes->append(text);
}

// A table of the device's database that is read: one stored in the file. A view or a virtual
// table runs code of the device's on every read. (Columns computed when read are not listed by
// table_info, so they are never read.)
bool isReadableTable(sqlite3* db, const char* table, QStringList* notes) {
    if (devicedb::isStoredTable(db, table))
        return true;
    if (!columnsOf(db, table).isEmpty())
        note(notes, QStringLiteral("Photos.sqlite: %1 is not a stored table (a view or a virtual "
                                   "table): not read")
                        .arg(QLatin1String(table)));
    return false;
}

const char* usableTable(sqlite3* db, QStringList* notes = nullptr) {
    for (const char* table : kAssetTables) {
        const auto columns = columnsOf(db, table);
        if (columns.contains("ZDIRECTORY") && columns.contains("ZFILENAME") &&
            isReadableTable(db, table, notes))
            return table;
    }
    return nullptr;
}

// A connection to the local copy, with the bounds on what reading it may cost (the guard goes
// before the connection).
struct GuardedDb {
    Db db;
    std::unique_ptr<devicedb::Guard> guard;
    sqlite3* get() const { return db.get(); }
    explicit operator bool() const { return bool(db); }
};

GuardedDb openCopy(const QString& path, bool forWriting) {
    sqlite3* raw = nullptr;
    const int flags =
        (forWriting ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
    GuardedDb opened;
    opened.db.reset(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr) ==
                            SQLITE_OK
                        ? raw
                        : nullptr);
    if (!opened.db) {
        sqlite3_close(raw);
        return opened;
    }
    sqlite3_busy_timeout(opened.get(), 2000);
    opened.guard = std::make_unique<devicedb::Guard>(opened.get());
    return opened;
}

// The text of a column when it is no longer than maxBytes; nothing otherwise.
std::optional<QString> boundedText(sqlite3_stmt* s, int index, int maxBytes) {
    if (sqlite3_column_bytes(s, index) > maxBytes)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, index)) : QString();
}

// A name from the device as the log shows it: control characters as "?".
QString printable(QString text) {
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    return text;
}

// The capture time of the database's column, in ms since 1970: a number of seconds since 2001
// that falls within the years a photo can have; nothing for NULL, text, a blob or a number
// outside them.
std::optional<std::int64_t> captureTimeOf(sqlite3_stmt* s, int index) {
    const int type = sqlite3_column_type(s, index);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
        return std::nullopt;
    const double seconds = sqlite3_column_double(s, index) + kCoreDataEpoch;
    if (!(seconds >= kEarliestCapture && seconds < kLatestCapture))
        return std::nullopt;
    return std::int64_t(seconds * 1000.0);
}

QString textColumn(sqlite3_stmt* s, int index) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, index));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, index)) : QString();
}

QString stemOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The files of one camera folder by name, and its videos by stem (letter case ignored), so a
// Live Photo finds its video at once however many the folder holds.
struct CameraFolderFiles {
    QHash<QString, MediaEntry> byName;
    QHash<QString, QString> videoByStem;  // the first video by name of each stem

    CameraFolderFiles() = default;
    explicit CameraFolderFiles(const std::vector<MediaEntry>& entries) {
        for (const MediaEntry& entry : entries) {
            if (entry.isFolder)
                continue;
            byName.insert(entry.name, entry);
            if (mediaTypeOf(entry.name) != MediaType::Video)
                continue;
            const QString stem = stemOf(entry.name).toCaseFolded();
            const auto known = videoByStem.constFind(stem);
            if (known == videoByStem.cend() || entry.name < *known)
                videoByStem.insert(stem, entry.name);
        }
    }
    // The video of the same stem beside a photo; empty when none.
    QString companionOf(const QString& photoName) const {
        return videoByStem.value(stemOf(photoName).toCaseFolded());
    }
};

// A folder's files, listed once per folder.
class FolderFiles {
public:
    explicit FolderFiles(MediaStore& store) : store_(store) {}
    const CameraFolderFiles& in(const QString& folder) {
        auto it = folders_.find(folder);
        if (it == folders_.end())
            it = folders_.insert(
                folder, CameraFolderFiles(store_.list(folder).value_or(std::vector<MediaEntry>())));
        return *it;
    }

private:
    MediaStore& store_;
    QHash<QString, CameraFolderFiles> folders_;
};

// The time zone of each asset as the phone keeps it (ZADDITIONALASSETATTRIBUTES: ZASSET names
// the asset's Z_PK, ZTIMEZONEOFFSET its offset from UTC in seconds), by Z_PK. Empty when the table
// is not there or not a stored table; values that are no offset are left out.
QHash<std::int64_t, int> timeZoneOffsets(sqlite3* db, QStringList* notes) {
    constexpr const char* kTable = "ZADDITIONALASSETATTRIBUTES";
    QHash<std::int64_t, int> offsets;
    const QSet<QByteArray> columns = columnsOf(db, kTable);
    if (!columns.contains("ZASSET") || !columns.contains("ZTIMEZONEOFFSET") ||
        !isReadableTable(db, kTable, notes))
        return offsets;
    const Statement rows = prepare(
        db,
        "SELECT ZASSET, ZTIMEZONEOFFSET FROM ZADDITIONALASSETATTRIBUTES WHERE ZTIMEZONEOFFSET "
        "IS NOT NULL LIMIT " +
            QByteArray::number(kMaxAssetRows));
    while (rows && sqlite3_step(rows.get()) == SQLITE_ROW) {
        sqlite3_stmt* s = rows.get();
        if (sqlite3_column_type(s, 0) != SQLITE_INTEGER ||
            sqlite3_column_type(s, 1) != SQLITE_INTEGER)
            continue;
        const std::int64_t offset = sqlite3_column_int64(s, 1);
        if (offset >= -CameraRollList::kMaxOffsetSeconds &&
            offset <= CameraRollList::kMaxOffsetSeconds)
            offsets.insert(sqlite3_column_int64(s, 0), int(offset));
    }
    return offsets;
}

void sortByCapture(CameraAssets& assets) {
    std::stable_sort(assets.begin(), assets.end(), [](const CameraAsset& a, const CameraAsset& b) {
        const std::int64_t ta = a.capturedMs.value_or(a.modifiedMs);
        const std::int64_t tb = b.capturedMs.value_or(b.modifiedMs);
        return ta != tb ? ta < tb : a.devicePath < b.devicePath;
    });
}

// An asset's burst, as the asset table says: the burst's identity and the frame's pick flags.
struct BurstRow {
    QString uuid;
    int pick = 0;
};
// ZAVALANCHEPICKTYPE's flags of a frame the user kept (8) or the burst's key frame (16).
constexpr int kBurstKept = 8 | 16;
constexpr int kBurstKey = 16;
// The edited versions looked for at most, each a listing of its folder on the phone.
constexpr int kMaxEditLookups = 50'000;

// The rendered result of an edit, where the Photos app keeps it:
// "PhotoData/Mutations/<camera folder>/<stem>/Adjustments/FullSizeRender.<ext>", a picture for a
// photo, a movie for a video and, beside the picture, for a Live Photo whose video was edited.
void findEditedVersion(MediaStore& store, const QString& folder, const QString& name,
                       CameraAsset& asset) {
    const QString adjustments = QStringLiteral("PhotoData/Mutations/") + folder + QLatin1Char('/') +
                                stemOf(name) + QStringLiteral("/Adjustments");
    const auto entries = store.list(adjustments);
    if (!entries)
        return;
    const bool video = asset.kind == CameraAsset::Kind::Video;
    for (const MediaEntry& entry : *entries) {
        if (entry.isFolder || entry.size <= 0 ||
            stemOf(entry.name).compare(QLatin1String("FullSizeRender"), Qt::CaseInsensitive) != 0)
            continue;
        const MediaType type = mediaTypeOf(entry.name);
        const QString path = adjustments + QLatin1Char('/') + entry.name;
        if (type == MediaType::Video) {
            if (video && asset.editedPath.isEmpty()) {
                asset.editedPath = path;
                asset.editedSize = entry.size;
                asset.editedModifiedMs = entry.modifiedMs;
            } else if (asset.kind == CameraAsset::Kind::LivePhoto) {
                asset.editedCompanionPath = path;
            }
        } else if (!video && isPhotoType(type) && asset.editedPath.isEmpty()) {
            asset.editedPath = path;
            asset.editedSize = entry.size;
            asset.editedModifiedMs = entry.modifiedMs;
        }
    }
    // A Live Photo's edited video alone is no edited version of its photo.
    if (asset.editedPath.isEmpty())
        asset.editedCompanionPath.clear();
}

// The frames of each burst become one asset, in capture order: the key frame (else the first kept,
// else the first) is shown and carries the others.
CameraAssets foldBursts(CameraAssets assets, const QList<BurstRow>& bursts) {
    QList<int> order(assets.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const std::int64_t ta = assets[a].capturedMs.value_or(assets[a].modifiedMs);
        const std::int64_t tb = assets[b].capturedMs.value_or(assets[b].modifiedMs);
        return ta != tb ? ta < tb : assets[a].devicePath < assets[b].devicePath;
    });
    QHash<QString, QList<int>> frames;  // in capture order
    for (const int i : order)
        if (!bursts[i].uuid.isEmpty() && assets[i].kind == CameraAsset::Kind::Photo)
            frames[bursts[i].uuid].append(i);
    QSet<int> folded;
    for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
        const QList<int>& members = *it;
        if (members.size() < 2)
            continue;
        int shown = members.first();
        for (const int i : members)
            if (bursts[i].pick & kBurstKey) {
                shown = i;
                break;
            }
        if (!(bursts[shown].pick & kBurstKey))
            for (const int i : members)
                if (bursts[i].pick & kBurstKept) {
                    shown = i;
                    break;
                }
        CameraAsset& head = assets[shown];
        head.burstPicked = (bursts[shown].pick & kBurstKept) != 0;
        for (const int i : members) {
            if (i == shown)
                continue;
            const CameraAsset& frame = assets[i];
            head.burstFrames.append({frame.devicePath, frame.size, frame.modifiedMs,
                                     frame.capturedMs, frame.uuid,
                                     (bursts[i].pick & kBurstKept) != 0});
            folded.insert(i);
        }
    }
    CameraAssets kept;
    kept.reserve(assets.size() - folded.size());
    for (int i = 0; i < assets.size(); ++i)
        if (!folded.contains(i))
            kept.append(std::move(assets[i]));
    sortByCapture(kept);
    return kept;
}

}  // namespace

QString CameraRoll::assetTable(const QString& sqlitePath, QStringList* notes) {
    const GuardedDb db = openCopy(sqlitePath, false);
    const char* table = db ? usableTable(db.get(), notes) : nullptr;
    return table ? QString::fromLatin1(table) : QString();
}

std::optional<CameraAssets> CameraRoll::fromDatabase(const QString& sqlitePath, MediaStore& store,
                                                     QStringList* notes) {
    QFile::remove(sqlitePath + QLatin1String("-shm"));
    const GuardedDb db = openCopy(sqlitePath, true);
    if (!db)
        return std::nullopt;
    const char* table = usableTable(db.get(), notes);
    if (!table)
        return std::nullopt;
    const QSet<QByteArray> columns = columnsOf(db.get(), table);
    // The optional columns that exist are read; the others read as NULL. Each is found by its name:
    // iOS versions add, move and drop them.
    const char* const wanted[] = {
        "ZDIRECTORY",     "ZFILENAME",         "ZUUID",  "ZKIND",           "ZKINDSUBTYPE",
        "ZTRASHEDSTATE",  "ZHIDDEN",           "ZWIDTH", "ZHEIGHT",         "ZORIENTATION",
        "ZDURATION",      "ZDATECREATED",      "Z_PK",   "ZHASADJUSTMENTS", "ZADJUSTMENTTIMESTAMP",
        "ZAVALANCHEUUID", "ZAVALANCHEPICKTYPE"};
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
        Created,
        Key,
        HasAdjustments,
        AdjustmentTime,
        BurstUuid,
        BurstPick
    };
    const QHash<std::int64_t, int> offsets = timeZoneOffsets(db.get(), notes);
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
    QList<BurstRow> bursts;  // one per asset
    const bool knowsEdits =
        columns.contains("ZHASADJUSTMENTS") || columns.contains("ZADJUSTMENTTIMESTAMP");
    int editLookups = 0;
    int rowCount = 0;
    int unknownTimes = 0;
    QString firstUnknownTime;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(rows.get())) == SQLITE_ROW) {
        if (++rowCount > kMaxAssetRows) {
            note(notes, QStringLiteral("Photos.sqlite: %1 holds more than %2 rows: only the "
                                       "first %2 are listed")
                            .arg(QLatin1String(table))
                            .arg(kMaxAssetRows));
            break;
        }
        sqlite3_stmt* s = rows.get();
        if (sqlite3_column_int(s, Trashed) == 1 || sqlite3_column_int(s, Hidden) == 1)
            continue;
        const auto folder = boundedText(s, Dir, kMaxFolderBytes);
        const auto name = boundedText(s, File, kMaxFileNameBytes);
        // The phone's own paths, checked like any device data: one plain name in a folder that
        // stays inside the media folder.
        const auto segments = folder ? deviceSegments(*folder) : std::nullopt;
        if (!name || name->isEmpty() || name->contains(QLatin1Char('/')) || !segments ||
            segments->isEmpty() || !deviceSegments(*name))
            continue;
        const QString cleanFolder = segments->join(QLatin1Char('/'));
        CameraAsset asset;
        asset.devicePath = cleanFolder + QLatin1Char('/') + *name;
        const CameraFolderFiles& here = files.in(cleanFolder);
        const auto file = here.byName.constFind(*name);
        asset.originalMissing = file == here.byName.cend();
        if (!asset.originalMissing) {
            asset.size = file->size;
            asset.modifiedMs = file->modifiedMs;
        }
        const bool kindKnown = sqlite3_column_type(s, Kind) != SQLITE_NULL;
        const bool video =
            kindKnown ? sqlite3_column_int(s, Kind) == 1 : mediaTypeOf(*name) == MediaType::Video;
        if (video) {
            asset.kind = CameraAsset::Kind::Video;
        } else if (sqlite3_column_int(s, Subtype) == 2) {
            asset.kind = CameraAsset::Kind::LivePhoto;
            const QString companion = here.companionOf(*name);
            if (!companion.isEmpty())
                asset.companionPath = cleanFolder + QLatin1Char('/') + companion;
        }
        asset.uuid = boundedText(s, Uuid, kMaxFileNameBytes).value_or(QString());
        asset.width = sqlite3_column_int(s, Width);
        asset.height = sqlite3_column_int(s, Height);
        const int orientation = sqlite3_column_int(s, Orientation);
        asset.orientation = orientation >= 1 && orientation <= 8 ? orientation : 0;
        asset.durationSeconds = std::max(sqlite3_column_double(s, Duration), 0.0);
        asset.capturedMs = captureTimeOf(s, Created);
        if (const auto offset = offsets.constFind(sqlite3_column_int64(s, Key));
            offset != offsets.cend() && sqlite3_column_type(s, Key) == SQLITE_INTEGER)
            asset.captureOffsetSeconds = *offset;
        const bool edited = columns.contains("ZHASADJUSTMENTS")
                                ? sqlite3_column_int(s, HasAdjustments) == 1
                                : sqlite3_column_type(s, AdjustmentTime) != SQLITE_NULL;
        if (knowsEdits && edited && !asset.originalMissing && editLookups++ < kMaxEditLookups)
            findEditedVersion(store, cleanFolder, *name, asset);
        bursts.append({boundedText(s, BurstUuid, kMaxFileNameBytes).value_or(QString()),
                       sqlite3_column_int(s, BurstPick)});
        // A time that is no time (text, a blob, the year 1687) is not the photo's: it is named
        // and dated by its file's time, as a photo the database does not date.
        if (!asset.capturedMs && sqlite3_column_type(s, Created) != SQLITE_NULL) {
            if (unknownTimes++ == 0)
                firstUnknownTime = printable(asset.devicePath);
            if (!asset.originalMissing && asset.modifiedMs != 0)
                asset.capturedMs = asset.modifiedMs;
        }
        assets.append(asset);
    }
    if (unknownTimes > 0)
        note(notes, QStringLiteral("Photos.sqlite: %1 capture times are not times (text, or "
                                   "outside 1902-2099), the first of %2: those photos are named "
                                   "by their files' times")
                        .arg(unknownTimes)
                        .arg(firstUnknownTime));
    if (db.guard->exhausted() || (rc != SQLITE_ROW && rc != SQLITE_DONE)) {
        note(notes,
             db.guard->exhausted()
                 ? QStringLiteral("Photos.sqlite: reading %1 took more work than any "
                                  "phone's library: stopped, the camera folders are "
                                  "listed instead")
                       .arg(QLatin1String(table))
                 : QStringLiteral("Photos.sqlite: %1 cannot be read to its end (%2): the "
                                  "camera folders are listed instead")
                       .arg(QLatin1String(table), QString::fromUtf8(sqlite3_errmsg(db.get()))));
        return std::nullopt;
    }
    return foldBursts(std::move(assets), bursts);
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
        const CameraFolderFiles files(*entries);
        QSet<QString> companions;
        CameraAssets here;
        for (const MediaEntry& entry : *entries) {
            if (entry.isFolder || !isPhotoType(mediaTypeOf(entry.name)))
                continue;
            CameraAsset asset;
            asset.devicePath = path + QLatin1Char('/') + entry.name;
            asset.size = entry.size;
            asset.modifiedMs = entry.modifiedMs;
            const QString companion = files.companionOf(entry.name);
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

CameraAssets CameraRoll::list(const QString& sqlitePath, MediaStore& store, QStringList* notes) {
    if (QFile::exists(sqlitePath))
        if (auto assets = fromDatabase(sqlitePath, store, notes))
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

// The index of each asset by its UUID; a burst's frames lead to the burst's tile.
QHash<QString, int> indexesByUuid(const CameraAssets& assets) {
    QHash<QString, int> indexOf;
    for (int i = 0; i < assets.size(); ++i) {
        if (!assets[i].uuid.isEmpty())
            indexOf.insert(assets[i].uuid, i);
        for (const BurstFrame& frame : assets[i].burstFrames)
            if (!frame.uuid.isEmpty())
                indexOf.insert(frame.uuid, i);
    }
    return indexOf;
}

// The table that joins albums to assets ("Z_26ASSETS" on one iOS, "Z_28ASSETS" on another) and
// its columns, found by their shape.
struct AlbumJoin {
    QByteArray table, albumColumn, assetColumn, orderColumn;
};

std::optional<AlbumJoin> findAlbumJoin(sqlite3* db, QStringList* notes) {
    const Statement tables =
        prepare(db,
                "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'Z!_%ASSETS' "
                "ESCAPE '!' ORDER BY name");
    static const QRegularExpression albums(QStringLiteral("^Z_[0-9]+ALBUMS$"));
    static const QRegularExpression assets(QStringLiteral("^Z_[0-9]+ASSETS$"));
    static const QRegularExpression order(QStringLiteral("^Z_FOK_[0-9]+ASSETS$"));
    while (tables && sqlite3_step(tables.get()) == SQLITE_ROW) {
        const QByteArray table(reinterpret_cast<const char*>(sqlite3_column_text(tables.get(), 0)));
        if (!isPlainName(table) || !isReadableTable(db, table.constData(), notes))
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

QList<PhoneAlbum> CameraRoll::albums(const QString& sqlitePath, const CameraAssets& assets,
                                     QStringList* notes) {
    const QHash<QString, int> indexOf = indexesByUuid(assets);
    const GuardedDb db = openCopy(sqlitePath, false);
    if (!db || indexOf.isEmpty())
        return {};
    const char* assetTable = usableTable(db.get());
    const QSet<QByteArray> albumColumns = columnsOf(db.get(), "ZGENERICALBUM");
    if (!assetTable || !albumColumns.contains("Z_PK") || !albumColumns.contains("ZTITLE") ||
        !columnsOf(db.get(), assetTable).contains("ZUUID") ||
        !isReadableTable(db.get(), "ZGENERICALBUM", notes))
        return {};
    const auto join = findAlbumJoin(db.get(), notes);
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
    while (albumRows && byKey.size() < kMaxAlbums && sqlite3_step(albumRows.get()) == SQLITE_ROW)
        byKey.insert(sqlite3_column_int64(albumRows.get(), 0),
                     PhoneAlbum{textColumn(albumRows.get(), 1), {}, {}});

    const QByteArray order =
        join->orderColumn.isEmpty() ? QByteArray("j.rowid") : "j." + join->orderColumn;
    const Statement members =
        prepare(db.get(), "SELECT j." + join->albumColumn + ", a.ZUUID FROM " + join->table +
                              " j JOIN " + assetTable + " a ON a.Z_PK = j." + join->assetColumn +
                              " ORDER BY j." + join->albumColumn + ", " + order);
    int memberRows = 0;
    while (members && ++memberRows <= kMaxAlbumMembers &&
           sqlite3_step(members.get()) == SQLITE_ROW) {
        auto album = byKey.find(sqlite3_column_int64(members.get(), 0));
        const auto index = indexOf.constFind(textColumn(members.get(), 1));
        // Members that are not tiles (trashed, hidden) are not shown in the album either.
        if (album != byKey.end() && index != indexOf.cend())
            album->items.append(*index);
    }
    if (db.guard->exhausted()) {
        note(notes, QStringLiteral("Photos.sqlite: reading the albums took more work than any "
                                   "phone's library: stopped, no albums"));
        return {};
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

namespace {

// The Photos app's own collections, in the order it lists them.
enum Collection { Favorites, Videos, LivePhotos, Screenshots, Selfies, Panoramas, Bursts, Recent };
struct CollectionName {
    const char* id;
    const char* title;
};
constexpr CollectionName kCollections[] = {
    {"favorites", "Favorites"},     {"videos", "Videos"},         {"live", "Live Photos"},
    {"screenshots", "Screenshots"}, {"selfies", "Selfies"},       {"panoramas", "Panoramas"},
    {"bursts", "Bursts"},           {"recent", "Recently Added"},
};
// ZKINDSUBTYPE of a panorama and of a screenshot; ZCAMERACAPTUREDEVICE of the front camera.
constexpr int kPanoramaSubtype = 1;
constexpr int kScreenshotSubtype = 10;
constexpr int kFrontCamera = 1;
constexpr double kRecentSeconds = 30 * 24 * 3600.0;

}  // namespace

QList<PhoneAlbum> CameraRoll::collections(const QString& sqlitePath, const CameraAssets& assets,
                                          std::optional<qint64> nowMs, QStringList* notes) {
    QList<QList<int>> members(std::size(kCollections));
    for (int i = 0; i < assets.size(); ++i) {
        if (assets[i].kind == CameraAsset::Kind::Video)
            members[Videos].append(i);
        if (assets[i].kind == CameraAsset::Kind::LivePhoto)
            members[LivePhotos].append(i);
        if (assets[i].isBurst())
            members[Bursts].append(i);
    }
    const QHash<QString, int> indexOf = indexesByUuid(assets);
    const GuardedDb db = sqlitePath.isEmpty() ? GuardedDb{} : openCopy(sqlitePath, false);
    const char* table = db ? usableTable(db.get()) : nullptr;
    const QSet<QByteArray> columns = table ? columnsOf(db.get(), table) : QSet<QByteArray>();
    if (table && columns.contains("ZUUID")) {
        // Each column is read where this database has it: on the asset table, the selfie's camera
        // also on the table of additional attributes joined by its asset.
        const auto column = [&](const char* name) {
            return columns.contains(name) ? QByteArray("a.") + name : QByteArray("NULL");
        };
        QByteArray camera = column("ZCAMERACAPTUREDEVICE");
        QByteArray join;
        const QSet<QByteArray> extra = columnsOf(db.get(), "ZADDITIONALASSETATTRIBUTES");
        if (camera == "NULL" && columns.contains("Z_PK") && extra.contains("ZASSET") &&
            extra.contains("ZCAMERACAPTUREDEVICE") &&
            isReadableTable(db.get(), "ZADDITIONALASSETATTRIBUTES", notes)) {
            camera = "x.ZCAMERACAPTUREDEVICE";
            join = " LEFT JOIN ZADDITIONALASSETATTRIBUTES x ON x.ZASSET = a.Z_PK";
        }
        const Statement rows = prepare(
            db.get(), "SELECT a.ZUUID, " + column("ZFAVORITE") + ", " + column("ZKINDSUBTYPE") +
                          ", " + column("ZISDETECTEDSCREENSHOT") + ", " + camera + ", " +
                          column("ZADDEDDATE") + " FROM " + table + " a" + join);
        const double now =
            double(nowMs.value_or(QDateTime::currentMSecsSinceEpoch())) / 1000.0 - kCoreDataEpoch;
        QList<QSet<int>> found(std::size(kCollections));
        int rowCount = 0;
        while (rows && ++rowCount <= kMaxAssetRows && sqlite3_step(rows.get()) == SQLITE_ROW) {
            sqlite3_stmt* s = rows.get();
            const auto index = indexOf.constFind(textColumn(s, 0));
            if (index == indexOf.cend())
                continue;  // trashed, hidden, or not on the phone's list
            const int subtype = sqlite3_column_int(s, 2);
            if (sqlite3_column_int(s, 1) == 1)
                found[Favorites].insert(*index);
            if (subtype == kScreenshotSubtype || sqlite3_column_int(s, 3) == 1)
                found[Screenshots].insert(*index);
            if (sqlite3_column_int(s, 4) == kFrontCamera &&
                sqlite3_column_type(s, 4) != SQLITE_NULL)
                found[Selfies].insert(*index);
            if (subtype == kPanoramaSubtype && assets[*index].kind != CameraAsset::Kind::Video)
                found[Panoramas].insert(*index);
            const int addedType = sqlite3_column_type(s, 5);
            if ((addedType == SQLITE_INTEGER || addedType == SQLITE_FLOAT) &&
                sqlite3_column_double(s, 5) >= now - kRecentSeconds &&
                sqlite3_column_double(s, 5) <= now + kRecentSeconds)
                found[Recent].insert(*index);
        }
        if (db.guard->exhausted()) {
            note(notes, QStringLiteral("Photos.sqlite: reading the collections took more work "
                                       "than any phone's library: stopped"));
            found = QList<QSet<int>>(std::size(kCollections));
        }
        for (int c = 0; c < found.size(); ++c) {
            if (found[c].isEmpty())
                continue;
            members[c] = QList<int>(found[c].cbegin(), found[c].cend());
            std::sort(members[c].begin(), members[c].end());
        }
    }
    QList<PhoneAlbum> result;
    for (int c = 0; c < members.size(); ++c)
        if (!members[c].isEmpty())
            result.append({QLatin1String(kCollections[c].title), members[c],
                           QLatin1String(kCollections[c].id)});
    return result;
}

}  // namespace lumidrop
