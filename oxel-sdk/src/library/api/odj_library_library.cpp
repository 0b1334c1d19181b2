/*
 * Keeps the configuration record, the library rows with their link tables, and the per-library
 * settings in the SQLite database, and can generate a bulk test library. The configuration is read
 * once, cached in the shared library state and written back when the current library changes; the
 * current library is found by fetching the cached id. Making a library inserts its row, creates
 * its link tables, and then makes it current and gives it its first settings. Library ids are
 * checked before they go into a table name, because SQLite cannot bind one as a parameter.
 * Functions here call one another with the library lock held, so it must be a lock that its own
 * thread can take again.
 */
#include "oxeldj/library/odj_library_library.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "library/odj_library_sql.h"
#include "library/odj_library_state.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/library/odj_library_song_data.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"

using namespace odj_library_sql;

namespace {

// The one playlist-links table every library of the current generation names.
constexpr const char *shared_playlist_links = "Playlist_Links";

sqlite3 *library_db() { return odj_library_db(); }

// "Song_Links_<id>" for a library id; false when the id is not an entity id (it becomes part of the
// statement's text).
bool song_links_table(const char *library_id, char (&table)[64]) {
    // A 32-character id gives a name of 11 + 32 = 43 characters, well within the 64 bytes. The
    // check comes first, so an unsuitable id is never formatted.
    return odj_library_is_entity_id(library_id) && odj_sql_format(table, sizeof table, "Song_Links_%s", library_id);
}

// Reads a "select *" row of Library_Entity by position, in the order odj_library_new inserts it.
// The playlist lists are not filled here; odj_library_populate_playlists_for_library does that,
// and it relies on a new record starting with null lists and a count of 0. Null when allocation
// fails.
odj_library_t *library_from(sqlite3_stmt *s) {
    auto *library = new_record<odj_library_t>();
    if (!library) return nullptr;
    copy_column(library->entity_id, s, 0);
    copy_column(library->name, s, 1);
    copy_column(library->song_links_table, s, 2);
    copy_column(library->playlist_links_table, s, 3);
    // Column 4 is the name of the curation links table, which the record does not carry.
    copy_column(library->setting_links_table, s, 5);
    return library;
}

// playlist_count decides how many strings are freed, so it must not exceed the entries filled.
void free_playlist_lists(odj_library_t *library) {
    for (int i = 0; i < library->playlist_count; ++i) {
        if (library->playlist_table_names) std::free(library->playlist_table_names[i]);
        if (library->playlist_titles) std::free(library->playlist_titles[i]);
    }
    std::free(library->playlist_table_names);
    std::free(library->playlist_titles);
    // Left empty rather than dangling, because the same library may be filled again or freed next,
    // and both come through here.
    library->playlist_table_names = nullptr;
    library->playlist_titles = nullptr;
    library->playlist_count = 0;
}

// Lets set_setting choose between update and insert; it is called with the library lock held, so
// no other holder of the lock can add the row between the check and the insert.
bool setting_exists(const char *library_id, odj_library_setting_type_t type) {
    return query_int(library_db(), "SELECT count(*) FROM Setting_Entity WHERE library_entity_id = ? AND type = ?",
                     library_id, int(type)) > 0;
}

// A new setting row of the library, with `i`, `b`, `f` and `c` as its values.
odj_health_status_t insert_setting(const char *library_id, odj_library_setting_type_t type, int i, int b, double f,
                                   const char *c) {
    char id[ODJ_LIBRARY_ID_SIZE];
    odj_library_put_uuid(id);
    // The values go in the table's column order, the same positions 0 to 6 that
    // odj_library_get_setting relies on. The double is put through six_decimals here, so callers
    // pass it raw.
    const odj_sql_result_t rc =
        odj_sql_exec_bound(library_db(), "INSERT INTO Setting_Entity VALUES(?, ?, ?, ?, ?, ?, ?);\n", id, library_id,
                           int(type), i, b, six_decimals(f), c);
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

// Updates one value column of the library's setting of that type, or inserts the row. The update
// statements name their column in the code's own text.
template <typename T>
odj_health_status_t set_setting(const char *library_id, odj_library_setting_type_t type, const char *update_sql,
                                const T &value, int i, int b, double f, const char *c) {
    // An id of the wrong form, or none, ends here, before any statement runs.
    if (!odj_library_is_entity_id(library_id)) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    // An UPDATE that matches no row still succeeds in SQLite, so a missing setting would be lost
    // without this check. The new row takes all four values: setting an integer to 5 inserts i =
    // 5, b = 0, f = 0 and an empty text.
    if (!setting_exists(library_id, type)) return insert_setting(library_id, type, i, b, f, c);
    // Binds the value, the library id and the type in that order, so an update statement passed in
    // must have its three parameters so. It changes one column and leaves the others as they were.
    const odj_sql_result_t rc = odj_sql_exec_bound(library_db(), update_sql, value, library_id, int(type));
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

}  // namespace

// ---- Configuration -------------------------------------------------------------------------------

void odj_library_drop_config() {
    // Pointers from odj_library_get_config and odj_library_config_get_current_library_id are dead
    // after this. The next odj_library_get_config reads the table again.
    auto lock = odj_library_lock();
    // A reference to the shared pointer, so that setting it to null below clears the cache and not
    // a copy.
    odj_library_config_t *&library_config = odj_library_state().config;
    std::free(library_config);
    library_config = nullptr;
}

// Tries the cached record, then the table's row, then a new record that it also inserts. The
// record stays owned by the library state: callers must not free it. Null only when a new record
// cannot be allocated.
odj_library_config_t *odj_library_get_config() {
    auto lock = odj_library_lock();
    odj_library_config_t *&library_config = odj_library_state().config;
    if (library_config) return library_config;
    odj_sql_stmt_ptr stmt = prepare(library_db(), "select * from Library_Config_Entity LIMIT 1");
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        if (!library_config) library_config = new_record<odj_library_config_t>();
        if (!library_config) return;
        copy_column(library_config->entity_id, s, 0);
        library_config->entity_counter = sqlite3_column_int(s, 1);
        copy_column(library_config->current_lib_entity_id, s, 2);
    });
    // Filled from the table, and already cached, since library_config refers to the shared
    // pointer.
    if (library_config) return library_config;
    library_config = new_record<odj_library_config_t>();
    if (!library_config) return nullptr;
    odj_library_put_uuid(library_config->entity_id);
    library_config->entity_counter = 1;
    // Printed on failure; the record serves this run all the same.
    (void)odj_sql_exec_bound(library_db(), "INSERT INTO Library_Config_Entity VALUES(?, ?, ?);\n",
                             library_config->entity_id, library_config->entity_counter,
                             library_config->current_lib_entity_id);
    return library_config;
}

// The text lies inside the cached record and is read without the lock once this returns, so it can
// change or vanish under the caller. odj_library_config_put_current_library_id gives a copy
// instead.
const char *odj_library_config_get_current_library_id() {
    odj_library_config_t *config = odj_library_get_config();
    return config ? config->current_lib_entity_id : nullptr;
}

// Copies under the lock, so another thread changing the current library cannot leave dest half old
// and half new. dest must have room for ODJ_LIBRARY_ID_SIZE bytes; it gets an empty string when
// there is no configuration.
void odj_library_config_put_current_library_id(char *dest) {
    if (!dest) return;
    auto lock = odj_library_lock();
    const char *id = odj_library_config_get_current_library_id();
    // Copies the text and one byte more for its terminator: 33 bytes for a 32-character id, and no
    // more than ODJ_LIBRARY_ID_SIZE in all.
    std::memcpy(dest, id ? id : "", id ? strnlen(id, ODJ_LIBRARY_ID_SIZE - 1) + 1 : 1);
    // If the source has no terminator within its first ODJ_LIBRARY_ID_SIZE - 1 bytes, the extra
    // byte copied may be a character; this ends the string in that case.
    dest[ODJ_LIBRARY_ID_SIZE - 1] = '\0';
}

// Does not look up whether a library has this id. The cached record changes before the row, so
// after a failed update this run uses the new id even though an error is returned.
odj_health_status_t odj_library_config_set_current_library_id(const char *id) {
    std::puts("odj_library_config_set_current_library_id");
    if (!odj_library_is_entity_id(id)) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    odj_library_config_t *config = odj_library_get_config();
    if (!config) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    copy_text(config->current_lib_entity_id, id);
    // No WHERE clause: the configuration is a single row, which odj_library_get_config has read or
    // inserted just before.
    const odj_sql_result_t rc = odj_sql_exec_bound(
        library_db(), "UPDATE Library_Config_Entity SET entity_id=?, entity_counter=?, current_lib_entity_id=?;\n",
        config->entity_id, config->entity_counter, config->current_lib_entity_id);
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

// ---- Libraries -----------------------------------------------------------------------------------

std::string odj_library_playlist_links_table(const char *library_id) {
    // The empty name means "no table", which odj_library_populate_playlists_for_library tests for.
    if (!odj_library_is_entity_id(library_id)) return {};
    // The profile decides whether a library has playlist links of its own or shares one table with
    // the others. The creation and the reading of the table both get the name from here, so they
    // cannot disagree.
    if (odj_generation_profile().library.playlist_links_per_library) return std::string("Playlist_Links_") + library_id;
    return shared_playlist_links;
}

odj_health_status_t odj_library_new() {
    auto lock = odj_library_lock();
    sqlite3 *db = library_db();
    // Counted before the insert, so the first library is "Library 0". Names can repeat: with 0, 1
    // and 2 present and 0 removed, the count is 2 and the next is again "Library 2". Only the id
    // identifies a library.
    int number = odj_library_count_libraries();
    char id[ODJ_LIBRARY_ID_SIZE];
    odj_library_put_uuid(id);
    const std::string name = "Library " + std::to_string(number);
    const std::string song_links = std::string("Song_Links_") + id;
    const std::string playlist_links = odj_library_playlist_links_table(id);
    const std::string curation_links = std::string("Curation_Data_Links_") + id;
    // Only the name is stored; no table of this name is created below. The settings themselves are
    // rows of Setting_Entity, found by library id.
    const std::string setting_links = std::string("Setting_Links_") + id;
    const char *insert_sql = "INSERT INTO Library_Entity VALUES(?, ?, ?, ?, ?, ?);\n";
    odj_sql_stmt_ptr stmt =
        odj_sql_prepare_bound(db, insert_sql, id, name, song_links, playlist_links, curation_links, setting_links);
    // Null when the statement could not be prepared; the tables and settings below are still made.
    if (stmt) {
        // The text comes from SQLite's own allocator and has to go back through sqlite3_free. It
        // is null when memory runs out, in which case the statement is printed with its
        // placeholders.
        char *expanded = sqlite3_expanded_sql(stmt.get());
        std::printf("lib new: %s\n", expanded ? expanded : insert_sql);
        sqlite3_free(expanded);
        if (sqlite3_step(stmt.get()) != SQLITE_DONE) odj_sql_report_error(sqlite3_errcode(db), db, insert_sql);
    }
    char sql[256];
    odj_sql_format(sql, sizeof sql, "CREATE TABLE \"%s\" ( \"entity_id\" TEXT NOT NULL, PRIMARY KEY(\"entity_id\"))",
                   song_links.c_str());
    (void)odj_sql_exec(sql, db);  // printed on failure; making a library reports no step's failure
    // odj_library_populate_playlists_for_library reads these two columns by position, the table
    // name as 0 and the display name as 1.
    odj_sql_format(sql, sizeof sql,
                   "CREATE TABLE \"%s\" ( \"table_name\" TEXT NOT NULL, \"display_name\" TEXT, "
                   "PRIMARY KEY(\"table_name\"))",
                   playlist_links.c_str());
    std::printf("creating playlist links: %s\n", sql);
    // Quietly: the shared table is made by the first library only.
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    odj_sql_format(sql, sizeof sql, "CREATE TABLE \"%s\" ( \"entity_id\" TEXT NOT NULL, PRIMARY KEY(\"entity_id\"))",
                   curation_links.c_str());
    (void)odj_sql_exec(sql, db);  // likewise
    (void)odj_library_config_set_current_library_id(id);
    (void)odj_library_set_bool_setting(id, ODJ_LIBRARY_SETTING_SHOW_ARTISTS_MENU, true);
    (void)odj_library_set_bool_setting(id, ODJ_LIBRARY_SETTING_SHOW_GENRES_MENU, true);
    (void)odj_library_set_bool_setting(id, ODJ_LIBRARY_SETTING_SHOW_YEARS_MENU, false);
    (void)odj_library_set_bool_setting(id, ODJ_LIBRARY_SETTING_SHOW_BPM_MENU, true);
    (void)odj_library_db_flush();
    return ODJ_HEALTH_STATUS_OKAY;
}

// The library row is read through the library's own connection; `db` serves only to load the
// playlist lists. Null for a malformed or unknown id. The caller frees the result with
// odj_library_free_library_dto.
odj_library_t *odj_library_fetch_library_dto_for_entity_id(const char *id, sqlite3 *db) {
    if (!odj_library_is_entity_id(id)) return nullptr;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(library_db(), "select * from Library_Entity where entity_id = ?", id);
    odj_library_t *library = nullptr;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // Drops the record of a previous row, so that a repeated id would leak nothing; on the
        // first row the pointer is null, which the free accepts.
        odj_library_free_library_dto(library);
        library = library_from(s);
    });
    if (library) (void)odj_library_populate_playlists_for_library(library, db);
    return library;
}

// Returns okay in every case, so playlist_count is what tells whether anything was loaded.
odj_health_status_t odj_library_populate_playlists_for_library(odj_library_t *library, sqlite3 *db) {
    if (!library) return ODJ_HEALTH_STATUS_OKAY;
    // Comes before the early returns, so that they leave the library with empty lists and not with
    // stale ones. It also makes a second call a refresh.
    free_playlist_lists(library);
    // The table name comes from the database; only the table this generation names it is read.
    const std::string links = odj_library_playlist_links_table(library->entity_id);
    // A library whose stored table name differs from this generation's, for instance a shared
    // table where one per library is expected, keeps empty lists.
    if (links.empty() || links != library->playlist_links_table) return ODJ_HEALTH_STATUS_OKAY;
    char count_sql[128];
    char rows_sql[128];
    odj_sql_format(count_sql, sizeof count_sql, "select count(*) from \"%s\"", links.c_str());
    odj_sql_format(rows_sql, sizeof rows_sql, "select * from \"%s\"", links.c_str());
    auto lock = odj_library_lock();
    int count = query_int(db, count_sql);
    if (count <= 0) return ODJ_HEALTH_STATUS_OKAY;
    library->playlist_table_names = static_cast<char **>(std::calloc(count, sizeof(char *)));
    library->playlist_titles = static_cast<char **>(std::calloc(count, sizeof(char *)));
    // playlist_count is still 0 here, so the clean-up frees whichever array was allocated and
    // looks at no entries.
    if (!library->playlist_table_names || !library->playlist_titles) {
        free_playlist_lists(library);
        return ODJ_HEALTH_STATUS_OKAY;
    }
    odj_sql_stmt_ptr stmt = prepare(db, rows_sql);
    int i = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // The arrays have exactly count slots; a row beyond them is ignored.
        if (i >= count) return;
        library->playlist_table_names[i] = dup_column(s, 0);
        library->playlist_titles[i] = dup_column(s, 1);
        ++i;
    });
    // Set last, and to the rows copied rather than the rows counted, so the entries below
    // playlist_count have all been filled even if the select returned fewer.
    library->playlist_count = i;
    return ODJ_HEALTH_STATUS_OKAY;
}

// Works from a copy of the id, so the configuration may change during the fetch. Null when no
// library row has the current id; otherwise the caller frees the result.
odj_library_t *odj_library_get_current() {
    char id[ODJ_LIBRARY_ID_SIZE];
    odj_library_config_put_current_library_id(id);
    return odj_library_fetch_library_dto_for_entity_id(id, library_db());
}

// Fills at most `limit` slots and returns how many. The records come without their playlist lists,
// an entry can be null if its allocation failed, and the caller frees them one by one.
int odj_library_get_all_libraries(odj_library_t **libraries, int limit) {
    if (!libraries || limit <= 0) return 0;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(library_db(), "select * from Library_Entity");
    int i = 0;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        if (i < limit) libraries[i++] = library_from(s);
    });
    return i;
}

int odj_library_count_libraries() {
    auto lock = odj_library_lock();
    return query_int(library_db(), "select count(*) from Library_Entity");
}

// Removes the row alone: the library's link tables, its settings and the current id in the
// configuration are not touched here. An id of the wrong form counts as nothing to remove.
odj_health_status_t odj_library_remove_library(const char *id) {
    if (!odj_library_is_entity_id(id)) return ODJ_HEALTH_STATUS_OKAY;
    auto lock = odj_library_lock();
    (void)odj_sql_exec_bound(library_db(), "DELETE FROM Library_Entity where entity_id = ?", id);  // printed
    return ODJ_HEALTH_STATUS_OKAY;
}

// Placeholders: they do nothing yet.
odj_error_type_t odj_library_set_current(const char *) { return ODJ_ERROR_UNKNOWN; }
bool odj_library_is_current(const char *) { return true; }
odj_error_type_t odj_library_duplicate_library(const char *) { return ODJ_ERROR_OKAY; }
odj_error_type_t odj_library_rename_library(const char *, const char *) { return ODJ_ERROR_OKAY; }
void odj_library_deinit_library(odj_library_t *) {}

// The lists are separate allocations and must go first, while the record still points to them.
// Null is accepted, which odj_library_fetch_library_dto_for_entity_id relies on.
void odj_library_free_library_dto(odj_library_t *library) {
    if (!library) return;
    free_playlist_lists(library);
    std::free(library);
}

// Linking the same song twice leaves one link and succeeds, since a conflict rewrites the row with
// the same id.
odj_health_status_t odj_library_add_song_link(const char *library_id, odj_library_song_t *song, sqlite3 *db) {
    char table[64];
    if (!song || !song_links_table(library_id, table)) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    char sql[256];
    odj_sql_format(sql, sizeof sql, "INSERT INTO %s VALUES(?1)\nON CONFLICT(entity_id) DO UPDATE SET entity_id=?1",
                   table);
    auto lock = odj_library_lock();
    const odj_sql_result_t rc = odj_sql_exec_bound(db, sql, song->entity_id);
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

// ---- Per-library settings ------------------------------------------------------------------------

odj_library_setting_t *odj_library_get_setting(const char *library_id, odj_library_setting_type_t type) {
    // Null when the library has no row for this type, so a caller needs its own default. A record
    // returned is the caller's, to be released with odj_library_free_setting.
    if (!odj_library_is_entity_id(library_id)) return nullptr;
    auto lock = odj_library_lock();
    odj_sql_stmt_ptr stmt = prepare(
        library_db(), "SELECT * FROM Setting_Entity WHERE library_entity_id = ? AND type = ?", library_id, int(type));
    odj_library_setting_t *setting = nullptr;
    for_each_row(stmt.get(), [&](sqlite3_stmt *s) {
        // Should the library have several rows of one type, they all go into the same record and
        // the last one read stays.
        if (!setting) setting = new_record<odj_library_setting_t>();
        if (!setting) return;
        // Columns follow the order in insert_setting. Column 1 is the library id the caller passed
        // in, so it is not copied.
        copy_column(setting->entity_id, s, 0);
        setting->type = odj_sql_column_enum(s, 2, ODJ_LIBRARY_SETTING_SCREENSHOT_COUNTER, type);
        setting->i_val = sqlite3_column_int(s, 3);
        setting->b_val = sqlite3_column_int(s, 4) != 0;
        setting->f_val = static_cast<float>(sqlite3_column_double(s, 5));
        copy_column(setting->c_val, s, 6);
    });
    return setting;
}

void odj_library_free_setting(odj_library_setting_t *setting) { std::free(setting); }

// The value is stored as 0 or 1 in b_val; a new row gets 0 in i_val.
odj_health_status_t odj_library_set_bool_setting(const char *library_id, odj_library_setting_type_t type, bool value) {
    return set_setting(library_id, type, "UPDATE Setting_Entity SET b_val=? WHERE library_entity_id=? AND type=?;\n",
                       int(value), 0, int(value), 0.0, "");
}

odj_health_status_t odj_library_set_float_setting(const char *library_id, odj_library_setting_type_t type,
                                                  float value) {
    // The update needs six_decimals here, while the insert path takes the plain value and applies
    // it in insert_setting; both therefore store the number in the same form.
    return set_setting(library_id, type, "UPDATE Setting_Entity SET f_val=? WHERE library_entity_id=? AND type=?;\n",
                       six_decimals(value), 0, 0, value, "");
}

odj_health_status_t odj_library_set_char_setting(const char *library_id, odj_library_setting_type_t type,
                                                 const char *text) {
    // Null becomes the empty text before the value is bound, for the update and the insert alike.
    if (!text) text = "";
    return set_setting(library_id, type, "UPDATE Setting_Entity SET c_val=? WHERE library_entity_id=? AND type=?;\n",
                       text, 0, 0, 0.0, text);
}

// Unlike the other setters it returns no status, so a caller that must know whether the value was
// stored has to read it back.
void odj_library_set_int_setting(const char *library_id, odj_library_setting_type_t type, int value) {
    set_setting(library_id, type, "UPDATE Setting_Entity SET i_val=? WHERE library_entity_id=? AND type=?;\n", value,
                value, 0, 0.0, "");
}

void odj_library_deinit_setting() {}

// ---- Data sources --------------------------------------------------------------------------------

void odj_library_create_default_data_sources() {
    auto lock = odj_library_lock();
    // A source already there refuses the insert, which is printed and is no fault.
    (void)odj_sql_exec_bound(library_db(), "INSERT INTO Data_Source_Entity VALUES(?, ?);\n", "oxel", "Oxel Edits");
    (void)odj_sql_exec_bound(library_db(), "INSERT INTO Data_Source_Entity VALUES(?, ?);\n", "id3", "ID3 Data");
}

// A source with a known id gets its name replaced, whereas the plain inserts for the default
// sources leave an existing row as it is.
odj_health_status_t odj_library_store_data_source(odj_library_data_source_t *source, sqlite3 *db) {
    if (!source) return ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
    auto lock = odj_library_lock();
    const odj_sql_result_t rc = odj_sql_exec_bound(db,
                                                   "INSERT INTO Data_Source_Entity(entity_id,name) VALUES(?1,?2)\n"
                                                   "ON CONFLICT(entity_id) DO UPDATE SET entity_id=?1,name=?2",
                                                   source->entity_id, source->name);
    return odj_sql_ok(rc) ? ODJ_HEALTH_STATUS_OKAY : ODJ_HEALTH_STATUS_LIBRARY_DB_ERROR;
}

odj_library_data_source_t *odj_library_fetch_data_source_for_entity_id(const char *, sqlite3 *) { return nullptr; }

// ---- Developer tool ------------------------------------------------------------------------------

void odj_library_generate_stress_test_library(int song_count) {
    static constexpr const char *genres[] = {"House",   "Tech House", "Drum n' Bass", "Techno",
                                             "Hip Hop", "Electronic", "RnB",          "Tech Trance"};
    // Ties the table to the "% 8" in the genre draw below; a genre added or removed has to change
    // both.
    static_assert(sizeof genres / sizeof genres[0] == 8);
    const std::string test_dir = odj_path("/media/internal/library/test");
    // The directory is emptied before the template is looked up, so a run that stops for want of
    // the template has already cleared it.
    odj_fs_remove_dir(test_dir.c_str());
    odj_fs_mkdir_p(test_dir.c_str());

    sqlite3 *db = library_db();
    const odj_library_song_graph_ptr tmpl(
        odj_library_fetch_song_dto_for_entity_id("7110bef7094a4bd1a5d7d6184b38878b", db));
    odj_library_fetch_playback_song_graph(tmpl.get(), db);
    if (!tmpl || !tmpl->audio) {
        // Every generated song plays the template's file; without it there is nothing to make.
        std::puts("stress test: template song missing");
        return;
    }
    char library_id[ODJ_LIBRARY_ID_SIZE];
    // Read once, so all the songs are linked to the library that was current at the start, even if
    // another is chosen meanwhile.
    odj_library_config_put_current_library_id(library_id);

    // Seeded from the clock in seconds, so the songs differ from run to run.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    char artist_id[ODJ_LIBRARY_ID_SIZE];
    char album_id[ODJ_LIBRARY_ID_SIZE];
    char title_id[ODJ_LIBRARY_ID_SIZE];
    odj_library_put_uuid(artist_id);
    odj_library_put_uuid(album_id);
    int artist_run = 0;
    for (int i = 0; i < song_count; ++i) {
        std::printf("making song: %d\n", i);
        int artist_draw = std::rand() % 10;
        std::printf("artist rand: %d\n", artist_draw);
        // Only the first song comes here: it keeps the artist id made above the loop and starts
        // that artist's run.
        if (artist_run == 0) {
            artist_run = 1;
            odj_library_put_uuid(album_id);
        } else if (artist_draw < 5) {
            // Draws 0 to 4, half of the songs, stay with the artist. Of these, a second draw of 4
            // to 9 starts a new album and 0 to 3 continues the old one, so artists get several
            // albums and albums several songs.
            ++artist_run;
            if (std::rand() % 10 > 3) odj_library_put_uuid(album_id);
        } else {
            // Draws 5 to 9 start a new artist, and with it a new album, so that no album spans two
            // artists.
            odj_library_put_uuid(artist_id);
            artist_run = 1;
            odj_library_put_uuid(album_id);
        }
        const char *genre = genres[std::rand() % 8];
        odj_library_put_uuid(title_id);
        // The draw of 0 to 999 gives 34 to about 176.7 in steps of a seventh: 595 / 7 + 34 = 119.
        // Most results are not whole numbers.
        float bpm = static_cast<float>(std::rand() % 1000) / 7.0f + 34.0f;
        int key_draw = std::rand();

        // Owned by this pass of the loop, so the graph is released at its end whether or not the
        // song was stored.
        const odj_library_song_graph_ptr song(odj_library_create_file_import_song_graph(tmpl->audio->filepath));
        // A failed import makes no song and is not retried, so the library can end up with fewer
        // than song_count.
        if (!song) continue;
        odj_library_catalog_t *c = song->catalog;
        // The texts are the leading 8, 12 and 10 characters of the ids. Songs that share an artist
        // or album id thus get equal text, which is what groups them in the catalogue.
        std::snprintf(c->artist, sizeof c->artist, "%.8s", artist_id);
        std::snprintf(c->album, sizeof c->album, "%.12s", album_id);
        std::snprintf(c->title, sizeof c->title, "%.10s", title_id);
        copy_text(c->genre, genre);
        odj_library_performance_t *p = song->performance;
        // Nine songs in ten get a tempo and a beat grid starting at sample 0 to 9999; the tenth
        // keeps what the import gave it, so both kinds occur.
        if (std::rand() % 10 < 9) {
            p->bpm = bpm;
            p->has_beat_grid = true;
            p->beat_grid_start_sample = std::rand() % 10000;
        }
        // Gives a key value from 0 to 24; a draw of 60, for example, becomes 10.
        p->key = static_cast<odj_library_key_t>(key_draw % 25);
        std::printf("song: %s/%s/%s %s %f %d\n", artist_id, album_id, title_id, genre, double(p->bpm), int(p->key));
        // A song that cannot be stored whole gets no link; the store has printed why.
        if (odj_library_store_song_graph(song.get(), db) == ODJ_ERROR_OKAY) {
            (void)odj_library_add_song_link(library_id, song.get(), db);
        }
    }
}
