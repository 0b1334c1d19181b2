// The library area's process state: one record, made at its first use and never destroyed (import
// workers and the recording thread may still hold the lock as the process ends). Beside each
// field: who writes it.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <mutex>

#include "library/odj_library_statement_cache.h"
#include "oxeldj/library/odj_library_generation.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/system/odj_error.h"

// One of the library's connections with the statements kept for it.
struct odj_library_connection_t {
    // Swapped, under the library lock, by the thread that opens, resets or closes the database
    // (start-up, the settings menu, an import); loaded by any thread.
    std::atomic<sqlite3 *> handle{nullptr};
    // Used and cleared under the library lock, by any thread.
    odj_library_statement_cache_t statements;

    // Puts `db` in the place of the connection and returns the one it replaces, its kept statements
    // finalized so that it can close.
    sqlite3 *replace(sqlite3 *db) {
        statements.clear();
        return handle.exchange(db);
    }
};

struct odj_library_state_t {
    // The library and staging connections.
    odj_library_connection_t db;
    odj_library_connection_t import_db;
    // Held by every library operation while it talks to a connection (see odj_library_lock).
    std::recursive_mutex lock;
    // What the last open or reset of the library found; written by the opening thread, read by any.
    std::atomic<odj_health_status_t> health{ODJ_HEALTH_STATUS_OKAY};
    // The cached configuration record; made, read and dropped under `lock`, by any thread.
    odj_library_config_t *config = nullptr;
    // The generation's own library code (odj_library_generation.h); registered at start-up on the
    // main thread, read by any.
    std::atomic<const odj_library_generation_t *> generation{nullptr};
};

odj_library_state_t &odj_library_state();
