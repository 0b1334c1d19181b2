// The browse table Menu_Query (one row per song, made from the entity tables on demand) and the
// queries of the library menus over it.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "oxeldj/library/odj_library_song.h"

// One browse or playlist row: one allocation, the fixed part with its texts packed after it, so
// free() of the row frees everything (a 100,000-song list stays a few tens of bytes a song). The
// texts are never NULL and are read-only; a row with other texts is a new row
// (odj_library_new_menu_row). The browse lists carry what their menus show: the artist list no
// genre, year or path, the BPM, genre and key lists no path; playlist rows carry every field.
typedef struct odj_library_menu_row_t {
    char song_entity_id[ODJ_LIBRARY_ID_SIZE];
    const char *artist;
    const char *title;
    const char *genre;
    int year;
    const char *filepath;
    float bpm;
    int key;  // odj_library_key_t
    bool has_error;
    int error_flags;
    int num;          // position in a playlist
    bool is_section;  // a section header row; carries only artist
    struct odj_library_menu_row_t *next;
    struct odj_library_menu_row_t *prev;
} odj_library_menu_row_t;

// Brings the browse table up to date: built whole on a connection's first refresh (or after a write
// by another connection); after that only the rows of the songs this connection's writes touched
// are made again, where a whole build would put them.
void odj_library_refresh_menu_query_table();
int odj_library_query_count_all_songs(sqlite3 *db);
int odj_library_query_count_all_artists(sqlite3 *db);
int odj_library_query_count_all_genres(sqlite3 *db);
int odj_library_query_count_songs_in_genre(sqlite3 *db, const char *genre);
int odj_library_query_count_songs_in_key(sqlite3 *db, int key);
// The list queries return ODJ_ERROR_LIBRARY_QUERY_OKAY (32) whether or not rows were found. The
// array ones fill at most `count` slots with new rows (free them with odj_library_free_menu_row).
[[nodiscard]] odj_error_type_t odj_library_query_artist_menu(odj_library_menu_row_t **rows, sqlite3 *db);
// The artist list's first `limit` rows, section rows counted: the rest of a large library is not
// read.
[[nodiscard]] odj_error_type_t odj_library_query_artist_menu_rows(odj_library_menu_row_t **rows, int limit,
                                                                  sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_query_bpm_menu(odj_library_menu_row_t **rows, int count, sqlite3 *db);
// The BPM list without the songs' texts, for a menu that fills its rows as they come into view:
// each song's key and BPM, in the order of odj_library_query_bpm_menu. At most `count` slots are
// filled; `filled` gets how many.
typedef struct {
    int64_t key;  // the song's row of the browse table as built now (odj_library_query_menu_row)
    float bpm;
    bool has_error;
} odj_library_menu_key_t;
[[nodiscard]] odj_error_type_t odj_library_query_bpm_menu_keys(odj_library_menu_key_t *keys, int count, int *filled,
                                                               sqlite3 *db);
// The row with `key` with the fields the BPM list gives (free it with odj_library_free_menu_row);
// NULL when there is none. Keys name other songs once the table is built again: compare
// odj_library_menu_query_builds() with its value when the keys were read.
odj_library_menu_row_t *odj_library_query_menu_row(int64_t key, sqlite3 *db);
// How many times this process has built the browse table or made rows of it again.
uint64_t odj_library_menu_query_builds();
[[nodiscard]] odj_error_type_t odj_library_query_genre_menu(odj_library_menu_row_t **rows, const char *genre, int count,
                                                            sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_query_key_menu(odj_library_menu_row_t **rows, int key, int count,
                                                          sqlite3 *db);
// The key list without the songs' texts: the keys (bpm left 0) of one musical key's songs, in the
// order of odj_library_query_key_menu. At most `count` slots are filled; `filled` gets how many.
[[nodiscard]] odj_error_type_t odj_library_query_key_menu_keys(odj_library_menu_key_t *keys, int key, int count,
                                                               int *filled, sqlite3 *db);
// Fills at most `count` slots of `names` (size it with odj_library_query_count_all_genres) with the
// genre names that are not NULL, each newly allocated.
[[nodiscard]] odj_error_type_t odj_library_query_genres_menu(char **names, sqlite3 *db, int count);
bool odj_library_query_song_eid_exists(const char *id, sqlite3 *db);
// Whether a song with the catalog's title and artist (compared without regard to ASCII letter case)
// exists; its id goes into `match` (37 bytes). A song whose title is empty or only its file's name
// matches nothing but a song of the same file.
bool odj_library_query_import_song_match(odj_library_song_t *song, char *match, sqlite3 *db);

// A new row with the fields of `fields` and copies of its texts (NULL ones empty), its links
// cleared; NULL when out of memory. Free it like a queried row.
odj_library_menu_row_t *odj_library_new_menu_row(const odj_library_menu_row_t *fields);
void odj_library_free_menu_row(odj_library_menu_row_t *row);
// Frees a list linked by `next` (as the artist menu returns it).
void odj_library_free_menu_rows(odj_library_menu_row_t *head);
