// This generation's playlist record: its songs are held in memory as a doubly linked list of song
// graphs (linked through each song record's `next` and `prev`), which the record owns.
//
// A stored playlist belongs to one library: its table Playlist_<id> holds one row per entry, the
// song's entity id, in list order (a song may stand more than once), and the library's own links
// table (Playlist_Links_<library id>) names its title. Identifiers are the code's own, checked:
// a library id must be an entity id and a table name "Playlist_" and one; titles are bound values.
#pragma once

#include <sqlite3.h>

#include <memory>

#include "oxeldj/library/odj_library_song.h"

namespace odj_gen2 {

typedef struct odj_library_playlist_t {
    char table_name[256];  // "Playlist_" + entity id
    char data_source_entity_id[ODJ_LIBRARY_ID_SIZE];
    char title[256];
    int song_count;             // entries in `songs`
    odj_library_song_t *songs;  // the first entry, or NULL
    struct odj_library_playlist_t *next;
    struct odj_library_playlist_t *prev;
} odj_library_playlist_t;

// A zero-filled record whose table name is "Playlist_" and a new entity id; no songs.
odj_library_playlist_t *odj_library_create_playlist_dto();
// Frees the record, and its song graphs when `free_songs` is true.
void odj_library_free_playlist_dto(odj_library_playlist_t *playlist, bool free_songs);
struct odj_library_playlist_deleter {
    void operator()(odj_library_playlist_t *playlist) const { odj_library_free_playlist_dto(playlist, true); }
};
// A playlist record freed with its song graphs when its owner goes.
using odj_library_playlist_ptr = std::unique_ptr<odj_library_playlist_t, odj_library_playlist_deleter>;

// Appends the song graph at the tail; the playlist owns it from here. A graph is in one list at
// a time: add another graph of the same song to list it twice.
void odj_library_playlist_add_song(odj_library_playlist_t *playlist, odj_library_song_t *song);
// Removes and frees every entry whose song entity id is the given song's. `song` may be one of the
// entries (it is then freed with the others) or a graph of the caller's (left as it is). `db` is
// not used: the record changes, the stored playlist does not.
void odj_library_playlist_remove_song(odj_library_playlist_t *playlist, odj_library_song_t *song, sqlite3 *db);
// Does nothing: a new position of a song is not kept.
void odj_library_playlist_move_song(odj_library_playlist_t *playlist, odj_library_song_t *song);

// ---- stored playlists -----------------------------------------------------------------------------
// Stores the record as it stands, in one transaction: its title in the library's links table, and
// its table holding exactly its entries in list order (an entry whose song is not in the database
// is left out). ODJ_ERROR_OKAY, or ODJ_ERROR_LIBRARY_DB_ERROR with nothing changed.
[[nodiscard]] odj_error_type_t odj_library_store_playlist(const char *library_id,
                                                          const odj_library_playlist_t *playlist, sqlite3 *db);
// A new record of the library's stored playlist `table_name`: its title and, in list order, the
// menu graph (audio, catalog, performance) of each entry whose song is still there. NULL when an
// identifier is not one of this generation's (or out of memory). Prints
// "odj_library_make_playlist_dto_for_table_name: %s\n" with the name.
odj_library_playlist_t *odj_library_make_playlist_dto_for_table_name(const char *library_id, const char *table_name,
                                                                     sqlite3 *db);
// Drops the playlist's table and its row in the library's links table, in one transaction.
// ODJ_ERROR_OKAY, or ODJ_ERROR_LIBRARY_DB_ERROR with nothing changed.
[[nodiscard]] odj_error_type_t odj_library_delete_playlist(const char *library_id,
                                                           const odj_library_playlist_t *playlist, sqlite3 *db);

}  // namespace odj_gen2
