#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace lumidrop {

namespace devicedb {
class Guard;
}

// One row of a query's result, read by column position as text or integer.
class SqlRow {
public:
    explicit SqlRow(sqlite3_stmt* statement) : statement_(statement) {}
    QString text(int column) const;
    qint64 integer(int column) const;

private:
    sqlite3_stmt* statement_;
};

// The local copy of the device's photo SQLite database, opened read-only: no journal or lock file
// is created beside it and nothing is ever written. Only fixed query texts are run; nothing read
// from the device goes into SQL, and the work a query may do is bounded (devicedb::Guard): the
// schema is the device's.
class PhotosDatabase {
public:
    // Nothing, with the reason, when the file is missing or cannot be opened.
    static std::optional<PhotosDatabase> open(const QString& path, QString* error);
    ~PhotosDatabase();
    PhotosDatabase(PhotosDatabase&&) noexcept;
    PhotosDatabase& operator=(PhotosDatabase&&) = delete;

    // Whether a table of exactly that name exists; nothing, with the reason, when the file is not
    // a readable database.
    std::optional<bool> hasTable(const char* table, QString* error) const;

    // Runs a fixed query and calls `row` for each result row in order until it returns false.
    // False, with the reason, when the query cannot run or a row cannot be read (a damaged file);
    // the rows before stay handled.
    bool forEachRow(const char* sql, const std::function<bool(const SqlRow&)>& row,
                    QString* error) const;

private:
    struct Close {
        void operator()(sqlite3* db) const;
    };
    explicit PhotosDatabase(sqlite3* db);
    QString lastError() const;

    std::unique_ptr<sqlite3, Close> db_;
    std::unique_ptr<devicedb::Guard> guard_;  // goes before the connection
};

}  // namespace lumidrop
