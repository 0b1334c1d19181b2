// The song edit menu and what it opens: the beat grid and cue point editors and the decoder debug
// view, all on the menu's editing deck at station 1. UI thread.
#pragma once

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// ---- The song edit menu (lib_song_edit_view.cpp) ------------------------------------------------------
// The menu over `song` (its entity id names the graph the menu loads), with its editing deck; the
// opener pushes it onto the root view. `cb` runs once the menu has closed. Null after printing
// "edit song error\n" when the song's graph cannot be loaded.
odj_view_t *new_song_edit_view(odj_library_song_t *song, void (*cb)());
// Rebuilds the menu's rows over `song`.
void _refresh_song_menu(odj_view_t *menu, odj_library_song_t *song);
// The editors' completion: prints "_song_performance_edit_cb: %p %p\n" and rebuilds the open menu's
// rows.
void _song_performance_edit_cb();

// ---- The editors (editors/lib_mark_edit.cpp) ----------------------------------------------------------
// The beat grid editor over the menu's `song` graph and its editing `deck`; `cb` runs after a save.
odj_view_t *new_beatgrid_edit_view(odj_library_song_t *song, odj_deck_t *deck, void (*cb)());
// The cue point editor for the cue point `cuepoint_entity_id`, or for a new one when it is null.
odj_view_t *new_cuepoint_edit_view(odj_library_song_t *song, const char *cuepoint_entity_id, odj_deck_t *deck,
                                   void (*cb)());

// ---- The decoder debug view (lib_song_debug_view.cpp) -------------------------------------------------
odj_view_t *new_song_debug_view(odj_deck_t *deck);
