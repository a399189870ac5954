/*
 * Creates the Camera Roll's SQLite database for a DemoLayout in one transaction. write() opens or
 * creates the file, runs BEGIN, builds either the older Photo table or the Core Data ZGENERICASSET
 * table, and commits. Each table writer creates its table, prepares one INSERT and reuses it for
 * every camera photo, binding, stepping and resetting once per row. Dates and UUIDs are worked out
 * from the primary key, so a layout always yields the same rows.
 */
#include "demo/PhotosSqliteWriter.h"

#include <QFile>

#include <memory>

#include <sqlite3.h>

namespace lumidrop {

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Fixed capture times (Unix seconds) so every run writes the same bytes.
constexpr qint64 kFirstCapture = 1178000000;

// Copies SQLite's latest message on db into error and always returns false, so callers can write
// "return fail(...)".
bool fail(sqlite3* db, QString* error) {
    if (error)
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    return false;
}

bool exec(sqlite3* db, const char* sql, QString* error) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || fail(db, error);
}

void bindText(sqlite3_stmt* s, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text, because utf8 is destroyed when this function
    // returns.
    sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool writePhotoTable(sqlite3* db, const DemoLayout& layout, QString* error) {
    if (!exec(db,
              "CREATE TABLE Photo (primaryKey INTEGER PRIMARY KEY, type INTEGER, title TEXT, "
              "captureTime REAL, width INTEGER, height INTEGER, userRating INTEGER, "
              "flagged INTEGER, thumbnailIndex INTEGER, orientation INTEGER, directory TEXT, "
              "filename TEXT, duration REAL, recordModDate REAL, savedAssetType INTEGER)",
              error))
        return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO Photo (primaryKey, type, title, captureTime, width, "
                           "height, userRating, flagged, thumbnailIndex, orientation, "
                           "directory, filename, duration, recordModDate, savedAssetType) "
                           "VALUES (?1, 0, ?2, ?3, ?4, ?5, 0, 0, ?6, 1, ?7, ?8, 0, ?3, ?9)",
                           -1, &raw, nullptr) != SQLITE_OK)
        return fail(db, error);
    // Finalizes the statement on every return, while write() still holds the database open.
    Statement insert(raw);
    for (const DemoCameraPhoto& photo : layout.cameraPhotos) {
        const bool portrait = photo.shape == DemoShape::Portrait;
        sqlite3_bind_int(raw, 1, photo.primaryKey);
        bindText(raw, 2, photo.title);
        // One hour per primary key: key 2 is captured 7200 s after kFirstCapture.
        sqlite3_bind_int64(raw, 3, kFirstCapture + photo.primaryKey * 3600);
        // Portrait photos are 480 wide and 640 high, all others the reverse.
        sqlite3_bind_int(raw, 4, portrait ? 480 : 640);
        sqlite3_bind_int(raw, 5, portrait ? 640 : 480);
        sqlite3_bind_int(raw, 6, photo.thumbnailIndex);
        bindText(raw, 7, photo.directory);
        bindText(raw, 8, photo.fileName);
        sqlite3_bind_int(raw, 9, photo.savedAssetType);
        if (sqlite3_step(raw) != SQLITE_DONE)
            return fail(db, error);
        // Reset so the statement can run again; every parameter is bound anew for the next row.
        sqlite3_reset(raw);
    }
    return true;
}

bool writeAssetTable(sqlite3* db, const DemoLayout& layout, QString* error) {
    if (!exec(db,
              "CREATE TABLE ZGENERICASSET (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, "
              "Z_OPT INTEGER, ZKIND INTEGER, ZWIDTH INTEGER, ZHEIGHT INTEGER, "
              "ZSAVEDASSETTYPE INTEGER, ZTHUMBNAILINDEX INTEGER, ZDATECREATED TIMESTAMP, "
              "ZDIRECTORY VARCHAR, ZFILENAME VARCHAR, ZUUID VARCHAR)",
              error))
        return false;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO ZGENERICASSET (Z_PK, Z_ENT, Z_OPT, ZKIND, ZWIDTH, "
                           "ZHEIGHT, ZSAVEDASSETTYPE, ZTHUMBNAILINDEX, ZDATECREATED, "
                           "ZDIRECTORY, ZFILENAME, ZUUID) "
                           "VALUES (?1, 3, 1, 0, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                           -1, &raw, nullptr) != SQLITE_OK)
        return fail(db, error);
    Statement insert(raw);
    for (const DemoCameraPhoto& photo : layout.cameraPhotos) {
        const bool portrait = photo.shape == DemoShape::Portrait;
        sqlite3_bind_int(raw, 1, photo.primaryKey);
        sqlite3_bind_int(raw, 2, portrait ? 480 : 640);
        sqlite3_bind_int(raw, 3, portrait ? 640 : 480);
        sqlite3_bind_int(raw, 4, photo.savedAssetType);
        sqlite3_bind_int(raw, 5, photo.thumbnailIndex);
        // Core Data dates count seconds from 2001-01-01.
        sqlite3_bind_int64(raw, 6, kFirstCapture - 978307200 + photo.primaryKey * 3600);
        bindText(raw, 7, photo.directory);
        bindText(raw, 8, photo.fileName);
        // The UUID's last group is the primary key padded to 12 digits: key 7 ends in
        // 000000000007.
        bindText(raw, 9,
                 QStringLiteral("DE0D0000-0000-4000-8000-%1")
                     .arg(photo.primaryKey, 12, 10, QLatin1Char('0')));
        if (sqlite3_step(raw) != SQLITE_DONE)
            return fail(db, error);
        sqlite3_reset(raw);
    }
    return true;
}

}  // namespace

bool PhotosSqliteWriter::write(const QString& path, const DemoLayout& layout, QString* error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Taken into ownership before rc is checked, so a handle that sqlite3_open_v2 returns on
    // failure is still closed after its message is read.
    Db db(raw);
    if (rc != SQLITE_OK)
        return fail(raw, error);
    // A failure between BEGIN and COMMIT returns with the transaction still open; closing the
    // database then rolls it back, so no half-filled table is kept.
    if (!exec(raw, "BEGIN", error))
        return false;
    const bool tables = layout.options.assetTable ? writeAssetTable(raw, layout, error)
                                                  : writePhotoTable(raw, layout, error);
    if (!tables)
        return false;
    return exec(raw, "COMMIT", error);
}

}  // namespace lumidrop
