/*
 * Wraps SQLite for the rest of the program: it opens and checks database files, runs nested
 * transactions, prepares statements, binds typed values and reads text columns. The connection is
 * passed into the calls that need it, and none is stored at file level. Exec, flush and bind calls
 * turn SQLite's codes into odj_sql_result_t, while the prepare helpers signal failure with a null
 * statement. A transaction object looks at the connection to decide between a real transaction and
 * a savepoint, so code that opens its own can also run inside a caller's.
 */
#include "oxeldj/system/odj_sql.h"

#include "odj_text_decode.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"

#include <libgen.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Serialised mode: the library's one connection is shared by the UI, importer and recorder. An
// untrusted database gets defensive mode and an untrusted schema before anything reads it.
sqlite3 *open_db(const char *path, int flags, bool untrusted) {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(path, &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc == SQLITE_OK && untrusted) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    if (rc == SQLITE_OK && untrusted) rc = sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "Cannot open data_model database: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
        // SQLite can hand back a handle even when opening fails, so it is closed here after its
        // message has been read. Closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

sqlite3 *odj_sql_open(const char *path) {
    sqlite3 *db = open_db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false);
    if (db) sqlite3_busy_timeout(db, 2000);
    return db;
}

// A missing file is an error here, and no busy timeout is set, so a locked file fails at once
// unless the caller sets one.
sqlite3 *odj_sql_open_readonly(const char *path) { return open_db(path, SQLITE_OPEN_READONLY, true); }

namespace {

bool is_damage(int rc) { return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT; }

// `unknown` means the check could not finish, for example on a locked file. Only `damaged` makes
// the caller set a file aside, so a passing fault never moves a good database.
enum class db_check { healthy, damaged, unknown };

// SQLite's quick check of every page, then the caller's own test of what the database holds.
db_check check_db(sqlite3 *db, bool (*healthy)(sqlite3 *)) {
    sqlite3_stmt *raw = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr);
    odj_sql_stmt_ptr stmt(raw);
    if (rc != SQLITE_OK) return is_damage(rc) ? db_check::damaged : db_check::unknown;
    bool ok = false;
    int rows = 0;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // A sound database gives exactly one row, "ok". A second row turns `ok` false again, and
        // no row leaves it false.
        ok = ++rows == 1 && odj_sql_column_text(stmt.get(), 0) == "ok";
    }
    if (rc != SQLITE_DONE) return is_damage(rc) ? db_check::damaged : db_check::unknown;
    if (!ok) return db_check::damaged;
    // The caller's test runs only after the pages have passed; a null one counts as passed.
    return !healthy || healthy(db) ? db_check::healthy : db_check::damaged;
}

bool path_exists(const std::string &path) {
    struct stat st;
    // lstat sees a dangling link as present, and an error other than ENOENT also counts as
    // present. In doubt keep_aside therefore tries the next number and does not rename over
    // something.
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Renames the file (or whatever lies there) to the first free "<path>.damaged-<n>", and a journal
// beside it likewise, so that SQLite still finds the journal that belongs to it.
bool keep_aside(const std::string &path) {
    for (int n = 1; n < 10000; ++n) {
        const std::string aside = path + ".damaged-" + std::to_string(n);
        // With x.db.damaged-1 taken, x.db becomes x.db.damaged-2. The journal's name must be free
        // too, because rename replaces an existing file without a word.
        if (path_exists(aside) || path_exists(aside + "-journal")) continue;
        if (rename(path.c_str(), aside.c_str()) != 0) return false;
        const std::string journal = path + "-journal";
        if (path_exists(journal)) rename(journal.c_str(), (aside + "-journal").c_str());
        std::fprintf(stderr, "Damaged database kept as %s\n", aside.c_str());
        return true;
    }
    return false;
}

}  // namespace

// The status tells what was found at the path. MISSING and CORRUPT still come with an open
// connection in `*db`; SYS_ERROR comes with null. OKAY also covers a check that ended as unknown.
odj_health_status_t odj_sql_open_checked(const char *path, sqlite3 **db, bool (*healthy)(sqlite3 *)) {
    *db = nullptr;
    const std::string file(path);
    char folder[4096];
    // dirname may write into its argument, so it gets a copy: "/a/b/x.db" leaves "/a/b" to be
    // made.
    std::snprintf(folder, sizeof folder, "%s", path);
    odj_fs_mkdir_p(dirname(folder));  // SQLite creates the file but never its folder
    struct stat st;
    odj_health_status_t found = ODJ_HEALTH_STATUS_OKAY;
    if (stat(path, &st) != 0) {
        // Any other stat error leaves the status at OKAY and lets the open below decide.
        if (errno == ENOENT) found = ODJ_HEALTH_STATUS_MISSING;
    } else if (!S_ISREG(st.st_mode)) {
        if (!keep_aside(file)) return ODJ_HEALTH_STATUS_SYS_ERROR;
        found = ODJ_HEALTH_STATUS_CORRUPT;
    } else if (st.st_size == 0) {
        found = ODJ_HEALTH_STATUS_MISSING;  // nothing in it to keep
    }
    *db = odj_sql_open(path);
    if (!*db) return ODJ_HEALTH_STATUS_SYS_ERROR;
    // Only a file that already had content is checked. A new one returns here with its status,
    // before `healthy` could take its empty schema for damage.
    if (found != ODJ_HEALTH_STATUS_OKAY || check_db(*db, healthy) != db_check::damaged) return found;
    (void)odj_sql_close(*db);  // a failure has printed its line; the file is set aside all the same
    *db = nullptr;
    if (!keep_aside(file)) return ODJ_HEALTH_STATUS_SYS_ERROR;
    *db = odj_sql_open(path);
    return *db ? ODJ_HEALTH_STATUS_CORRUPT : ODJ_HEALTH_STATUS_SYS_ERROR;
}

odj_sql_result_t odj_sql_close(sqlite3 *db) {
    // sqlite3_close refuses while a statement is not finalized and leaves the connection open, so
    // its message can still be read.
    if (sqlite3_close(db) != SQLITE_OK) {
        std::fprintf(stderr, "Cannot close data_model database: %s\n", sqlite3_errmsg(db));
        return ODJ_SQL_ERROR;
    }
    return ODJ_SQL_OKAY;
}

odj_sql_result_t odj_sql_db_flush(sqlite3 *db) {
    if (!db) return ODJ_SQL_MISUSE;
    // A generation without a flush leaves the cache to SQLite's own commits.
    if (!odj_generation_profile().system.sql_flushes) return ODJ_SQL_OKAY;
    // Writes changed pages out even inside a transaction, without committing it. The sync follows
    // whatever this returns, and only this code reaches the caller.
    const int rc = sqlite3_db_cacheflush(db);
    odj_sys_sync();
    return odj_sql_result(rc);
}

namespace {
void print_sql_error(int rc, const char *message, const char *sql) {
    // A generation that stays quiet leaves the failure to the code its caller gets.
    if (!odj_generation_profile().system.sql_prints_failures) return;
    std::printf("SQL ERROR ===> rc: %d, SQL error: %s\n", rc, message ? message : sqlite3_errstr(rc));
    std::printf("sql: %s\n", sql ? sql : "");
}
}  // namespace

// Call this before anything else uses `db`: sqlite3_errmsg describes the connection's latest call,
// not `rc`.
void odj_sql_report_error(int rc, sqlite3 *db, const char *sql) {
    print_sql_error(rc, db ? sqlite3_errmsg(db) : nullptr, sql);
}

odj_sql_result_t odj_sql_exec(const char *sql, sqlite3 *db) {
    if (!db || !sql) {
        odj_sql_report_error(SQLITE_MISUSE, nullptr, sql);
        return ODJ_SQL_MISUSE;
    }
    char *err = nullptr;
    // `sql` may hold several statements; the first failure stops the rest. The message is
    // allocated by SQLite and must go back through sqlite3_free, which accepts the null left by a
    // success.
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) print_sql_error(rc, err, sql);
    sqlite3_free(err);
    return odj_sql_result(rc);
}

namespace {
// One name serves every level: RELEASE and ROLLBACK TO take the innermost savepoint of the name.
constexpr const char *kSavepoint = "odj_nested";
}  // namespace

// Autocommit is off inside a transaction, which is how a nested object knows to use a savepoint.
// BEGIN IMMEDIATE takes the write lock at the start, so a read followed by a write cannot lose the
// lock to another program in between. Autocommit belongs to the connection, so threads sharing one
// must take turns, or one would nest in the other's transaction.
odj_sql_transaction_t::odj_sql_transaction_t(sqlite3 *db)
    : db_(db), outermost_(db && sqlite3_get_autocommit(db) != 0), open_(false) {
    if (!db_) return;
    const std::string begin = outermost_ ? std::string("BEGIN IMMEDIATE") : std::string("SAVEPOINT ") + kSavepoint;
    open_ = odj_sql_ok(odj_sql_exec(begin.c_str(), db_));
}

// Leaving the scope without a successful commit undoes this level's changes, so early returns need
// no cleanup.
odj_sql_transaction_t::~odj_sql_transaction_t() {
    if (open_) roll_back();
}

bool odj_sql_transaction_t::commit() {
    if (!open_) return false;
    // Releasing a savepoint makes nothing durable; its changes still depend on the outermost
    // COMMIT.
    const std::string end = outermost_ ? std::string("COMMIT") : std::string("RELEASE ") + kSavepoint;
    if (odj_sql_ok(odj_sql_exec(end.c_str(), db_))) {
        open_ = false;
        return true;
    }
    // A COMMIT that fails as busy leaves the transaction open. Without this the connection would
    // stay inside it and keep its lock.
    roll_back();
    return false;
}

void odj_sql_transaction_t::roll_back() {
    open_ = false;
    // A full disk or an I/O error may have rolled the whole transaction back already.
    if (sqlite3_get_autocommit(db_)) return;
    if (outermost_) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    // ROLLBACK TO undoes the changes but leaves the savepoint in place. Without the RELEASE, the
    // enclosing level's own RELEASE would match this one, as they share a name.
    const std::string undo = std::string("ROLLBACK TO ") + kSavepoint + "; RELEASE " + kSavepoint;
    sqlite3_exec(db_, undo.c_str(), nullptr, nullptr, nullptr);
}

bool odj_sql_format(char *buf, size_t size, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    // vsnprintf returns the full length without the terminator, so 8 characters do not fit a size
    // of 8. The buffer is emptied so that a cut statement cannot be run by mistake.
    if (n < 0 || size_t(n) >= size) {
        if (size) buf[0] = '\0';
        return false;
    }
    return true;
}

// Zero stands for an empty table and for any failure alike. A distinct count leaves out rows whose
// column is NULL.
int odj_sql_rows_in_table(const char *table, const char *distinct_column, sqlite3 *db) {
    char sql[4096];  // per call: callers on several threads never share it
    bool ok = distinct_column
                  ? odj_sql_format(sql, sizeof sql, "select count(distinct %s) from %s", distinct_column, table)
                  : odj_sql_format(sql, sizeof sql, "select count(*) from %s", table);
    if (!ok) return 0;
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql, db));
    if (!stmt) return 0;
    int count = 0;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) count = sqlite3_column_int(stmt.get(), 0);
    return count;
}

// Prints nothing on failure, unlike odj_sql_prepare_checked. The caller owns the statement and
// must finalize it.
sqlite3_stmt *odj_sql_prep_row_stepper(const char *sql, sqlite3 *db) {
    sqlite3_stmt *stmt = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

sqlite3_stmt *odj_sql_prepare_checked(const char *sql, sqlite3 *db) {
    sqlite3_stmt *stmt = nullptr;
    if (!db) return nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        odj_sql_report_error(rc, db, sql);
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

char *odj_sql_stresc(const char *in, char *out) {
    if (!in || !*in) return out;
    char *o = out;
    for (const char *p = in; *p; ++p) {
        *o++ = *p;
        if (*p == '\'' || *p == '"') *o++ = *p;
    }
    *o = '\0';
    return out;
}

char *odj_sql_urldecode(const char *in, char *out) {
    // `out` is as long as `in` at least: decoding never lengthens a text.
    odj_text_urldecode(out, std::strlen(in) + 1, in);
    return out;
}

// Parameter positions count from 1, whereas result columns count from 0.
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, int v) { return odj_sql_result(sqlite3_bind_int(s, i, v)); }
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, long v) {
    return odj_sql_result(sqlite3_bind_int64(s, i, v));
}
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, long long v) {
    return odj_sql_result(sqlite3_bind_int64(s, i, v));
}
// Bound as 64 bits, because 4294967295 would become -1 as an int.
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, unsigned v) {
    return odj_sql_result(sqlite3_bind_int64(s, i, v));
}
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, unsigned long v) {
    return odj_sql_result(sqlite3_bind_int64(s, i, (sqlite3_int64)v));
}
// SQLite integers are signed: values above 9223372036854775807 are stored as negative ones, and
// casting back after a read restores them.
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, unsigned long long v) {
    return odj_sql_result(sqlite3_bind_int64(s, i, (sqlite3_int64)v));
}
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, bool v) {
    return odj_sql_result(sqlite3_bind_int(s, i, v ? 1 : 0));
}
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, double v) {
    return odj_sql_result(sqlite3_bind_double(s, i, v));
}
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, float v) {
    return odj_sql_result(sqlite3_bind_double(s, i, v));
}
// A null pointer stores SQL NULL, an empty string stores empty text. SQLITE_TRANSIENT makes SQLite
// copy the bytes now, so the caller's buffer may go before the statement runs.
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, const char *v) {
    return odj_sql_result(v ? sqlite3_bind_text(s, i, v, -1, SQLITE_TRANSIENT) : sqlite3_bind_null(s, i));
}
// The explicit length means no terminator is needed. A default-made view has null data and so
// binds NULL.
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, std::string_view v) {
    return odj_sql_result(sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
}
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, const std::string &v) {
    return odj_sql_result(sqlite3_bind_text(s, i, v.data(), int(v.size()), SQLITE_TRANSIENT));
}
odj_sql_result_t odj_sql_bind_value(sqlite3_stmt *s, int i, odj_sql_null_t) {
    return odj_sql_result(sqlite3_bind_null(s, i));
}
odj_sql_result_t odj_sql_bind_blob(sqlite3_stmt *s, int i, const void *data, int size) {
    return odj_sql_result(sqlite3_bind_blob(s, i, data, size, SQLITE_TRANSIENT));
}

std::string odj_sql_column_text(sqlite3_stmt *s, int col) {
    const unsigned char *t = sqlite3_column_text(s, col);
    // The text is fetched first because that call may convert the value, and the byte count must
    // match the converted form. The result is a copy, as SQLite's pointer dies with the next step.
    // NULL and empty text both give "".
    return t ? std::string(reinterpret_cast<const char *>(t), size_t(sqlite3_column_bytes(s, col))) : std::string();
}
