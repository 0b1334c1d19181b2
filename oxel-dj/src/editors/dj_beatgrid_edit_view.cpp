// The beat grid editor: the song's tempo and the sample its grid starts at, set against the
// preview deck's waveform with the grid and the cue points drawn over it.
//
// The edits live in the editor's own copy of the grid, which its overlay reads, and reach the
// song's record only on save: the preview deck's threads read that record, so it changes once, not
// at every step, and a discard leaves it as it was.
#include <cstdio>
#include <memory>
#include <new>

#include "dj_mark_edit.h"
#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_mark_edit_kit.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"

namespace dj_beatgrid_edit {

constexpr double kOpeningZoom = 1.7;
// "Add BPM": a song without a tempo is edited from this one, which reaches the song only when the
// performer saves (a discard leaves it without a tempo).
constexpr float kTempoToAdd = 120;

constexpr odj_rect_t kPlayHeadFrame{60, 25, 5, 7};

struct beatgrid_edit_t {
    odj_library_song_t *song;  // the song editor's; its grid is written on save only
    odj_deck_t *deck;
    dj_mark_edit_saved_fn callback;
    odj_mark_edit_grid_t grid;  // what is being edited, as the overlay reads it
    double zoom;
    odj_view_t *waveform;  // once the deck runs and when the song has a waveform file
    bool waveform_tried;
    odj_view_t *head_mark;
    odj_view_t *beatgrid;
    odj_view_t *cues;
    odj_view_t *zoom_status;
    odj_view_t *start_label;
    odj_view_t *bpm_label;
    bool asking;  // the save-or-discard dialog is up
};

beatgrid_edit_t *editor_of(odj_view_t *view) { return odj_mark_edit_state<beatgrid_edit_t>(view); }

void free_editor(odj_view_t *view) {
    delete editor_of(view);
    view->state = nullptr;
}

odj_mark_edit_views_t zoomed(const beatgrid_edit_t *e) { return {e->waveform, e->beatgrid, e->cues, nullptr}; }

void set_scratch(odj_deck_t *deck, double coeff) { deck->controls.platter.scratch_coeff = coeff; }

void draw_editor(odj_view_t *view, odj_view_clip_t *clip) {
    beatgrid_edit_t *e = editor_of(view);
    odj_mark_edit_draw_background(view, clip);
    if (!e->waveform_tried) {
        if (odj_pipeline_node_t *decode = odj_mark_edit_running_decode_node(e->deck)) {
            e->waveform_tried = true;
            e->waveform = odj_mark_edit_add_waveform(view, e->head_mark ? e->head_mark : e->beatgrid, e->deck, decode,
                                                     e->song, e->zoom);
        }
    }
    odj_mark_edit_follow_waveform(e->zoom_status, e->waveform);
    odj_mark_edit_show_grid_values(view, &e->grid, &e->start_label, &e->bpm_label);
}

void move_start(beatgrid_edit_t *e, int32_t steps, double per_step) {
    odj_mark_edit_grid_move_start(&e->grid, double(steps) * per_step * e->zoom);
}

void move_bpm(beatgrid_edit_t *e, int32_t steps, double per_step) {
    odj_mark_edit_grid_move_bpm(&e->grid, double(steps) * per_step * e->zoom);
}

void answered(odj_view_t *, void *data, bool save) {
    auto *view = static_cast<odj_view_t *>(data);
    beatgrid_edit_t *e = view ? editor_of(view) : nullptr;
    if (e && save && e->song && e->song->performance) {
        if (odj_mark_edit_grid_save(&e->grid, e->song) != ODJ_ERROR_OKAY)
            odj_mark_edit_say("beatgrid edit: the song's grid could not be stored\n");
        if (e->callback) e->callback(view, e->song);
    }
    odj_mark_edit_close_dialog_and_editor();
}

void handle_event(odj_view_t *view, odj_control_event_t *event) {
    beatgrid_edit_t *e = editor_of(view);
    if (!odj_mark_edit_take_event(event, e->asking, &e->zoom, e->deck, set_scratch, zoomed(e))) return;
    const int32_t s = event->i_val;
    switch (event->id) {
    case ODJ_UI_CONTROL_TONE_2_ADJUST_0: move_start(e, s, ODJ_MARK_EDIT_START_STEP_COARSE); break;
    case ODJ_UI_CONTROL_TONE_2_ADJUST_1: move_start(e, s, ODJ_MARK_EDIT_START_STEP_FINE); break;
    case ODJ_UI_CONTROL_TONE_3_ADJUST_0: move_bpm(e, s, ODJ_MARK_EDIT_BPM_STEP_FINE); break;
    case ODJ_UI_CONTROL_TONE_3_ADJUST_1: move_bpm(e, s, ODJ_MARK_EDIT_BPM_STEP_COARSE); break;
    case ODJ_UI_CONTROL_NAV_RELEASE_0:
        e->asking = odj_mark_edit_ask_save("Save beat grid changes?", view, answered);
        break;
    default: break;
    }
}

odj_view_t *new_editor(odj_library_song_t *song, odj_deck_t *deck, dj_mark_edit_saved_fn callback) {
    if (!song || !song->performance || !deck) return nullptr;
    std::unique_ptr<beatgrid_edit_t> owned(new (std::nothrow) beatgrid_edit_t{});
    if (!owned) return nullptr;
    beatgrid_edit_t *e = owned.get();
    e->song = song;
    e->deck = deck;
    e->callback = callback;
    e->zoom = kOpeningZoom;
    odj_mark_edit_grid_copy(&e->grid, song, kTempoToAdd);
    const odj_control_map_id_t map = deck->station == ODJ_DECK_STATION_1 ? ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID
                                                                         : ODJ_CONTROL_MAP_STATION_2_EDIT_BEATGRID;
    odj_view_t *view = odj_mark_edit_new_modal(map, e, free_editor, draw_editor, handle_event);
    if (!view) return nullptr;
    (void)owned.release();

    odj_mark_edit_add_part(view, odj_mark_edit_new_header("Beatgrid", song));
    e->head_mark = odj_mark_edit_add_part(view, odj_new_asset_view_in(ODJ_UI_ASSET_DJ_PLAYBACK_HEAD, kPlayHeadFrame));
    e->beatgrid = odj_mark_edit_add_part(
        view,
        odj_new_edit_beatgrid_view(&ODJ_MARK_EDIT_GRID_FRAME, ODJ_BEATGRID_STYLE_EDIT, deck, &e->grid.song, e->zoom));
    e->cues = odj_mark_edit_add_part(
        view, odj_new_cuepoint_view(&ODJ_MARK_EDIT_GRID_CUES_FRAME, ODJ_CUEPOINT_STYLE_EDIT, deck, song, e->zoom));
    e->zoom_status = odj_mark_edit_add_part(view, odj_new_zoom_status_view(&ODJ_MARK_EDIT_ZOOM_STATUS_FRAME));
    odj_mark_edit_add_grid_icons(view);
    if (!e->beatgrid || !e->cues || !e->zoom_status) {
        odj_free_view(view);
        return nullptr;
    }
    return view;
}

}  // namespace dj_beatgrid_edit

odj_view_t *new_beatgrid_edit_view(odj_library_song_t *song, odj_deck_t *deck, dj_mark_edit_saved_fn callback) {
    return dj_beatgrid_edit::new_editor(song, deck, callback);
}
