// The song editor's two mark editors, modals over it that work on its preview deck: the beat grid
// editor sets the song's tempo and the sample its grid starts at; the cue point editor places one
// cue point (a new one or one the song has) at the preview deck's play head. Each asks save or
// discard on leaving and, on save, stores and tells the song editor. They are the SDK's mark
// editors, set up for this program's deck and layout. UI thread.
#pragma once

#include <cstddef>

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/deck/odj_mark_editor.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// What a mark editor tells the song editor after a save: the editor leaving and the song.
typedef odj_mark_editor_saved_fn dj_mark_edit_saved_fn;

// The beat grid editor over `song` (the song editor's graph, edited in place) and its preview
// `deck`; the caller pushes it on the root view. Null when it cannot be made.
odj_view_t *new_beatgrid_edit_view(odj_library_song_t *song, odj_deck_t *deck, dj_mark_edit_saved_fn callback);

// The cue point editor for the song's cue point `cuepoint_id`, or for a new one when it is null;
// the caller pushes it on the root view. Null when it cannot be made.
odj_view_t *new_cuepoint_edit_view(odj_library_song_t *song, const char *cuepoint_id, odj_deck_t *deck,
                                   dj_mark_edit_saved_fn callback);

// A song position in samples at 44100 Hz as "m:ss.mmm".
inline void dj_mark_edit_time_text(char *out, size_t size, double sample) {
    odj_mark_edit_time_text(out, size, sample);
}
