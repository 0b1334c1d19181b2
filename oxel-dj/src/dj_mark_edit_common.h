// What the beat grid and cue point editors share: the zoom and what follows it, the preview deck's
// views that wait for the deck to run, the labels they rebuild, and the save-or-discard question
// with the way out. UI thread.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

namespace dj_mark_edit {

constexpr double kSampleRate = 44100;
constexpr odj_rect_t kEditorFrame{0, 64, 128, 64};
constexpr odj_rect_t kHeaderFrame{0, 0, 128, 7};
constexpr odj_rect_t kWaveformFrame{0, 12, 128, 32};
constexpr odj_rect_t kZoomStatusFrame{2, 52, 29, 5};
constexpr float kValueY = 50;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// The zoom after `steps` encoder steps (each 7 % of the zoom), kept in the playback waveform's range.
double zoom_after(double zoom, int32_t steps);
// The controls that zoom either editor.
bool is_zoom_control(odj_control_id_t id);

// The preview deck's views that follow the zoom; any may be null.
struct zoomed_views_t {
    odj_view_t *waveform;
    odj_view_t *beatgrid;
    odj_view_t *cues;
    odj_view_t *loop;
};
// Gives the views the zoom, lays the waveform's window out for it, and makes the preview deck's
// scratching follow it.
void apply_zoom(odj_deck_t *deck, const zoomed_views_t &views, double zoom);

// The deck's decode node once the deck runs, null before: the status is read first, as it is what
// publishes the node.
odj_pipeline_node_t *running_decode_node(odj_deck_t *deck);
// The deck's playback waveform view, added to `editor` behind `in_front` (the lowest of the marks
// and overlays drawn over it); null when the song has no waveform file.
odj_view_t *add_waveform(odj_view_t *editor, odj_view_t *in_front, odj_deck_t *deck, odj_pipeline_node_t *decode,
                         const odj_library_song_t *song, double zoom);
// The zoom status view follows the waveform (left alone while there is none).
void follow_waveform(odj_view_t *zoom_status, odj_view_t *waveform);

// `label` (may be null) replaced in `parent` by a 6-point label of `text` when its text differs;
// it starts at `x`, or ends at `x` when `right_aligned`. The label now shown.
odj_view_t *show_text(odj_view_t *parent, odj_view_t *label, const char *text, float x, float y,
                      bool right_aligned = false);
// What the editor's modal draws beneath everything: its visible part black.
void draw_background(odj_view_t *view, odj_view_clip_t *clip);

// A modal at the editor's place with the editor's map, draw, handler and state (freed by
// `free_state` with the view, which takes the modal's own); null, nothing taken, when it cannot
// be made.
odj_view_t *new_editor_modal(odj_control_map_id_t map, void *state, odj_view_fn free_state, odj_view_draw_fn draw,
                             odj_view_event_fn handler);
// The editor's header: `name`, the song's title and a cancel glyph.
odj_view_t *new_header(const char *name, const odj_library_song_t *song);
// Adds `part` to `view` when it was made; returns it.
odj_view_t *add_part(odj_view_t *view, odj_view_t *part);

// Asks save or discard over the editor; the answer goes to `on_exit` with `editor`. False when the
// dialog cannot be made.
bool ask_save(const char *question, odj_view_t *editor, odj_dialog_exit_fn on_exit);
// Closes the dialog and the editor below it.
void close_dialog_and_editor();

void say(const char *line);

// An editor's state, of the editor's own type, owned by its view.
template <class Editor>
Editor *editor_state(odj_view_t *view) {
    return static_cast<Editor *>(view->state);
}
template <class Editor>
void free_editor_state(odj_view_t *view) {
    delete editor_state<Editor>(view);
    view->state = nullptr;
}

// What both editors do first with an event: every event that reaches them is theirs, none acts
// while the save-or-discard question is up, and the zoom controls zoom. True when the event is left
// to the editor's own controls.
template <class Editor>
bool take_event(Editor *e, odj_control_event_t *event, const zoomed_views_t &views) {
    if (event->blocked) return false;
    event->blocked = true;
    if (e->asking) return false;
    if (!is_zoom_control(event->id)) return true;
    e->zoom = zoom_after(e->zoom, event->i_val);
    apply_zoom(e->deck, views, e->zoom);
    return false;
}

}  // namespace dj_mark_edit
