// The decoder debug view's record and the pieces of it a test looks at (the view itself is made by
// new_song_debug_view, lib_song_edit.h). UI thread.
#pragma once

#include <cstdint>

#include "oxeldj/gen2/deck/odj_deck_decode_snapshot.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// Owned by the view and freed with it; a new one at each opening.
struct song_debug_view_state_t {
    odj_library_song_t *song;  // the deck's
    odj_view_t *pcm_addr;      // never shown
    // The numbers above the window: 3 the window start, 4 the head's play time, 5 the head's place
    // in the song, 6 the window end; the others are never shown.
    odj_view_t *label_0, *label_1, *label_2, *label_3, *label_4, *label_5, *label_6, *label_7;
    odj_view_t *waveform_view;  // once the deck runs, when the song has a waveform file
    odj_view_t *beatgrid_view;
    odj_view_t *loop_view;  // once the deck runs
    odj_deck_t *deck;       // held while the view is open
    odj_dj_deck_state_t *deck_state;
    double zoom_val;
    double waveform_points_per_pixel;  // 256 x the opening zoom
    // The decode window as drawn: the deck's latest still (empty until the first one comes).
    odj_gen2::odj_decode_snapshot_t snapshot;
    bool deck_views_made;  // the views that need the deck's decode node
};

// The view's record, or null for another view.
song_debug_view_state_t *song_debug_view_state(odj_view_t *view);

namespace lib_song_debug {

// Song samples one pixel spans: the waveform file's samples per point (256 when there is no
// waveform file to say) times the zoom.
double samples_per_pixel(const song_debug_view_state_t *s);

}  // namespace lib_song_debug
