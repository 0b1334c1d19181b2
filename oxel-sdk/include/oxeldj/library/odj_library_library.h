// Libraries, the library configuration (which library is current), per-library settings and data
// sources.
#pragma once

#include <sqlite3.h>

#include <string>

#include "oxeldj/library/odj_library_song.h"

typedef struct odj_library_config_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    int entity_counter;
    char current_lib_entity_id[ODJ_LIBRARY_ID_SIZE];
} odj_library_config_t;

typedef struct odj_library_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char name[256];
    char song_links_table[256];
    char playlist_links_table[256];
    int playlist_count;
    char **playlist_table_names;  // playlist_count strings, owned by the record
    char **playlist_titles;
    char setting_links_table[256];
} odj_library_t;

typedef enum {
    ODJ_LIBRARY_SETTING_SHOW_PLAYLISTS_MENU = 0,
    ODJ_LIBRARY_SETTING_SHOW_ARTISTS_MENU = 1,
    ODJ_LIBRARY_SETTING_SHOW_ALBUMS_MENU = 2,
    ODJ_LIBRARY_SETTING_SHOW_LABELS_MENU = 3,
    ODJ_LIBRARY_SETTING_SHOW_GENRES_MENU = 4,
    ODJ_LIBRARY_SETTING_SHOW_YEARS_MENU = 5,
    ODJ_LIBRARY_SETTING_SHOW_BPM_MENU = 6,
    ODJ_LIBRARY_SETTING_SCREENSHOT_COUNTER = 7,
} odj_library_setting_type_t;

typedef struct odj_library_setting_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    odj_library_setting_type_t type;
    int i_val;
    float f_val;
    bool b_val;
    char c_val[256];
} odj_library_setting_t;

typedef struct odj_library_data_source_t {
    char entity_id[ODJ_LIBRARY_ID_SIZE];
    char name[128];
} odj_library_data_source_t;

// ---- Configuration (cached; the database reset drops the cache) --------------------------------
// The returned record stays owned by the cache.
odj_library_config_t *odj_library_get_config();
const char *odj_library_config_get_current_library_id();
void odj_library_config_put_current_library_id(char *dest);
[[nodiscard]] odj_health_status_t odj_library_config_set_current_library_id(const char *id);
// Drops the cached record (used by the database reset).
void odj_library_drop_config();

// ---- Libraries -----------------------------------------------------------------------------------
// The playlist-links table of a library: "Playlist_Links", one table shared by every library; in
// the earlier generation each library's own "Playlist_Links_<library id>". Empty when the id is not
// an entity id (it becomes part of the name).
std::string odj_library_playlist_links_table(const char *library_id);
[[nodiscard]] odj_health_status_t odj_library_new();
odj_library_t *odj_library_fetch_library_dto_for_entity_id(const char *id, sqlite3 *db);
[[nodiscard]] odj_health_status_t odj_library_populate_playlists_for_library(odj_library_t *library, sqlite3 *db);
odj_library_t *odj_library_get_current();
int odj_library_get_all_libraries(odj_library_t **libraries, int limit);
int odj_library_count_libraries();
[[nodiscard]] odj_health_status_t odj_library_remove_library(const char *id);
// Placeholders that do nothing yet: setting the current library answers ODJ_ERROR_UNKNOWN, every
// library is the current one, and duplicating or renaming one answers ODJ_ERROR_OKAY.
[[nodiscard]] odj_error_type_t odj_library_set_current(const char *id);
bool odj_library_is_current(const char *id);
[[nodiscard]] odj_error_type_t odj_library_duplicate_library(const char *id);
[[nodiscard]] odj_error_type_t odj_library_rename_library(const char *id, const char *name);
void odj_library_deinit_library(odj_library_t *library);
void odj_library_free_library_dto(odj_library_t *library);
[[nodiscard]] odj_health_status_t odj_library_add_song_link(const char *library_id, odj_library_song_t *song,
                                                            sqlite3 *db);

// ---- Per-library settings ------------------------------------------------------------------------
// NULL when the library has no row of that type; free with free_setting.
odj_library_setting_t *odj_library_get_setting(const char *library_id, odj_library_setting_type_t type);
void odj_library_free_setting(odj_library_setting_t *setting);
[[nodiscard]] odj_health_status_t odj_library_set_bool_setting(const char *library_id, odj_library_setting_type_t type,
                                                               bool value);
[[nodiscard]] odj_health_status_t odj_library_set_float_setting(const char *library_id, odj_library_setting_type_t type,
                                                                float value);
[[nodiscard]] odj_health_status_t odj_library_set_char_setting(const char *library_id, odj_library_setting_type_t type,
                                                               const char *text);
void odj_library_set_int_setting(const char *library_id, odj_library_setting_type_t type, int value);
void odj_library_deinit_setting();

// ---- Data sources --------------------------------------------------------------------------------
void odj_library_create_default_data_sources();
[[nodiscard]] odj_health_status_t odj_library_store_data_source(odj_library_data_source_t *source, sqlite3 *db);
odj_library_data_source_t *odj_library_fetch_data_source_for_entity_id(const char *id, sqlite3 *db);

// ---- Developer tool ------------------------------------------------------------------------------
void odj_library_generate_stress_test_library(int song_count);
