// Playlists: a table Playlist_<id> of song ids with positions, and a row in Playlist_Links naming
// its display title.
#pragma once

#include <sqlite3.h>

#include "oxeldj/library/odj_library_menu_query.h"

typedef struct odj_library_playlist_t {
    char table_name[256];  // "Playlist_" + entity id
    char data_source_entity_id[ODJ_LIBRARY_ID_SIZE];
    char title[256];
    int row_count;
    odj_library_menu_row_t *row_head;
    odj_library_menu_row_t *row_tail;
    struct odj_library_playlist_t *next;
    struct odj_library_playlist_t *prev;
} odj_library_playlist_t;

// True when `table_name` is "Playlist_" followed by an entity id.
bool odj_library_is_playlist_table_name(const char *table_name);

odj_library_playlist_t *odj_library_create_playlist_dto();
// NULL when the name is not a playlist table name.
odj_library_playlist_t *odj_library_make_playlist_dto_for_table_name(const char *table_name, sqlite3 *db);
void odj_library_put_playlist_name_for_playlist(odj_library_playlist_t *playlist, sqlite3 *db);
void odj_library_free_playlist_dto(odj_library_playlist_t *playlist, bool free_rows);
// odj_error_type_t: 1 okay, 26 database error (the transaction is then rolled back).
[[nodiscard]] odj_error_type_t odj_library_store_playlist(const char *library_id, odj_library_playlist_t *playlist,
                                                          sqlite3 *db);
void odj_library_delete_playlist(odj_library_playlist_t *playlist, sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_delete_playlist_named(const char *table_name, sqlite3 *db);
// `table_name` receives the last matching table name and its terminator (up to 256 bytes; a
// playlist table name takes 42).
bool odj_library_playlist_title_exists_in_db(const char *title, char *table_name, sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_replace_playlist(odj_library_playlist_t *playlist,
                                                            const char *target_table_name, sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_merge_playlist(odj_library_playlist_t *playlist,
                                                          const char *source_table_name, sqlite3 *db);
void odj_library_playlist_append_row(odj_library_playlist_t *playlist, const odj_library_menu_row_t *row);
// Takes the row out of the record's list, deletes its song from the playlist's table when `db` is
// given, and frees it. False (nothing changed) when the row is not in the list.
bool odj_library_playlist_remove_row(odj_library_playlist_t *playlist, odj_library_menu_row_t *row, sqlite3 *db);
// Moves the row to position `index` of the list (clamped) and renumbers every row's `num` by its
// position, so the next store keeps the order. False when the row is not in the list.
bool odj_library_playlist_move_row(odj_library_playlist_t *playlist, odj_library_menu_row_t *row, int index);
