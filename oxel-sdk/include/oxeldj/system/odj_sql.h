// The thin layer over SQLite that every database of the system goes through.
#pragma once

#include <sqlite3.h>

#include "oxeldj/system/odj_error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

// The SQL layer's result: SQLite's own code, primary or extended, carried as it is, so that what is
// printed or stored stays SQLite's number. Scoped, so that it never meets odj_error_type_t,
// odj_health_status_t or a bare int in a comparison; a code without a name below keeps its value.
enum class odj_sql_result_t : int {
    OKAY = SQLITE_OK,
    ERROR = SQLITE_ERROR,
    BUSY = SQLITE_BUSY,
    NOMEM = SQLITE_NOMEM,
    IOERR = SQLITE_IOERR,
    CORRUPT = SQLITE_CORRUPT,
    FULL = SQLITE_FULL,
    CONSTRAINT = SQLITE_CONSTRAINT,
    MISUSE = SQLITE_MISUSE,
    RANGE = SQLITE_RANGE,
    NOTADB = SQLITE_NOTADB,
};

inline constexpr odj_sql_result_t ODJ_SQL_OKAY = odj_sql_result_t::OKAY;
inline constexpr odj_sql_result_t ODJ_SQL_ERROR = odj_sql_result_t::ERROR;
inline constexpr odj_sql_result_t ODJ_SQL_BUSY = odj_sql_result_t::BUSY;
inline constexpr odj_sql_result_t ODJ_SQL_NOMEM = odj_sql_result_t::NOMEM;
inline constexpr odj_sql_result_t ODJ_SQL_IOERR = odj_sql_result_t::IOERR;
inline constexpr odj_sql_result_t ODJ_SQL_CORRUPT = odj_sql_result_t::CORRUPT;
inline constexpr odj_sql_result_t ODJ_SQL_FULL = odj_sql_result_t::FULL;
inline constexpr odj_sql_result_t ODJ_SQL_CONSTRAINT = odj_sql_result_t::CONSTRAINT;
inline constexpr odj_sql_result_t ODJ_SQL_MISUSE = odj_sql_result_t::MISUSE;
inline constexpr odj_sql_result_t ODJ_SQL_RANGE = odj_sql_result_t::RANGE;
inline constexpr odj_sql_result_t ODJ_SQL_NOTADB = odj_sql_result_t::NOTADB;

// A code as SQLite returned it (sqlite3_step, sqlite3_bind_*, ...), in the family.
constexpr odj_sql_result_t odj_sql_result(int sqlite_rc) { return static_cast<odj_sql_result_t>(sqlite_rc); }
// SQLite's number of a result: for printing with %d and for sqlite3_errstr.
constexpr int odj_result_code(odj_sql_result_t result) { return static_cast<int>(result); }
constexpr bool odj_sql_ok(odj_sql_result_t result) { return result == ODJ_SQL_OKAY; }

// Opens (creating when missing) the database at `path`, which is a path already under the root
// (odj_path). Returns nullptr and prints "Cannot open data_model database: ..." on failure.
sqlite3 *odj_sql_open(const char *path);
// Opens an existing database that came from outside (a package's manifest) for reading only, with
// SQLite's defensive mode on and the schema untrusted, so that what it holds can change nothing and
// run no function with side effects. nullptr (and the same message) on failure.
sqlite3 *odj_sql_open_readonly(const char *path);
// Opens a database that the system keeps (settings, library) after checking that it is one, making
// its folder when missing. ODJ_HEALTH_STATUS_OKAY: a healthy database, or one whose check could not
// be made (another program holds it, an I/O error): it is left as it is. ODJ_HEALTH_STATUS_MISSING:
// there was no file, or an empty one: a new, empty database. ODJ_HEALTH_STATUS_CORRUPT: the file was
// not a healthy database (not SQLite's, damaged, a folder, or `healthy(db)` false): it is kept aside,
// renamed to "<path>.damaged-<n>" with the first n not taken (and its journal with it), so that what
// it holds can still be rescued, and a new, empty database is in its place.
// ODJ_HEALTH_STATUS_SYS_ERROR, with *db NULL: no database could be opened (the file left as it is).
[[nodiscard]] odj_health_status_t odj_sql_open_checked(const char *path, sqlite3 **db,
                                                       bool (*healthy)(sqlite3 *db) = nullptr);
// ODJ_SQL_OKAY, or ODJ_SQL_ERROR (with "Cannot close data_model database: ...") on failure.
[[nodiscard]] odj_sql_result_t odj_sql_close(sqlite3 *db);
// Flushes the connection's cache and syncs the file systems; returns the flush result
// (ODJ_SQL_MISUSE, with no sync, for no connection). A generation without a flush
// (its profile's system.sql_flushes) does neither and returns ODJ_SQL_OKAY.
[[nodiscard]] odj_sql_result_t odj_sql_db_flush(sqlite3 *db);
// Runs statements without result rows. A failure prints "SQL ERROR ===> rc: %d, SQL error: %s"
// and "sql: %s" and returns SQLite's code (ODJ_SQL_MISUSE for no connection or no text). Those
// two lines, wherever this layer prints them, print only in a generation whose profile says so
// (system.sql_prints_failures); the code is returned all the same.
[[nodiscard]] odj_sql_result_t odj_sql_exec(const char *sql, sqlite3 *db);
// select count(distinct column) / count(*) from table; 0 when it cannot be prepared. Table and
// column names must come from the code's own tables, never from outside.
int odj_sql_rows_in_table(const char *table, const char *distinct_column, sqlite3 *db);
// Prepares the whole text; nullptr on any error (nothing printed). The caller finalizes it.
sqlite3_stmt *odj_sql_prep_row_stepper(const char *sql, sqlite3 *db);
// Doubles every ' and " of `in` into `out` (twice the input length plus one); an empty input leaves
// `out` untouched.
char *odj_sql_stresc(const char *in, char *out);
// Copies `in` into `out` (as long as `in`), decoding every %XX escape of either case (as
// odj_util_put_urldecode does).
char *odj_sql_urldecode(const char *in, char *out);

// ---- Safe composition ---------------------------------------------------------------------------
// A prepared statement that finalizes itself.
struct odj_sql_stmt_deleter {
    void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using odj_sql_stmt_ptr = std::unique_ptr<sqlite3_stmt, odj_sql_stmt_deleter>;

// Prepares `sql` and binds `args` to its parameters (?1, ?2, ...) in order. Texts are bound as text
// (copied), so values from outside never change what the statement does. Returns nullptr, after
// printing the SQL error lines, when the statement cannot be prepared or a value cannot be bound.
struct odj_sql_null_t {};
inline constexpr odj_sql_null_t odj_sql_null{};

// SQLite's code of the bind (ODJ_SQL_RANGE for an index the statement lacks).
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, int v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, long v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, long long v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, unsigned v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, unsigned long v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, unsigned long long v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, bool v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, double v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, float v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, const char *v);  // nullptr binds NULL
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, std::string_view v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, const std::string &v);
[[nodiscard]] odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int index, odj_sql_null_t);
[[nodiscard]] odj_sql_result_t odj_sql_bind_blob(sqlite3_stmt *s, int index, const void *data, int size);

sqlite3_stmt *odj_sql_prepare_checked(const char *sql, sqlite3 *db);  // prints the error lines
void odj_sql_report_error(int rc, sqlite3 *db, const char *sql);      // the two error lines

// Binds `args` to ?1, ?2, ... of a prepared statement in order; ODJ_SQL_OKAY or the first failing
// code (also ODJ_SQL_RANGE when there are more values than parameters). Prints nothing, for callers
// that stay quiet on failure.
template <typename... Args>
[[nodiscard]] odj_sql_result_t odj_sql_bind_all([[maybe_unused]] sqlite3_stmt *stmt, const Args &...args) {
    int index = 0;
    odj_sql_result_t rc = ODJ_SQL_OKAY;
    ((rc = odj_sql_ok(rc) ? odj_sql_bind_value(stmt, ++index, args) : rc), ...);
    return rc;
}

template <typename... Args>
odj_sql_stmt_ptr odj_sql_prepare_bound(sqlite3 *db, const char *sql, const Args &...args) {
    odj_sql_stmt_ptr stmt(odj_sql_prepare_checked(sql, db));
    if (!stmt) return nullptr;
    const odj_sql_result_t rc = odj_sql_bind_all(stmt.get(), args...);
    if (!odj_sql_ok(rc)) {
        odj_sql_report_error(odj_result_code(rc), db, sql);
        return nullptr;
    }
    return stmt;
}

// Prepares, binds and steps a statement without result rows to its end. Returns ODJ_SQL_OKAY or
// the failing code (ODJ_SQL_MISUSE for no connection), printing the SQL error lines on failure,
// like odj_sql_exec.
template <typename... Args>
[[nodiscard]] odj_sql_result_t odj_sql_exec_bound(sqlite3 *db, const char *sql, const Args &...args) {
    if (!db) return ODJ_SQL_MISUSE;
    odj_sql_stmt_ptr stmt = odj_sql_prepare_bound(db, sql, args...);
    if (!stmt) {
        const int rc = sqlite3_errcode(db);
        return rc == SQLITE_OK ? ODJ_SQL_ERROR : odj_sql_result(rc);
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        odj_sql_report_error(rc, db, sql);
        return odj_sql_result(rc);
    }
    return ODJ_SQL_OKAY;
}

// A write that lands whole or not at all: rolled back unless committed. The outermost one takes the
// database's write lock at its start (waiting for other programs' writes up to the busy timeout);
// one begun inside another on the same connection is a savepoint of it, so a store that is whole on
// its own can also be one part of a larger whole. The connection must not be used by another thread
// meanwhile (the caller holds the lock that guards it).
class odj_sql_transaction_t {
public:
    explicit odj_sql_transaction_t(sqlite3 *db);
    odj_sql_transaction_t(const odj_sql_transaction_t &) = delete;
    odj_sql_transaction_t &operator=(const odj_sql_transaction_t &) = delete;
    ~odj_sql_transaction_t();
    // Whether it began (a failure to begin is printed).
    bool is_open() const { return open_; }
    // Makes the writes since the start part of the database (or of the enclosing transaction).
    // False, with everything rolled back when the transaction is dropped, when that fails.
    [[nodiscard]] bool commit();

private:
    void roll_back();
    sqlite3 *db_;
    bool outermost_;
    bool open_;
};

// Runs `work` (true when it succeeded) inside a transaction, committed only when it succeeded: its
// writes land whole or not at all.
template <typename Work>
bool odj_sql_in_transaction(sqlite3 *db, Work &&work) {
    odj_sql_transaction_t transaction(db);
    return transaction.is_open() && work() && transaction.commit();
}

// snprintf into `buf` that reports truncation: false (and buf emptied) when the text did not fit.
// For SQL text built from the code's own identifiers and numbers only.
bool odj_sql_format(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// The text of column `col` of the current row, "" for NULL.
std::string odj_sql_column_text(sqlite3_stmt *s, int col);

// Column `col` of the current row as an enum whose values run from 0 to `last`. Any other number
// (a damaged or foreign database) reads as `none`, so a record never holds a value its enum lacks.
template <typename E>
E odj_sql_column_enum(sqlite3_stmt *s, int col, E last, E none) {
    static_assert(std::is_enum_v<E>);
    const sqlite3_int64 v = sqlite3_column_int64(s, col);
    return v >= 0 && v <= static_cast<sqlite3_int64>(last) ? static_cast<E>(v) : none;
}
