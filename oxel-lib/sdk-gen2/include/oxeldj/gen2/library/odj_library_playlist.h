// This generation's playlist record: its songs are held in memory as a doubly linked list of song
// graphs (linked through each song record's `next` and `prev`), which the record owns.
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

}  // namespace odj_gen2
