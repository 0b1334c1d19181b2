#include "library/odj_library_statement_cache.h"

#include <cstring>

#include "library/odj_library_state.h"

sqlite3_stmt *odj_library_statement_cache_t::take(sqlite3 *db, const char *sql) {
    if (!db || !sql) return nullptr;
    if (db != db_) {
        // Statements of another connection must never run on this one.
        clear();
        db_ = db;
    }
    kept_statement *free_slot = nullptr;
    for (kept_statement &k : kept_) {
        if (!k.stmt) {
            if (!free_slot) free_slot = &k;
        } else if (std::strcmp(sqlite3_sql(k.stmt), sql) == 0) {
            if (k.in_use) return nullptr;
            k.in_use = true;
            return k.stmt;
        }
    }
    if (!free_slot) return nullptr;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK || !stmt) {
        sqlite3_finalize(stmt);
        return nullptr;
    }
    *free_slot = {stmt, true};
    return stmt;
}

void odj_library_statement_cache_t::give_back(sqlite3_stmt *stmt) {
    if (!stmt) return;
    for (kept_statement &k : kept_) {
        if (k.stmt == stmt) {
            // Reset, so that it holds no read of the database between uses, nor a value it was given.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            k.in_use = false;
            return;
        }
    }
    sqlite3_finalize(stmt);  // cleared while in use: no longer kept
}

void odj_library_statement_cache_t::clear() {
    for (kept_statement &k : kept_) {
        if (!k.in_use) sqlite3_finalize(k.stmt);  // one in use is finalized when given back
        k = {};
    }
    db_ = nullptr;
}

namespace {

// The statements kept for `db` when it is one of the library's connections.
odj_library_statement_cache_t *statements_of(sqlite3 *db) {
    odj_library_state_t &state = odj_library_state();
    if (!db) return nullptr;
    if (db == state.db.handle.load()) return &state.db.statements;
    if (db == state.import_db.handle.load()) return &state.import_db.statements;
    return nullptr;
}

}  // namespace

odj_library_fetch_statement_t::odj_library_fetch_statement_t(sqlite3 *db, const char *sql) : cache_(statements_of(db)) {
    if (cache_) kept_ = cache_->take(db, sql);
    if (!kept_) own_.reset(odj_sql_prep_row_stepper(sql, db));
}

odj_library_fetch_statement_t::~odj_library_fetch_statement_t() {
    if (kept_) cache_->give_back(kept_);
}
