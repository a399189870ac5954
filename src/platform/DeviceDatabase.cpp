/*
 * Puts bounds on an SQLite connection and tells stored tables from code-made ones. Guard sets the
 * limits and installs onProgress, which adds the steps into the Guard until the bound is passed
 * and SQLite interrupts the statement.
 */
#include "platform/DeviceDatabase.h"

#include <sqlite3.h>

#include <memory>

namespace lumidrop::devicedb {

namespace {

// The handler is asked every this many steps.
constexpr int kStepsPerCall = 10000;

struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* raw = nullptr;
    // On failure raw stays null, so callers get an empty Statement.
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return Statement(raw);
}

}  // namespace

Guard::Guard(sqlite3* db, std::int64_t maxSteps) : db_(db), maxSteps_(maxSteps) {
    if (!db_)
        return;
    sqlite3_exec(db_, "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
    sqlite3_progress_handler(db_, kStepsPerCall, &Guard::onProgress, this);
}

Guard::~Guard() {
    // The handler points at this object; removing it keeps SQLite from calling a destroyed Guard.
    if (db_)
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int Guard::onProgress(void* self) {
    auto* guard = static_cast<Guard*>(self);
    // Each call stands for kStepsPerCall steps, so the bound holds to within that: against
    // kMaxSteps of 419,430,400, the 41,944th call reaches 419,440,000 and interrupts.
    guard->steps_ += kStepsPerCall;
    return guard->exhausted() ? 1 : 0;
}

bool isStoredTable(sqlite3* db, const QByteArray& name) {
    const Statement s =
        prepare(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1");
    if (!s)
        return false;
    sqlite3_bind_text(s.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(s.get()) != SQLITE_ROW)
        return false;
    const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    // Views fail the type filter, but a virtual table also has type 'table', so its CREATE text is
    // checked without regard to case.
    return sql && sqlite3_strnicmp(sql, "CREATE VIRTUAL", 14) != 0;
}

}  // namespace lumidrop::devicedb
