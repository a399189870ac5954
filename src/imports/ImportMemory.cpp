/*
 * Keeps a SQLite table of which device assets were copied to which output files, so a later import
 * can tell what is already there. The assetkey functions build the asset keys: from a UUID, from a
 * device path with its size and modification time, or from a library image ID, with suffixes for a
 * Live Photo's video and an edited version. The constructor opens the database once. A damaged
 * file is renamed aside and a new one is opened; on any other failure db_ stays null and every
 * query returns empty or false. A remembered copy counts only while its output file still exists
 * with the recorded size.
 */
#include "imports/ImportMemory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

namespace lumidrop {

namespace {

// Used by report() only when no Log callback was given.
Q_LOGGING_CATEGORY(lcImports, "lumidrop.imports")

// How long a statement waits for another program's lock before the memory gives up on it.
constexpr int kBusyTimeoutMs = 2000;
// Written into user_version only when that is still 0, as on a new file; a nonzero version already
// in the file is left as it is.
constexpr int kSchemaVersion = 1;

// Statement finalizes its prepared statement when it leaves scope, so each early return below
// releases it.
struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Null when SQLite cannot compile the SQL; every caller checks this before stepping.
Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    return Statement(statement);
}

void bindText(sqlite3_stmt* statement, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed when
    // this function returns.
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString columnText(sqlite3_stmt* statement, int column) {
    // The length comes from sqlite3_column_bytes, so the text need not end at a NUL; a NULL column
    // gives an empty string.
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

// A copy still counts while it is a file of the size it had.
bool stillOnDisk(const QString& path, qint64 size) {
    const QFileInfo info(path);
    // A file rewritten at another size no longer counts. One of the same size but different
    // content still does.
    return info.isFile() && info.size() == size;
}

// Takes a primary result code; the constructor masks the extended code with 0xff to get one.
bool isDamage(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

}  // namespace

namespace assetkey {

QString uuid(const QString& uuid) {
    // Trimmed and upper-cased, so " abc-1 " and "ABC-1" both give "uuid:ABC-1".
    return QStringLiteral("uuid:") + uuid.trimmed().toUpper();
}

QString file(const QString& devicePath, qint64 size, qint64 modifiedMs) {
    // Without its leading "/": the device names the same file either way.
    QString path = devicePath;
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    // Example: "/DCIM/IMG_1.JPG", size 2048, modified 1000 gives "file:2048|1000|DCIM/IMG_1.JPG".
    return QStringLiteral("file:%1|%2|%3").arg(size).arg(modifiedMs).arg(path);
}

QString libraryImage(qint64 imageId) {
    return QStringLiteral("image:%1").arg(imageId);
}

QString companion(const QString& photoKey) {
    // Derived from the photo's key, so the photo key "image:7" gives the video key
    // "image:7#video".
    return photoKey + QStringLiteral("#video");
}

QString edited(const QString& photoKey) {
    return photoKey + QStringLiteral("#edited");
}

}  // namespace assetkey

QString ImportMemory::defaultFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/orvell-lumidrop/imports.sqlite");
}

ImportMemory::ImportMemory(QString file, Log log) : file_(std::move(file)), log_(std::move(log)) {
    QString why;
    if (open(&why))
        return;
    // A damaged file is kept aside for whoever wants to look at it, and the memory starts anew.
    const bool damaged = db_ && isDamage(sqlite3_extended_errcode(db_) & 0xff);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    const QString aside = file_ + QStringLiteral(".damaged");
    if (!damaged) {
        report(QStringLiteral("cannot use the memory %1 (%2); copies are not remembered")
                   .arg(file_, why));
        return;
    }
    // An older ".damaged" copy is removed first, because QFile::rename does not overwrite an
    // existing file.
    QFile::remove(aside);
    if (!QFile::rename(file_, aside)) {
        report(QStringLiteral("the memory %1 is damaged (%2) and cannot be set aside; copies are "
                              "not remembered")
                   .arg(file_, why));
        return;
    }
    // The damaged database's WAL and shared-memory files go too, so the new database does not pick
    // them up.
    QFile::remove(file_ + QStringLiteral("-wal"));
    QFile::remove(file_ + QStringLiteral("-shm"));
    report(QStringLiteral("the memory %1 was damaged (%2); kept as %3, starting a new one")
               .arg(file_, why, aside));
    // On a second failure the memory stays closed for this run.
    if (!open(&why)) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        report(QStringLiteral("cannot use the memory %1 (%2); copies are not remembered")
                   .arg(file_, why));
    }
}

ImportMemory::~ImportMemory() {
    sqlite3_close_v2(db_);
}

void ImportMemory::report(const QString& line) const {
    if (log_)
        log_(line);
    else
        qCWarning(lcImports).noquote() << line;
}

void ImportMemory::reportSqlite(const QString& what) const {
    report(QStringLiteral("%1 (%2): %3")
               .arg(what, file_, db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString()));
}

bool ImportMemory::open(QString* why) {
    const QString folder = QFileInfo(file_).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("its folder cannot be made");
        return false;
    }
    // Made 0600 before SQLite opens it (its own files would follow the umask); SQLite gives the
    // log and index files beside it the same permissions.
    const QByteArray native = QFile::encodeName(file_);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // fchmod also narrows the permissions of a file that existed before with wider ones.
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // The comma expression sets extended result codes and the busy timeout once the open succeeds,
    // then lets prepareSchema decide the result. db_ can be set even when the open fails, which is
    // why errmsg is read from it.
    const bool ok =
        sqlite3_open_v2(native.constData(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) == SQLITE_OK &&
        (sqlite3_extended_result_codes(db_, 1), sqlite3_busy_timeout(db_, kBusyTimeoutMs),
         prepareSchema());
    if (!ok)
        *why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("out of memory");
    return ok;
}

bool ImportMemory::prepareSchema() {
    // The journal mode is read first: it fails on a file that is not a database.
    const char* const setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS copies ("
        " device TEXT NOT NULL, asset TEXT NOT NULL, output TEXT NOT NULL,"
        " size INTEGER NOT NULL, digest BLOB, copied INTEGER NOT NULL,"
        " PRIMARY KEY (device, asset, output))",
    };
    for (const char* sql : setup) {
        const Statement statement = prepare(db_, sql);
        if (!statement)
            return false;
        // journal_mode returns a row, so each statement is stepped until it stops returning rows;
        // anything but SQLITE_DONE fails the setup.
        int step = SQLITE_ROW;
        while (step == SQLITE_ROW) step = sqlite3_step(statement.get());
        if (step != SQLITE_DONE)
            return false;
    }
    const Statement version = prepare(db_, "PRAGMA user_version");
    if (!version || sqlite3_step(version.get()) != SQLITE_ROW)
        return false;
    // A fresh file reads 0 here.
    if (sqlite3_column_int(version.get(), 0) == 0) {
        const QByteArray set = "PRAGMA user_version=" + QByteArray::number(kSchemaVersion);
        if (sqlite3_exec(db_, set.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    return true;
}

bool ImportMemory::record(const QString& device, const QString& key, const QString& outputPath,
                          qint64 size, const QByteArray& digest) {
    if (!db_)
        return false;
    // The key is (device, asset, output). Recording the same asset to the same output again
    // replaces its size, digest and time, while a different output adds a row.
    const Statement insert =
        prepare(db_,
                "INSERT OR REPLACE INTO copies (device, asset, output, size, digest, copied) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    if (!insert) {
        reportSqlite(QStringLiteral("cannot remember the copy %1").arg(outputPath));
        return false;
    }
    bindText(insert.get(), 1, device);
    bindText(insert.get(), 2, key);
    // Stored as an absolute path, so a relative and an absolute name of the same file match.
    bindText(insert.get(), 3, QFileInfo(outputPath).absoluteFilePath());
    sqlite3_bind_int64(insert.get(), 4, size);
    sqlite3_bind_blob(insert.get(), 5, digest.constData(), int(digest.size()), SQLITE_TRANSIENT);
    // The copy time in milliseconds is what copies() sorts by.
    sqlite3_bind_int64(insert.get(), 6, QDateTime::currentMSecsSinceEpoch());
    if (sqlite3_step(insert.get()) != SQLITE_DONE) {
        reportSqlite(QStringLiteral("cannot remember the copy %1").arg(outputPath));
        return false;
    }
    return true;
}

QList<RememberedCopy> ImportMemory::copies(const QString& device, const QString& key) const {
    QList<RememberedCopy> found;
    if (!db_)
        return found;
    const Statement select = prepare(db_,
                                     "SELECT output, size, digest, copied FROM copies "
                                     "WHERE device = ?1 AND asset = ?2 ORDER BY copied DESC");
    if (!select) {
        reportSqlite(QStringLiteral("cannot read the memory"));
        return found;
    }
    bindText(select.get(), 1, device);
    bindText(select.get(), 2, key);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        RememberedCopy copy;
        copy.outputPath = columnText(select.get(), 0);
        copy.size = sqlite3_column_int64(select.get(), 1);
        copy.digest = QByteArray(static_cast<const char*>(sqlite3_column_blob(select.get(), 2)),
                                 sqlite3_column_bytes(select.get(), 2));
        copy.copiedMs = sqlite3_column_int64(select.get(), 3);
        found.append(copy);
    }
    // Rows read before a failed step are still returned, after the failure is reported.
    if (step != SQLITE_DONE)
        reportSqlite(QStringLiteral("cannot read the memory"));
    return found;
}

bool ImportMemory::isCopied(const QString& device, const QString& key) const {
    const QList<RememberedCopy> remembered = copies(device, key);
    // True as soon as one remembered output of the asset is still on disk with its size; false
    // when nothing is remembered or the memory is closed.
    return std::any_of(remembered.begin(), remembered.end(), [](const RememberedCopy& copy) {
        return stillOnDisk(copy.outputPath, copy.size);
    });
}

QSet<QString> ImportMemory::copiedKeys(const QString& device) const {
    QSet<QString> keys;
    if (!db_)
        return keys;
    const Statement select =
        prepare(db_, "SELECT asset, output, size FROM copies WHERE device = ?1");
    if (!select) {
        reportSqlite(QStringLiteral("cannot read the memory"));
        return keys;
    }
    bindText(select.get(), 1, device);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
        const QString key = columnText(select.get(), 0);
        // A key already found skips the disk check, so an asset copied to many outputs costs at
        // most one successful check.
        if (!keys.contains(key) &&
            stillOnDisk(columnText(select.get(), 1), sqlite3_column_int64(select.get(), 2)))
            keys.insert(key);
    }
    if (step != SQLITE_DONE)
        reportSqlite(QStringLiteral("cannot read the memory"));
    return keys;
}

}  // namespace lumidrop
