// Quiet reading of result rows: a prepared statement with bound values that prints nothing when it
// fails (the fetch then simply yields no rows), row stepping, and bounded copies of column values
// into a record's fixed fields. For readers whose failure is an empty result, not an error line.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "oxeldj/system/odj_sql.h"

namespace odj_sql_rows {

// Prepares `sql` and binds `args` in order; nullptr when the connection is missing or the statement
// cannot be prepared or bound. Fetches stay quiet on failure: they simply yield no rows.
template <typename... Args>
odj_sql_stmt_ptr prepare(sqlite3 *db, const char *sql, const Args &...args) {
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql, db));
    if (!stmt || !odj_sql_ok(odj_sql_bind_all(stmt.get(), args...))) return nullptr;
    return stmt;
}

// Calls `on_row(stmt)` for every result row.
template <typename F>
void for_each_row(sqlite3_stmt *stmt, F &&on_row) {
    if (!stmt) return;
    while (sqlite3_step(stmt) == SQLITE_ROW) on_row(stmt);
}

// The first column of the last row as an integer; 0 when the statement fails or yields no row.
template <typename... Args>
int query_int(sqlite3 *db, const char *sql, const Args &...args) {
    odj_sql_stmt_ptr stmt = prepare(db, sql, args...);
    int value = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) { value = sqlite3_column_int(s, 0); });
    return value;
}

// The text of the first column of the last row (NULL as ""); nothing when the statement is missing
// or yields no row.
inline std::optional<std::string> last_text(sqlite3_stmt *stmt) {
    std::optional<std::string> last;
    for_each_row(stmt, [&](sqlite3_stmt *s) {
        const unsigned char *text = sqlite3_column_text(s, 0);
        last = text ? reinterpret_cast<const char *>(text) : "";
    });
    return last;
}

// Copies `src` into a fixed field, cut to fit and always terminated.
template <size_t N>
void copy_text(char (&dst)[N], const char *src) {
    if (!src) src = "";
    size_t n = strnlen(src, N - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Copies the text of column `col` into a fixed field when it is not NULL (a NULL leaves the field
// as it was, which for a zero-filled record is "").
template <size_t N>
void copy_column(char (&dst)[N], sqlite3_stmt *stmt, int col) {
    const unsigned char *text = sqlite3_column_text(stmt, col);
    if (text) copy_text(dst, reinterpret_cast<const char *>(text));
}

// A newly allocated copy of the column's text ("" for NULL), for the id and name lists the callers
// free with free().
inline char *dup_column(sqlite3_stmt *stmt, int col) {
    const unsigned char *text = sqlite3_column_text(stmt, col);
    return strdup(text ? reinterpret_cast<const char *>(text) : "");
}

}  // namespace odj_sql_rows
