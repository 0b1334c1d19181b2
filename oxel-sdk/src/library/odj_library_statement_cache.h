// The record fetches the library runs again and again on one of its connections (a song row, then
// its data rows by their ids, for every song a list shows), each prepared once and kept for the
// life of the connection: preparing one of them costs about as much as the lookup it makes.
// Everything here runs under the library lock (odj_library_lock), so no statement is ever used by
// two threads at once.
#pragma once

#include <sqlite3.h>

#include <array>

#include "oxeldj/system/odj_sql.h"

// The statements kept for one connection. A kept statement stops its connection from closing, so
// whoever closes or replaces the connection clears them first.
class odj_library_statement_cache_t {
public:
    // The kept statement of `sql` on `db`, marked in use: prepared at its first use, reset with its
    // values cleared at every give_back. nullptr when it is in use already (a fetch inside another
    // fetch's row), when no more fit, or when it cannot be prepared: the caller prepares its own.
    sqlite3_stmt *take(sqlite3 *db, const char *sql);
    // Ends a use begun by take. A statement cleared while in use is finalized here.
    void give_back(sqlite3_stmt *stmt);
    // Finalizes every statement that is not in use and forgets all of them.
    void clear();

private:
    struct kept_statement {
        sqlite3_stmt *stmt = nullptr;
        bool in_use = false;
    };
    // The handful of record fetches, with room to spare.
    static constexpr size_t kCapacity = 8;
    sqlite3 *db_ = nullptr;
    std::array<kept_statement, kCapacity> kept_{};
};

// The statement of one fetch: the connection's kept one when the connection is one of the
// library's, else one of its own, finalized at the end. The caller holds the library lock for the
// whole life of this object.
class odj_library_fetch_statement_t {
public:
    odj_library_fetch_statement_t(sqlite3 *db, const char *sql);
    odj_library_fetch_statement_t(const odj_library_fetch_statement_t &) = delete;
    odj_library_fetch_statement_t &operator=(const odj_library_fetch_statement_t &) = delete;
    ~odj_library_fetch_statement_t();
    // nullptr when the statement cannot be prepared.
    sqlite3_stmt *get() const { return kept_ ? kept_ : own_.get(); }

private:
    odj_library_statement_cache_t *cache_ = nullptr;
    sqlite3_stmt *kept_ = nullptr;
    odj_sql_stmt_ptr own_;
};
