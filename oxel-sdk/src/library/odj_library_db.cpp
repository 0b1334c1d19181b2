#include "oxeldj/library/odj_library_db.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/odj_library_sql.h"
#include "library/odj_library_state.h"
#include "oxeldj/library/odj_library_generation.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/library/odj_library_schema.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_db_install.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/system/odj_util.h"

odj_library_state_t &odj_library_state() {
    static odj_library_state_t *state = new odj_library_state_t();
    return *state;
}

sqlite3 *odj_library_db() { return odj_library_state().db.handle.load(); }
sqlite3 *odj_library_import_db() { return odj_library_state().import_db.handle.load(); }

std::unique_lock<std::recursive_mutex> odj_library_lock() {
    return std::unique_lock<std::recursive_mutex>(odj_library_state().lock);
}

namespace {

// Lookup indexes for the joins and per-song lookups (a song by its id, a song's data rows by song
// id, its cue points by performance id, the importer's title comparison, which ignores ASCII letter
// case like its LIKE does, and its look-up of an untitled song's file). Without the first, every
// join on a song id (a playlist's rows) builds a throwaway index of all songs, and every existence
// check reads the whole table. They change no result, only how fast rows are found; made on every
// open so databases from before them gain them too.
constexpr const char *lookup_indexes =
    "CREATE INDEX IF NOT EXISTS Song_Entity_id ON Song_Entity(entity_id);"
    "CREATE INDEX IF NOT EXISTS Audio_Data_Entity_song ON Audio_Data_Entity(song_entity_id);"
    "CREATE INDEX IF NOT EXISTS Catalog_Data_Entity_song ON Catalog_Data_Entity(song_entity_id);"
    "CREATE INDEX IF NOT EXISTS Performance_Data_Entity_song ON Performance_Data_Entity(song_entity_id);"
    "CREATE INDEX IF NOT EXISTS Catalog_Data_Entity_title ON Catalog_Data_Entity(title COLLATE NOCASE);"
    "CREATE INDEX IF NOT EXISTS Audio_Data_Entity_filepath ON Audio_Data_Entity(filepath);"
    // Last: a database of the earliest generation has no cue point table, and the run stops here.
    "CREATE INDEX IF NOT EXISTS Cuepoint_Entity_performance ON Cuepoint_Entity(performance_entity_id);";

void create_lookup_indexes(sqlite3 *db) {
    if (!db) return;
    sqlite3_exec(db, lookup_indexes, nullptr, nullptr, nullptr);
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// No library to open: no file, or an empty one (a database with nothing in it).
bool no_library_at(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode) && st.st_size == 0;
}

// Removes the database file and the journal beside it.
void remove_db_file(const std::string &path) {
    unlink(path.c_str());
    unlink((path + "-journal").c_str());
}

// A connection with the lookup indexes in place. A larger page cache keeps the browse table's
// pages in memory between the menus' queries; reading the file through a memory map spares the
// lookups that jump across a large library (a playlist's songs) a system call a page.
sqlite3 *prepare_connection(sqlite3 *db) {
    if (db) sqlite3_exec(db, "PRAGMA cache_size = -16384; PRAGMA mmap_size = 268435456;", nullptr, nullptr, nullptr);
    create_lookup_indexes(db);
    return db;
}

sqlite3 *open_connection(const std::string &path) { return prepare_connection(odj_sql_open(path.c_str())); }

void create_generation_indexes(sqlite3 *db) {
    const odj_library_generation_t *generation = odj_library_registered_generation();
    if (db && generation && generation->create_library_indexes) generation->create_library_indexes(db);
}

// The library's connection: the lookup indexes and the generation's own.
sqlite3 *prepare_library_connection(sqlite3 *db) {
    create_generation_indexes(prepare_connection(db));
    return db;
}

// False only when one of the entity tables is surely missing: a file of another program, or one
// whose creation was cut short. A query that cannot run says nothing about the file.
bool has_entity_tables(sqlite3 *db) {
    constexpr const char *sql = "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1";
    for (const odj_library_table_schema_t &table : odj_library_generation_entity_tables()) {
        odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper(sql, db));
        if (stmt && odj_sql_ok(odj_sql_bind_all(stmt.get(), table.name)) && sqlite3_step(stmt.get()) == SQLITE_DONE)
            return false;
    }
    return true;
}

// The column names of a table's schema text: its quoted words.
std::vector<std::string_view> schema_column_names(std::string_view columns) {
    std::vector<std::string_view> names;
    for (size_t open = columns.find('"'); open != std::string_view::npos; open = columns.find('"', open)) {
        const size_t close = columns.find('"', open + 1);
        if (close == std::string_view::npos) break;
        names.push_back(columns.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return names;
}

// Whether the database's table holds every column of `table`. A table it does not hold has none.
bool has_table_columns(sqlite3 *db, const odj_library_table_schema_t &table) {
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("SELECT name FROM pragma_table_info(?1)", db));
    if (!stmt || !odj_sql_ok(odj_sql_bind_all(stmt.get(), table.name))) return false;
    std::set<std::string, std::less<>> held;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) held.insert(odj_sql_column_text(stmt.get(), 0));
    const std::vector<std::string_view> needed = schema_column_names(table.columns);
    return std::all_of(needed.begin(), needed.end(), [&](std::string_view c) { return held.count(c) > 0; });
}

// Whether every library row names the playlist links table this generation keeps for it: the
// generations keep a library's playlists in differently named tables.
bool names_generation_playlist_links(sqlite3 *db) {
    odj_sql_stmt_ptr stmt(odj_sql_prep_row_stepper("SELECT entity_id, playlist_links FROM Library_Entity", db));
    if (!stmt) return false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        const std::string id = odj_sql_column_text(stmt.get(), 0);
        if (odj_sql_column_text(stmt.get(), 1) != odj_library_playlist_links_table(id.c_str())) return false;
    }
    return rc == SQLITE_DONE;
}

// A file to install in the library's place: a library database (the tables every generation's
// library holds), of this generation's layout (each of its tables with the columns it reads and
// writes, its libraries' playlists where it looks for them). A library of another generation would
// open, and then fail at its first cue point or playlist.
odj_error_type_t check_installable_library(sqlite3 *db) {
    const auto has_tables = [db](std::span<const odj_library_table_schema_t> tables) {
        return std::all_of(tables.begin(), tables.end(), [db](const auto &t) { return has_table_columns(db, t); });
    };
    if (!has_tables(std::span(odj_library_entity_tables).first(ODJ_LIBRARY_EARLIEST_ENTITY_TABLE_COUNT)))
        return ODJ_ERROR_CORRUPT;
    const bool same_layout = has_tables(odj_library_generation_layout_tables()) && names_generation_playlist_links(db);
    return same_layout ? ODJ_ERROR_OKAY : ODJ_ERROR_LIBRARY_DB_ERROR;
}

// Removes every waveform of the folder; its work folder is made again for the waveform makers.
void empty_waveform_dir(const char *dir) {
    odj_fs_remove_dir_contents(odj_path(dir).c_str());
    odj_fs_mkdir_p(odj_path(odj_stores_work_dir(dir)).c_str());
}

odj_health_status_t close_connection(odj_library_connection_t &connection) {
    auto lock = odj_library_lock();
    sqlite3 *db = connection.replace(nullptr);
    if (!db) return ODJ_HEALTH_STATUS_OKAY;
    return odj_sql_ok(odj_sql_close(db)) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

// The staging database is checked as the library is: one that is not a healthy staging database is
// kept aside and made anew, never used as it stands.
odj_health_status_t open_import_connection(bool fresh) {
    auto lock = odj_library_lock();
    const std::string path = odj_path(odj_stores().import_db);
    if (fresh) remove_db_file(path);
    sqlite3 *db = nullptr;
    const odj_health_status_t found = odj_sql_open_checked(path.c_str(), &db, has_entity_tables);
    prepare_connection(db);
    // A failed close has printed its line; the old connection is out of use all the same.
    if (sqlite3 *old = odj_library_state().import_db.replace(db)) (void)odj_sql_close(old);
    if (!db) {
        std::puts("failed to open oxel import db");
        return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    }
    if (found == ODJ_HEALTH_STATUS_MISSING || found == ODJ_HEALTH_STATUS_CORRUPT) odj_library_create_db_tables(db);
    // The staging database is scratch, made anew by every scan: its writes never wait for the disk
    // (the import stores a song into it every frame). A file a power cut left damaged is kept aside
    // and made anew at its next open, as above.
    (void)odj_sql_exec("PRAGMA synchronous = OFF", db);
    return ODJ_HEALTH_STATUS_OKAY;
}

// The generation's count of tables, of `all`.
std::span<const odj_library_table_schema_t> generation_table_count(std::span<const odj_library_table_schema_t> all) {
    return all.first(std::min(all.size(), odj_generation_profile().library.entity_table_count));
}

// Each layout's tables, in the order of odj_generation_layout_t.
constexpr const std::array<odj_library_table_schema_t, 12> *layout_tables[] = {&odj_library_entity_tables,
                                                                               &odj_library_earlier_entity_tables};
static_assert(ODJ_GENERATION_LAYOUT_CURRENT == 0 && ODJ_GENERATION_LAYOUT_EARLIER == 1);

}  // namespace

std::span<const odj_library_table_schema_t> odj_library_generation_entity_tables() {
    return generation_table_count(odj_library_entity_tables);
}

std::span<const odj_library_table_schema_t> odj_library_generation_layout_tables() {
    return generation_table_count(*layout_tables[odj_generation_profile().library.cuepoint_layout]);
}

void odj_library_create_db_tables(sqlite3 *db) {
    auto lock = odj_library_lock();
    if (const odj_library_generation_t *generation = odj_library_registered_generation();
        generation && generation->create_db_tables) {
        generation->create_db_tables(db);
    } else {
        for (const odj_library_table_schema_t &table : odj_library_generation_entity_tables()) {
            // A failure is printed, and only printed.
            (void)odj_sql_exec(odj_library_create_table_sql(table).c_str(), db);
        }
    }
    create_lookup_indexes(db);
}

void odj_library_register_generation(const odj_library_generation_t *generation) {
    odj_library_state().generation.store(generation);
}

const odj_library_generation_t *odj_library_registered_generation() { return odj_library_state().generation.load(); }

odj_health_status_t odj_library_open_db() {
    auto lock = odj_library_lock();
    const std::string path = odj_path(odj_stores().library_db);
    if (!odj_generation_profile().library.open_makes_missing && no_library_at(path)) {
        // Nothing is made: whoever opens decides whether a library comes into being (a reset makes
        // one). A connection still open names a file that is gone; nothing may write there.
        (void)close_connection(odj_library_state().db);  // printed on failure
        std::printf("Library not found: %s\n", path.c_str());
        odj_library_state().health = ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB;
        return ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB;
    }
    sqlite3 *db = nullptr;
    const odj_health_status_t found = odj_sql_open_checked(path.c_str(), &db, has_entity_tables);
    if (found == ODJ_HEALTH_STATUS_MISSING || found == ODJ_HEALTH_STATUS_CORRUPT) {
        // An empty file is made anew like a missing one; a damaged one has been kept aside.
        (void)odj_sql_close(db);  // printed on failure; the file is made anew below
        std::printf(found == ODJ_HEALTH_STATUS_MISSING ? "Library not found: %s\nCreating new.\n"
                                                       : "Library damaged: %s\nCreating new.\n",
                    path.c_str());
        const odj_stores_t &stores = odj_stores();
        odj_fs_mkdir_p(odj_path(stores.library_dir).c_str());
        for (const char *dir : {stores.playback_waveform_dir, stores.thumb_waveform_dir})
            odj_fs_mkdir_p(odj_path(odj_stores_work_dir(dir)).c_str());
        odj_library_reset_db();
    } else if (sqlite3 *old = odj_library_state().db.replace(prepare_library_connection(db))) {
        (void)odj_sql_close(old);  // printed on failure; the new connection serves from here
    }
    const bool opened = odj_library_db() != nullptr;
    if (!opened) std::puts("failed to open oxel db");
    const bool healthy = opened && found != ODJ_HEALTH_STATUS_CORRUPT;
    odj_library_state().health = healthy ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    return odj_library_state().health.load();
}

void odj_library_reset_db() {
    auto lock = odj_library_lock();
    const std::string path = odj_path(odj_stores().library_db);
    // The old connection would keep the deleted file alive; nothing may use it past this point.
    if (sqlite3 *old = odj_library_state().db.replace(nullptr)) (void)odj_sql_close(old);  // printed on failure
    remove_db_file(path);
    odj_library_drop_config();
    // The folder too, when it is missing: a reset is how a library that was never made comes to be.
    odj_fs_mkdir_p(odj_path(odj_stores().library_dir).c_str());
    sqlite3 *db = open_connection(path);
    odj_library_state().db.handle.store(db);
    odj_library_state().health = db ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    if (!db) {
        std::puts("failed to open oxel db");
        return;
    }
    odj_library_create_db_tables(db);
    create_generation_indexes(db);
    odj_library_get_config();
    (void)odj_library_new();
    odj_library_create_default_data_sources();
    char library_id[ODJ_LIBRARY_ID_SIZE];
    odj_library_config_put_current_library_id(library_id);
    odj_library_set_int_setting(library_id, ODJ_LIBRARY_SETTING_SCREENSHOT_COUNTER, 0);
    if (odj_generation_profile().library.reset_empties_waveforms) {
        empty_waveform_dir(odj_stores().thumb_waveform_dir);
        empty_waveform_dir(odj_stores().playback_waveform_dir);
    }
    (void)odj_library_db_flush();
}

odj_error_type_t odj_library_install_db(const char *path) {
    auto lock = odj_library_lock();
    bool closed = false;
    const odj_error_type_t installed =
        odj_db_install_file(path, odj_path(odj_stores().library_db).c_str(), check_installable_library, [&] {
            // The connection would keep the old file alive, and the cached configuration is its.
            (void)close_connection(odj_library_state().db);  // printed on failure
            odj_library_drop_config();
            closed = true;
        });
    if (closed) (void)odj_library_open_db();  // what it found is kept for the health call
    return installed;
}

odj_health_status_t odj_library_close_db() { return close_connection(odj_library_state().db); }

odj_library_transaction_t::odj_library_transaction_t(sqlite3 *db)
    : lock_(odj_library_lock()), db_(db), transaction_(db) {}

bool odj_library_transaction_t::commit() {
    if (!transaction_.commit()) return false;
    // The writes inside skipped their flushes: one for the whole, once it is the database's (an
    // enclosing transaction makes its own).
    if (sqlite3_get_autocommit(db_)) odj_library_sql::flush_outside_lock(db_, lock_);
    return true;
}

odj_health_status_t odj_library_db_flush() {
    auto lock = odj_library_lock();
    if (sqlite3 *db = odj_library_db()) sqlite3_db_cacheflush(db);
    return ODJ_HEALTH_STATUS_OKAY;
}

odj_health_status_t odj_import_db_flush() {
    auto lock = odj_library_lock();
    if (sqlite3 *db = odj_library_import_db()) sqlite3_db_cacheflush(db);
    return ODJ_HEALTH_STATUS_OKAY;
}

odj_health_status_t odj_library_health() {
    return file_exists(odj_path(odj_stores().library_db)) ? odj_library_state().health.load()
                                                          : ODJ_HEALTH_STATUS_MISSING_LIBRARY_DB;
}

odj_health_status_t odj_library_new_import_db() { return open_import_connection(true); }
odj_health_status_t odj_library_open_import_db() { return open_import_connection(false); }
odj_health_status_t odj_library_close_import_db() { return close_connection(odj_library_state().import_db); }

odj_library_import_type_t odj_library_get_import_type_for_path(const char *path) {
    if (odj_fs_path_is_audio_filename(path)) return ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE;
    if (odj_fs_path_is_external_database_filename(path)) return ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE;
    if (odj_fs_path_is_external_database_dir(path)) return ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR;
    if (odj_fs_path_is_audio_dir(path)) return ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR;
    return ODJ_LIBRARY_IMPORT_TYPE_UNKNOWN;
}

char *odj_library_get_uuid() {
    char *id = static_cast<char *>(std::malloc(ODJ_LIBRARY_ID_SIZE));
    if (id) odj_library_put_uuid(id);
    return id;
}

void odj_library_put_uuid(char *dest) { odj_put_uuid_no_dash(dest); }

void odj_library_reset_for_test() {
    odj_library_state_t &state = odj_library_state();
    (void)close_connection(state.db);
    (void)close_connection(state.import_db);
    state.health = ODJ_HEALTH_STATUS_OKAY;
    odj_library_drop_config();
    state.generation.store(nullptr);
}
