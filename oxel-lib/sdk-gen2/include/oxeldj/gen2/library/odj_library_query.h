// Artist and genre queries over one library's songs: the songs whose ids stand in the library's
// membership table Song_Links_<library id>, with their catalog rows. Names are matched with SQL
// LIKE taken literally (no wildcards; ASCII letter case ignored), so one artist spelt in two
// cases is listed twice and each spelling finds the songs of both. Songs without an artist (or a
// genre) are neither counted nor listed by the name queries.
//
// A library id that is not an entity id names no table: counts are 0, lists OKAY with nothing
// filled. Called from the interface thread.
#pragma once

#include <sqlite3.h>

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/system/odj_error.h"

namespace odj_gen2 {

// Makes the indexes that let these queries follow the size of their answer rather than of the
// library (a name's songs, the list of names of a library that holds a good share of all songs);
// without them they answer the same rows, member by member. Made indexes are kept. Once the
// generation is installed, every open and reset of the library runs it, so a library written
// before them gains them; an index changes no row.
void odj_library_create_query_indexes(sqlite3 *db);

// The number of songs linked to the library (rows of its Song_Links_<library id>); 0 when the
// statement fails.
int odj_library_query_count_songs(const char *library_id, sqlite3 *db);

// The number of distinct artists (genres) of the library's songs; 0 when the statement fails.
int odj_library_query_count_all_artists(const char *library_id, sqlite3 *db);
int odj_library_query_count_all_genres(const char *library_id, sqlite3 *db);

// The first `count` distinct artists (genres), ordered, as new strings (free them with free())
// into `artists[0..]`; slots past the names found are left as they were. Always
// ODJ_ERROR_LIBRARY_QUERY_OKAY. Prints "odj_library_query_all_genres" for the genres.
[[nodiscard]] odj_error_type_t odj_library_query_all_artists(const char *library_id, char **artists, int count,
                                                             sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_query_all_genres(const char *library_id, char **genres, int count,
                                                            sqlite3 *db);

// The number of the library's songs whose artist is `artist`; 0 when the statement fails.
int odj_library_query_count_songs_by_artist(const char *library_id, const char *artist, sqlite3 *db);

// The first `count` of the library's songs whose artist (genre) is the one given, each a song record
// with its menu graph (audio, catalog, performance) that the caller frees with
// odj_library_free_song_graph, into `songs[0..]`. Always ODJ_ERROR_LIBRARY_QUERY_OKAY. The genre
// variant prints its name and each song's and catalog's address.
[[nodiscard]] odj_error_type_t odj_library_query_songs_by_artist(const char *library_id, const char *artist,
                                                                 odj_library_song_t **songs, int count, sqlite3 *db);
[[nodiscard]] odj_error_type_t odj_library_query_songs_in_genre(const char *library_id, const char *genre,
                                                                odj_library_song_t **songs, int count, sqlite3 *db);

}  // namespace odj_gen2
