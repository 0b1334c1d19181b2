// The song edit menu's two mark editors (lib_beatgrid_edit_view.cpp, lib_cuepoint_edit_view.cpp):
// their records, and what they share beyond the SDK's mark edit kit. Each is a full-screen modal
// over the menu's editing deck, which it holds from its making until its view is freed. UI thread.
#pragma once

#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/deck/odj_mark_edit_kit.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The beat grid editor's record, owned by its modal.
struct beatgrid_edit_view_state_t {
    odj_library_song_t *song;  // the song edit menu's graph; its grid changes on save only
    odj_view_t *zoom_status;
    odj_view_t *start_time;     // the grid start's label
    odj_view_t *bpm;            // the tempo's label
    odj_mark_edit_grid_t grid;  // the tempo and grid start being edited, as the overlay reads them
    float bpm_val;              // the song's tempo when the editor opened, which a discard keeps
    odj_view_t *waveform;       // once the deck runs, when the song has a waveform file
    bool waveform_tried;
    odj_view_t *beatgrid;
    odj_view_t *cuepoints;
    odj_view_t *header;
    odj_view_t *playhead;
    odj_deck_t *deck;  // held
    odj_dj_deck_state_t *deck_state;
    double zoom_val;
    void (*cb)();  // after a save
    bool asking;   // the save-or-discard dialog is up
};

// The cue point editor's record, owned by its modal.
struct cuepoint_edit_view_state_t {
    odj_library_song_t *song;          // the song edit menu's graph
    odj_library_cuepoint_t *cuepoint;  // the record being edited, freed with the modal
    odj_view_t *flag_view;
    odj_view_t *zoom_status;
    odj_view_t *time;
    odj_view_t *waveform;  // the waveform and the loop once the deck runs: both take its decode node
    odj_view_t *beatgrid;
    odj_view_t *header;
    odj_view_t *loop_view;
    odj_view_t *loop_icon;
    odj_view_t *beat, *zoom, *loop_label;  // not used
    odj_view_t *head_line;                 // the play head's mark, in front of the loop
    bool deck_views_made;
    odj_deck_t *deck;  // held
    bool snap_to_bg;   // false
    odj_dj_deck_state_t *deck_state;
    double zoom_val;
    void (*cb)();  // after a save
    // Where the jog sends the head, until it stands there: a step turned while the deck still
    // takes the one before goes on from it (-1: nothing pending). `jog_asked` once the deck has
    // taken the needle drop to it, from the head it stood on then (`jog_asked_from`).
    double jog_target;
    bool jog_asked;
    double jog_asked_from;
    bool asking;  // the save-or-discard dialog is up
};

// The editors' records, or null for any other view.
beatgrid_edit_view_state_t *beatgrid_edit_view_state(odj_view_t *view);
cuepoint_edit_view_state_t *cuepoint_edit_view_state(odj_view_t *view);

// This generation keeps the platter in its own record of the deck.
inline void lib_mark_edit_set_scratch(odj_deck_t *deck, double coeff) {
    if (odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(deck))
        ext->controls.platter.scratch_coeff = coeff;
}
