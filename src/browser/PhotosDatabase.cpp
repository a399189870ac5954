/*
 * Opens the device's photo SQLite file read-only and runs fixed queries over it. open checks that
 * the file exists, builds a file: URI with immutable=1 and opens it read-only, then wraps the
 * handle so a failed open is closed too. Each query is a statement prepared from fixed text, owned
 * by a Statement that finalizes it on every return path. forEachRow steps the statement and hands
 * one reusable SqlRow view of the current row to the callback. Every failure reports
 * sqlite3_errmsg through the optional error string.
 */
#include "browser/PhotosDatabase.h"

#include "platform/DeviceDatabase.h"

#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

namespace lumidrop {

namespace {

// Deleter for Statement, so a prepared statement is finalized on every early return.
struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Fills `error` only when the caller asked for it; always returns false so callers can write
// `return fail(...)`.
bool fail(QString* error, const QString& why) {
    if (error)
        *error = why;
    return false;
}

}  // namespace

// Reads the column of whatever row the statement currently stands on, so it is valid only inside a
// forEachRow callback. The byte count is taken after the text pointer so it matches the converted
// value. A SQL NULL gives a null QString rather than an empty one.
QString SqlRow::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? QString::fromUtf8(reinterpret_cast<const char*>(bytes), size) : QString();
}

qint64 SqlRow::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

void PhotosDatabase::Close::operator()(sqlite3* db) const {
    sqlite3_close(db);
}

// The guard is built on the same handle and is destroyed first, because guard_ is declared after
// db_.
PhotosDatabase::PhotosDatabase(sqlite3* db)
    : db_(db), guard_(std::make_unique<devicedb::Guard>(db)) {}
PhotosDatabase::~PhotosDatabase() = default;
PhotosDatabase::PhotosDatabase(PhotosDatabase&&) noexcept = default;

QString PhotosDatabase::lastError() const {
    return QString::fromUtf8(sqlite3_errmsg(db_.get()));
}

std::optional<PhotosDatabase> PhotosDatabase::open(const QString& path, QString* error) {
    // Checked up front because a read-only open of a missing path would fail with a less useful
    // message.
    if (!QFileInfo(path).isFile()) {
        fail(error, QStringLiteral("no database at %1").arg(path));
        return std::nullopt;
    }
    // immutable=1: a read-only look that leaves no journal, lock or -wal file in the data folder.
    const QByteArray uri =
        "file:" +
        QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).path(QUrl::FullyEncoded).toUtf8() +
        "?immutable=1";
    sqlite3* raw = nullptr;
    const int rc =
        sqlite3_open_v2(uri.constData(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // Wrapped before the result is checked, because SQLite can hand back a handle even when the
    // open fails, and the wrapper closes it.
    PhotosDatabase db(raw);
    if (rc != SQLITE_OK) {
        fail(error, QStringLiteral("cannot open %1: %2").arg(path, db.lastError()));
        return std::nullopt;
    }
    return db;
}

std::optional<bool> PhotosDatabase::hasTable(const char* table, QString* error) const {
    sqlite3_stmt* raw = nullptr;
    // A query on the schema makes SQLite read the file header, so a file that is not a database
    // fails here or at the first step.
    if (sqlite3_prepare_v2(db_.get(), "SELECT 1 FROM sqlite_master", -1, &raw, nullptr) !=
        SQLITE_OK) {
        fail(error, lastError());
        return std::nullopt;
    }
    Statement statement(raw);
    const int rc = sqlite3_step(raw);
    // Both a row and an empty schema mean the file is readable; anything else means a damaged or
    // foreign file.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        fail(error, lastError());
        return std::nullopt;
    }
    // A view or a virtual table of that name is not a table to read: its rows are made by code.
    return devicedb::isStoredTable(db_.get(), table);
}

bool PhotosDatabase::forEachRow(const char* sql, const std::function<bool(const SqlRow&)>& row,
                                QString* error) const {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
        return fail(error, lastError());
    Statement statement(raw);
    // One SqlRow serves every step, because it only reads the statement's current row.
    const SqlRow current(raw);
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE)
            return true;
        if (rc != SQLITE_ROW)
            return fail(error, lastError());
        // The callback stopping early counts as success.
        if (!row(current))
            return true;
    }
}

}  // namespace lumidrop
