// Internal helpers shared by the library's source files: the quiet row readers of the SQL layer
// under the library's names, and the fetches, deletes and flushes that take the library lock.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "library/odj_library_statement_cache.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_sql_rows.h"

namespace odj_library_sql {

using odj_sql_rows::copy_column;
using odj_sql_rows::copy_text;
using odj_sql_rows::dup_column;
using odj_sql_rows::for_each_row;
using odj_sql_rows::prepare;
using odj_sql_rows::query_int;

// A zero-filled record of plain fields; free() releases it.
template <typename T>
T *new_record() {
    return static_cast<T *>(std::calloc(1, sizeof(T)));
}

}  // namespace odj_library_sql

namespace odj_library_sql {

// A value as the library writes it with six decimals, so stored reals read back as they were
// always written.
inline double six_decimals(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", v);
    return std::strtod(text, nullptr);
}

// A new record filled by `fill(record, stmt)` from the last row of "select * from <table> where
// entity_id = ?"; nullptr when no row matches. `table` is one of the code's own table names. The
// statement is the connection's kept one: a list fetches these rows for every song it shows.
template <typename T, typename Fill>
T *fetch_by_id(sqlite3 *db, const char *table, const char *id, Fill &&fill) {
    if (!id) return nullptr;
    char sql[256];
    if (!odj_sql_format(sql, sizeof sql, "select * from %s where entity_id = ?", table)) return nullptr;
    auto lock = odj_library_lock();
    odj_library_fetch_statement_t stmt(db, sql);
    if (!stmt.get() || !odj_sql_ok(odj_sql_bind_all(stmt.get(), id))) return nullptr;
    T *record = nullptr;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        if (!record) record = new_record<T>();
        if (record) fill(record, s);
    });
    return record;
}

// The SQL layer's flush (the connection's cached pages, then a sync of the file systems), with the
// sync made once `lock` is released: a sync waits for every dirty file of the machine (a recording
// take, a copied audio file), and other threads' library calls must not wait with it. The caller's
// frame holds the only level of the library lock, unless a transaction is open: then the flush
// waits for its commit, which makes the one flush of the whole, and the lock is released one level
// (the transaction's frame still holds it). Nothing to report: the statement before it decides
// whether the record was stored, and the flush only hastens the write. The staging database is
// scratch (made anew by every scan): a store into it never syncs.
inline void flush_outside_lock(sqlite3 *db, std::unique_lock<std::recursive_mutex> &lock) {
    const bool flushes = db && sqlite3_get_autocommit(db);
    if (flushes) (void)sqlite3_db_cacheflush(db);
    lock.unlock();
    if (flushes && db != odj_library_import_db()) odj_sys_sync();
}

// "delete from <table> where entity_id = ?"; the SQL layer prints a failure, and the library's
// deletes report none.
inline void delete_by_id(sqlite3 *db, const char *table, const char *id) {
    char sql[256];
    if (!odj_sql_format(sql, sizeof sql, "delete from %s where entity_id = ?", table)) return;
    auto lock = odj_library_lock();
    (void)odj_sql_exec_bound(db, sql, id);
}

}  // namespace odj_library_sql

struct odj_library_menu_row_t;

namespace odj_library_sql {
// A new browse row from a statement whose columns are Menu_Query's, in its order (plus, as an
// eleventh, a playlist position).
odj_library_menu_row_t *menu_row_from(sqlite3_stmt *stmt);
}  // namespace odj_library_sql
