// The programs' two mark editors, full-screen modals over a song editor's editing deck: the beat
// grid editor sets the song's tempo and the sample its grid starts at; the cue point editor places
// one cue point (a new one or one the song has) at the deck's play head. Each asks save or discard
// on leaving and, on save, stores and tells the program. Built on the mark edit kit.
//
// What differs between the programs comes in through one constant record each program fills: how
// its deck's generation sets the platter and drops the head, and the editors' look and maps. Each
// editor holds the deck from its making until its view is freed. UI thread.
#pragma once

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_mark_edit_kit.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// What an editor tells the program after a save: the editor leaving and the song.
typedef void (*odj_mark_editor_saved_fn)(odj_view_t *editor, odj_library_song_t *song);

// One editor's controls and opening zoom in a program.
typedef struct {
    double opening_zoom;
    odj_control_map_id_t map_at_station_1;  // the editor's controls over a deck at station 1
    odj_control_map_id_t map_elsewhere;     // and over a deck at any other station
} odj_mark_editor_controls_t;

// A program's mark editors.
typedef struct {
    // ---- The editing deck's generation ----
    // Sets the platter's scratch coefficient, which follows the zoom.
    odj_mark_edit_scratch_fn set_scratch;
    // Asks the deck to drop its head at `sample`; true when the deck took the request. Null: the
    // program's deck is not sent anywhere by the editors (the cue point editor's jog moves nothing,
    // and the head stays where it is when the editor opens).
    bool (*ask_needle_drop)(odj_deck_t *deck, double sample);
    // Whether no needle drop waits for the deck's threads any more. Null: none ever waits.
    bool (*needle_drop_done)(odj_deck_t *deck);
    // The cue point editor's jog step in beat grid units (the deck's quantize value); NaN when the
    // deck has none. Null: the jog moves nothing.
    double (*quantize_step)(odj_deck_t *deck);

    // ---- The beat grid editor ----
    odj_mark_editor_controls_t beatgrid;
    odj_ui_asset_t play_head;  // the play head's mark above the grid, in `play_head_frame`
    odj_rect_t play_head_frame;
    // The tempo's encoders: each step moves it by the coarse or the fine step (times the zoom).
    odj_control_id_t bpm_coarse_control;
    odj_control_id_t bpm_fine_control;

    // ---- The cue point editor ----
    odj_mark_editor_controls_t cuepoint;
    odj_ui_asset_t head_line;  // the line at the centre the cue point stands on
    odj_ui_asset_t cue_icon;   // beside the time text
} odj_mark_editor_setup_t;

// The beat grid editor's record, owned by its view.
typedef struct {
    const odj_mark_editor_setup_t *setup;
    odj_library_song_t *song;  // the song editor's graph; its grid changes on save only
    odj_deck_t *deck;          // held
    odj_mark_editor_saved_fn saved;
    odj_mark_edit_grid_t grid;  // the tempo and grid start being edited, as the overlay reads them
    double zoom_val;
    odj_view_t *waveform;  // once the deck runs, when the song has a waveform file
    bool waveform_tried;
    odj_view_t *header;
    odj_view_t *playhead;
    odj_view_t *beatgrid;
    odj_view_t *cuepoints;
    odj_view_t *zoom_status;
    odj_view_t *start_time;  // the grid start's label
    odj_view_t *bpm;         // the tempo's label
    bool asking;             // the save-or-discard dialog is up
} odj_beatgrid_editor_t;

// The cue point editor's record, owned by its view.
typedef struct {
    const odj_mark_editor_setup_t *setup;
    odj_library_song_t *song;  // the song editor's graph
    odj_deck_t *deck;          // held
    odj_mark_editor_saved_fn saved;
    odj_library_cuepoint_t *cuepoint;  // the record being edited, freed with the view
    double zoom_val;
    odj_view_t *waveform;  // the waveform and the loop once the deck runs: both take its decode node
    odj_view_t *loop_view;
    bool deck_views_made;
    odj_view_t *header;
    odj_view_t *beatgrid;
    odj_view_t *head_line;  // in front of the loop
    odj_view_t *flag_view;
    odj_view_t *zoom_status;
    odj_view_t *icon;
    odj_view_t *time;
    // Where the jog sends the head, until it stands there: a step turned while the deck still
    // takes the one before goes on from it (-1: nothing pending). `jog_asked` once the deck has
    // taken the needle drop to it, from the head it stood on then (`jog_asked_from`).
    double jog_target;
    bool jog_asked;
    double jog_asked_from;
    bool asking;  // the save-or-discard dialog is up
} odj_cuepoint_editor_t;

// The beat grid editor over `song` (edited in place on save; its performance record needed) and
// the editing `deck`; the caller pushes it on the root view. Null when it cannot be made.
odj_view_t *odj_new_beatgrid_editor(const odj_mark_editor_setup_t *setup, odj_library_song_t *song, odj_deck_t *deck,
                                    odj_mark_editor_saved_fn saved);
// The cue point editor for the song's cue point `cuepoint_id`, or for a new one when it is null;
// the caller pushes it on the root view. Null when it cannot be made.
odj_view_t *odj_new_cuepoint_editor(const odj_mark_editor_setup_t *setup, odj_library_song_t *song,
                                    const char *cuepoint_id, odj_deck_t *deck, odj_mark_editor_saved_fn saved);

// The editors' records, or null for any other view.
odj_beatgrid_editor_t *odj_beatgrid_editor_state(odj_view_t *view);
odj_cuepoint_editor_t *odj_cuepoint_editor_state(odj_view_t *view);
