// What the programs' mark editors share (the beat grid editor and the cue point editor, full-screen
// modals over an editing deck): the zoom and what follows it, the deck's views that wait for the
// deck to run, the labels they rebuild, the copy of the beat grid that the beat grid editor edits,
// the save-or-discard question with the way out, and the "m:ss.mmm" time text. The editors
// themselves are in odj_mark_editor.h; a program's other deck screens use the kit's parts too. The
// deck's platter is reached through the program's own setter, as each SDK generation keeps it in a
// record of its own. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The editors' clock for times shown, and the places both give the same parts.
inline constexpr double ODJ_MARK_EDIT_SAMPLE_RATE = 44100;
inline constexpr odj_rect_t ODJ_MARK_EDIT_FRAME{0, 64, 128, 64};
inline constexpr odj_rect_t ODJ_MARK_EDIT_HEADER_FRAME{0, 0, 128, 7};
inline constexpr odj_rect_t ODJ_MARK_EDIT_WAVEFORM_FRAME{0, 12, 128, 32};
inline constexpr odj_rect_t ODJ_MARK_EDIT_ZOOM_STATUS_FRAME{2, 52, 29, 5};
inline constexpr float ODJ_MARK_EDIT_VALUE_Y = 50;

// ---- The zoom ------------------------------------------------------------------------------------------
// The zoom after `steps` encoder steps (each 7 % of the zoom), kept in the playback waveform's range.
double odj_mark_edit_zoom_after(double zoom, int32_t steps);
// The controls that zoom either editor.
bool odj_mark_edit_is_zoom_control(odj_control_id_t id);

// Sets the deck platter's scratch coefficient, wherever the deck's generation keeps it.
typedef void (*odj_mark_edit_scratch_fn)(odj_deck_t *deck, double coeff);

// The editing deck's views that follow the zoom; any may be null.
typedef struct {
    odj_view_t *waveform;
    odj_view_t *beatgrid;
    odj_view_t *cues;
    odj_view_t *loop;
} odj_mark_edit_views_t;

// Gives the views the zoom, lays the waveform's window out for it, and makes the deck's scratching
// follow it through `set_scratch` (skipped when null).
void odj_mark_edit_apply_zoom(odj_deck_t *deck, odj_mark_edit_scratch_fn set_scratch,
                              const odj_mark_edit_views_t &views, double zoom);

// What an editor does first with an event: every event that reaches it is its own, none acts while
// its save-or-discard question is up, and the zoom controls zoom (*zoom and everything that
// follows it). True when the event is left to the editor's own controls.
bool odj_mark_edit_take_event(odj_control_event_t *event, bool asking, double *zoom, odj_deck_t *deck,
                              odj_mark_edit_scratch_fn set_scratch, const odj_mark_edit_views_t &views);

// ---- The editing deck -----------------------------------------------------------------------------------
// The deck's decode node once the deck runs, null before: the status is read first (acquire), as
// it is what publishes the node.
odj_pipeline_node_t *odj_mark_edit_running_decode_node(odj_deck_t *deck);
// The deck's playback waveform view, added to `editor` behind `in_front` (the lowest of the marks
// and overlays drawn over it); null when the song has no waveform file.
odj_view_t *odj_mark_edit_add_waveform(odj_view_t *editor, odj_view_t *in_front, odj_deck_t *deck,
                                       odj_pipeline_node_t *decode, const odj_library_song_t *song, double zoom);
// The zoom status view follows the waveform (left alone while there is none).
void odj_mark_edit_follow_waveform(odj_view_t *zoom_status, odj_view_t *waveform);
// The cue point editor's loop view on the deck, added to `editor` behind `in_front`; null when it
// cannot be made.
odj_view_t *odj_mark_edit_add_loop(odj_view_t *editor, odj_view_t *in_front, odj_deck_t *deck, double zoom);
// The deck's published play head as a cue point's sample: whole samples, none before the song's start.
int64_t odj_mark_edit_head_sample(odj_deck_t *deck);

// The beat grid editor's steps per encoder step and unit of zoom: the grid start in samples and
// the tempo in BPM, each coarse and fine; and where its overlays lie.
inline constexpr double ODJ_MARK_EDIT_START_STEP_COARSE = 300;
inline constexpr double ODJ_MARK_EDIT_START_STEP_FINE = 60;
inline constexpr double ODJ_MARK_EDIT_BPM_STEP_COARSE = 0.1;
inline constexpr double ODJ_MARK_EDIT_BPM_STEP_FINE = 0.001;
inline constexpr odj_rect_t ODJ_MARK_EDIT_GRID_FRAME{0, 11, 128, 38};
inline constexpr odj_rect_t ODJ_MARK_EDIT_GRID_CUES_FRAME{0, 8, 128, 38};

// ---- The beat grid being edited -------------------------------------------------------------------------
// The beat grid editor's own copy of the song's tempo and grid start. Its overlay reads the copy
// through `song` (the copy and the song's id, nothing else); the song's record changes only on
// save, once, as the deck's threads read it, and a discard leaves it as it was.
typedef struct {
    odj_library_performance_t grid;
    odj_library_song_t song;
} odj_mark_edit_grid_t;

// The copy of `song`'s grid (its performance record needed) into a zero-filled `g`; a song without a
// tempo starts at `bpm_without_tempo`.
void odj_mark_edit_grid_copy(odj_mark_edit_grid_t *g, const odj_library_song_t *song, float bpm_without_tempo);
// The start moves by `samples` (truncated), never before the song's start.
void odj_mark_edit_grid_move_start(odj_mark_edit_grid_t *g, double samples);
// The tempo moves by `bpm`, never below the slowest a grid may have.
void odj_mark_edit_grid_move_bpm(odj_mark_edit_grid_t *g, double bpm);
// The beat grid editor's value row: the grid start as time beside its icon, the tempo ending at the
// metronome. `start_label` and `bpm_label` hold the labels shown (null at first).
void odj_mark_edit_show_grid_values(odj_view_t *editor, const odj_mark_edit_grid_t *g, odj_view_t **start_label,
                                    odj_view_t **bpm_label);
// The value row's two icons, added to `editor`.
void odj_mark_edit_add_grid_icons(odj_view_t *editor);
// Writes the copy into the song's performance record, marks that the song has a grid and stores
// the song's graph.
[[nodiscard]] odj_error_type_t odj_mark_edit_grid_save(const odj_mark_edit_grid_t *g, odj_library_song_t *song);

// ---- The editor's parts ---------------------------------------------------------------------------------
// `label` (may be null) replaced in `parent` by a white 6-point label of `text` when its text
// differs; it starts at `x`, or ends at `x` when `right_aligned`. The label now shown.
odj_view_t *odj_mark_edit_show_text(odj_view_t *parent, odj_view_t *label, const char *text, float x, float y,
                                    bool right_aligned = false);
// What the editor's modal draws beneath everything: its visible part black.
void odj_mark_edit_draw_background(odj_view_t *view, odj_view_clip_t *clip);
// A modal at the editor's place with the editor's map, draw, handler and state (freed by
// `free_state` with the view, which takes the modal's own); null, nothing taken, when it cannot
// be made.
odj_view_t *odj_mark_edit_new_modal(odj_control_map_id_t map, void *state, odj_view_fn free_state,
                                    odj_view_draw_fn draw, odj_view_event_fn handler);
// The editor's header: `name`, the song's title and a cancel glyph.
odj_view_t *odj_mark_edit_new_header(const char *name, const odj_library_song_t *song);
// Adds `part` to `view` when it was made; returns it.
odj_view_t *odj_mark_edit_add_part(odj_view_t *view, odj_view_t *part);

// Asks save or discard over the editor; the answer goes to `on_exit` with `editor`. False when the
// dialog cannot be made.
bool odj_mark_edit_ask_save(const char *question, odj_view_t *editor, odj_dialog_exit_fn on_exit);
// Closes the dialog and the editor below it.
void odj_mark_edit_close_dialog_and_editor();

// A song position in samples at 44100 Hz as "m:ss.mmm", each part cut, not rounded.
void odj_mark_edit_time_text(char *out, size_t size, double sample);
// A line of the editors' own on the standard output, flushed.
void odj_mark_edit_say(const char *line);

// An editor's state, of the editor's own type, owned by its view.
template <class Editor>
Editor *odj_mark_edit_state(odj_view_t *view) {
    return static_cast<Editor *>(view->state);
}
