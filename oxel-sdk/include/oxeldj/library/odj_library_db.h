// The library database and the import staging database: the two process-wide connections, the
// folder layout beside them, the tables of a new database and the library's entity ids.
#pragma once

#include <sqlite3.h>

#include <mutex>

#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_stores.h"

// The library connection (NULL before odj_library_open_db and after odj_library_close_db) and the
// staging connection (NULL unless opened). Both are opened in serialized mode, so the UI thread,
// import workers and the recording thread may use them at once.
sqlite3 *odj_library_db();
sqlite3 *odj_library_import_db();

// The current generation's names (tests and tools use them); the library itself asks odj_stores().
inline constexpr const char *ODJ_LIBRARY_DIR = ODJ_STORES_CURRENT.library_dir;
inline constexpr const char *ODJ_LIBRARY_DB_PATH = ODJ_STORES_CURRENT.library_db;
inline constexpr const char *ODJ_LIBRARY_IMPORT_DB_PATH = ODJ_STORES_CURRENT.import_db;
inline constexpr const char *ODJ_LIBRARY_PLAYBACK_WAVEFORM_DIR = ODJ_STORES_CURRENT.playback_waveform_dir;
inline constexpr const char *ODJ_LIBRARY_PLAYBACK_WAVEFORM_TMP_DIR = "/media/internal/library/v1/playback_waveform/tmp";
inline constexpr const char *ODJ_LIBRARY_THUMB_WAVEFORM_DIR = ODJ_STORES_CURRENT.thumb_waveform_dir;
inline constexpr const char *ODJ_LIBRARY_THUMB_WAVEFORM_TMP_DIR = "/media/internal/library/v1/thumb_waveform/tmp";
static_assert(odj_stores_is_work_dir(ODJ_LIBRARY_PLAYBACK_WAVEFORM_TMP_DIR, ODJ_LIBRARY_PLAYBACK_WAVEFORM_DIR));
static_assert(odj_stores_is_work_dir(ODJ_LIBRARY_THUMB_WAVEFORM_TMP_DIR, ODJ_LIBRARY_THUMB_WAVEFORM_DIR));

// Every library operation holds this lock while it talks to a connection, so that a multi-statement
// transaction (playlist storing) never takes in another thread's statements, and a reset never
// swaps the connection under a running statement. Recursive: operations call one another. The sync
// of the file systems after a store is made with it released, so no thread waits on another's
// sync. Code outside the library that runs its own statements on odj_library_db() takes it the same
// way.
std::unique_lock<std::recursive_mutex> odj_library_lock();

// Several library writes that land whole or not at all (a song with its links and cue points):
// the library lock is held throughout, so no other thread's statement joins it, and the writes are
// rolled back unless committed. The stores inside leave their flush to the commit, which flushes
// and syncs once. One begun inside another becomes part of it.
class odj_library_transaction_t {
public:
    explicit odj_library_transaction_t(sqlite3 *db);
    // Whether it began.
    bool is_open() const { return transaction_.is_open(); }
    [[nodiscard]] bool commit();
    // The commit without the flush and sync after it (SQLite's own commit still reaches the disk).
    [[nodiscard]] bool commit_unflushed() { return transaction_.commit(); }

private:
    std::unique_lock<std::recursive_mutex> lock_;
    sqlite3 *db_;
    odj_sql_transaction_t transaction_;
};

typedef enum {
    ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN = 0,
    ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE = 1,
    ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR = 2,
    ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE = 3,
    ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR = 4,
} odj_library_import_type_t;

// odj_health_status_t results: 1 okay, 23 database error, 24 missing database.
// Opens the library, checked: a missing or empty file gives a new library (folders, tables, the
// first library); a file that is not a healthy library database is kept aside as
// "oxel.db.damaged-<n>" for rescue, a new library is made, and the result (and the health call
// until the next open or reset) is LIBRARY_DB_ERROR, as when the file cannot be opened. The earlier
// generation makes nothing for a missing or empty file: MISSING_LIBRARY_DB, without a connection
// (the caller makes the library with a reset when it wants one).
[[nodiscard]] odj_health_status_t odj_library_open_db();
// A new library in place of the old: the file made anew (its folder too, when missing) with the
// tables, the configuration, a first library and the data sources; the waveform folders emptied
// (not in the earlier generation, whose waveforms stay).
void odj_library_reset_db();
// Installs the library database file at `path` (rooted) in the place of the library's own: a copy
// is checked first (SQLite's, intact, a library of this generation's layout: the entity tables with
// the columns this generation reads and writes, each library's playlists where it keeps them); only
// then is the connection closed, the old file and its journals replaced by the copy, and the library
// opened again on it. ODJ_ERROR_OKAY; ODJ_ERROR_CORRUPT when the file is not a library database;
// ODJ_ERROR_LIBRARY_DB_ERROR when it is a library of another layout (another generation's); and the
// other codes of odj_db_install_file: in all of them but ODJ_ERROR_FAILED_COPY the library was never
// closed.
[[nodiscard]] odj_error_type_t odj_library_install_db(const char *path);
[[nodiscard]] odj_health_status_t odj_library_close_db();
// The entity tables of a new library or staging database: the registered generation's
// (odj_library_generation.h), or this generation's; then the lookup indexes.
void odj_library_create_db_tables(sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_db_flush();
[[nodiscard]] odj_health_status_t odj_import_db_flush();
// MISSING_LIBRARY_DB without a file; else what the last open or reset found (OKAY or
// LIBRARY_DB_ERROR).
[[nodiscard]] odj_health_status_t odj_library_health();
[[nodiscard]] odj_health_status_t odj_library_new_import_db();
[[nodiscard]] odj_health_status_t odj_library_open_import_db();
[[nodiscard]] odj_health_status_t odj_library_close_import_db();
odj_library_import_type_t odj_library_get_import_type_for_path(const char *path);

// A new entity id: 32 lower-case hexadecimal characters. The first is newly allocated (free it);
// the second writes the id and its terminator into `dest` (at least 33 bytes).
char *odj_library_get_uuid();
void odj_library_put_uuid(char *dest);

// ---- Tests ----------------------------------------------------------------------------------------
// Closes both connections and forgets what the last open found and the cached configuration, as at
// start-up. Only between tests, when no thread uses the library.
void odj_library_reset_for_test();
