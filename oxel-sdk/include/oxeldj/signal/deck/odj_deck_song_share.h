// A song graph kept both by the screen that opened it (a song editor) and by the preview deck that
// plays it there. The deck reads the graph on its own threads until the manager frees its record,
// which may be long after the screen has closed (the manager's thread tears decks down in its own
// time): the graph goes when the last of the two lets go, whichever that is.
#pragma once

#include <atomic>

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"

struct odj_deck_song_share_t {
    odj_library_song_graph_ptr song;
    std::atomic<int> keepers;
};

// A share of `song` with its opener as the one keeper; null (the graph freed) when out of memory.
// UI thread.
odj_deck_song_share_t *odj_deck_song_share_new(odj_library_song_graph_ptr song);

// One keeper lets go; the last frees the graph and the share. Null does nothing. Any thread (a
// deck's release runs on the manager's thread).
void odj_deck_song_share_let_go(odj_deck_song_share_t *share);

// A DJ deck at `station` playing the shared graph, which it keeps until its record is freed, with
// its key-locked stretch off (an editor previews the song at its own tempo) and held for the caller
// (odj_deck_let_go once it is removed). Null, keeping nothing, when the deck cannot be made: the
// graph is then the opener's alone. UI thread.
odj_deck_t *odj_deck_manager_add_preview_deck(odj_deck_song_share_t *share, odj_deck_station_t station,
                                              int window_buffer_count);
