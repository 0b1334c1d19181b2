// The song editor's own record, shared by the files of the editor (its menu, its key chooser).
#pragma once

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_song_share.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// One record for the process, made on first use and reused by every editor opened.
struct song_edit_view_state {
    odj_deck_song_share_t *share;  // the editor's keep of the graph; null while no editor is open
    odj_library_song_t *song;      // the shared graph
    odj_view_t *modal;             // the editor, while it is open
    odj_view_t *menu;
    odj_deck_t *deck;  // the preview deck (null for a song that cannot be played); held
    void (*callback)();
};

// The open editor's record, or null when no editor is open.
song_edit_view_state *song_edit_open_state();

// The key chooser of the open editor: a narrow menu of the keys over its right-hand side.
odj_view_t *new_song_edit_key_menu();
