#include "oxeldj/gen2/library/odj_library_playlist.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "oxeldj/library/odj_library_db.h"

namespace odj_gen2 {

odj_library_playlist_t *odj_library_create_playlist_dto() {
    auto *playlist = static_cast<odj_library_playlist_t *>(std::calloc(1, sizeof(odj_library_playlist_t)));
    if (!playlist) return nullptr;
    char id[ODJ_LIBRARY_ID_SIZE];
    odj_library_put_uuid(id);
    std::snprintf(playlist->table_name, sizeof playlist->table_name, "Playlist_%s", id);
    return playlist;
}

void odj_library_free_playlist_dto(odj_library_playlist_t *playlist, bool free_songs) {
    if (!playlist) return;
    for (odj_library_song_t *song = playlist->songs; free_songs && song;) {
        odj_library_song_t *next = song->next;
        odj_library_free_song_graph(song);
        song = next;
    }
    std::free(playlist);
}

void odj_library_playlist_add_song(odj_library_playlist_t *playlist, odj_library_song_t *song) {
    if (!playlist || !song) return;
    odj_library_song_t *tail = playlist->songs;
    while (tail && tail->next) tail = tail->next;
    song->prev = tail;
    song->next = nullptr;
    if (tail) {
        tail->next = song;
    } else {
        playlist->songs = song;
    }
    ++playlist->song_count;
}

void odj_library_playlist_remove_song(odj_library_playlist_t *playlist, odj_library_song_t *song, sqlite3 *) {
    if (!playlist || !song) return;
    // Compared by a copy: the given song may be an entry, freed during the walk.
    char id[ODJ_LIBRARY_ID_SIZE];
    std::memcpy(id, song->entity_id, sizeof id);
    id[sizeof id - 1] = '\0';
    const void *given = song;
    for (odj_library_song_t *entry = playlist->songs; entry;) {
        odj_library_song_t *next = entry->next;
        if (std::strcmp(entry->entity_id, id) == 0) {
            std::printf("found matching song eid - removing %p %p\n", static_cast<void *>(entry), given);
            if (entry->prev) {
                entry->prev->next = next;
            } else {
                playlist->songs = next;
            }
            if (next) next->prev = entry->prev;
            odj_library_free_song_graph(entry);
            --playlist->song_count;
        }
        entry = next;
    }
}

void odj_library_playlist_move_song(odj_library_playlist_t *, odj_library_song_t *) {}

}  // namespace odj_gen2
