#pragma once

#include <QByteArray>

#include <cstdint>

struct sqlite3;

namespace lumidrop {

// The bounds on reading an SQLite database that came from a device ("Photos.sqlite"). Its schema
// is the device's: a "table" may be a view over an endless recursive query, a virtual table or
// have columns computed on every read, so what a query of ours costs is not ours to assume.
namespace devicedb {

// No value read is longer: names, titles and identifiers are far shorter, and a column computed
// to gigabytes fails instead.
inline constexpr int kMaxValueBytes = 1 << 20;
// The virtual machine steps one connection may take in all: a Camera Roll of 100,000 assets and
// its albums take a few million; a recursive view runs into this in seconds.
inline constexpr std::int64_t kMaxSteps = std::int64_t(400) << 20;

// Applies the bounds to a connection just opened: SQL from the schema (views, triggers, column
// defaults) is not trusted to call functions with side effects, values are limited in length, and
// statements stop with SQLITE_INTERRUPT once the connection has taken maxSteps steps.
// The counter lives in the returned object, which must outlive the connection's statements.
class Guard {
public:
    explicit Guard(sqlite3* db, std::int64_t maxSteps = kMaxSteps);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // True once a statement was stopped by the bound.
    bool exhausted() const { return steps_ > maxSteps_; }

private:
    static int onProgress(void* self);
    sqlite3* db_;
    std::int64_t steps_ = 0;
    std::int64_t maxSteps_;
};

// True when the schema holds a stored table of exactly that name: not a view and not a virtual
// table, whose rows are made by code rather than read from the file.
bool isStoredTable(sqlite3* db, const QByteArray& name);

}  // namespace devicedb

}  // namespace lumidrop
