// The beat grid editor: the song's tempo and the sample its grid starts at, set against the editing
// deck's waveform with the grid and the cue points drawn over it.
//
// The edits live in the editor's own copy of the grid, which its overlay reads, and reach the
// song's record only on save: the deck's threads read that record, and the song edit menu stores
// its graph again whenever another field changes, so a discarded value must never be in it.
#include <cstdio>
#include <memory>
#include <new>

#include "lib_mark_edit.h"
#include "lib_song_edit.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"

namespace lib_beatgrid_edit {
namespace {

// The opening zoom, as the single-precision 1.7 it was first written as.
constexpr double kOpeningZoom = double(1.7f);
// A song without a tempo is edited from the commonest one.
constexpr float kBpmWithoutTempo = 120;

constexpr odj_rect_t kPlayHeadFrame{60, 25, 7, 26};

beatgrid_edit_view_state_t *bg_editor_of(odj_view_t *view) {
    return odj_mark_edit_state<beatgrid_edit_view_state_t>(view);
}

void bg_free_editor(odj_view_t *view) {
    beatgrid_edit_view_state_t *e = bg_editor_of(view);
    if (e && e->deck) odj_deck_let_go(e->deck);
    delete e;
    view->state = nullptr;
}

odj_mark_edit_views_t bg_zoomed(const beatgrid_edit_view_state_t *e) {
    return {e->waveform, e->beatgrid, e->cuepoints, nullptr};
}

void bg_draw(odj_view_t *view, odj_view_clip_t *clip) {
    beatgrid_edit_view_state_t *e = bg_editor_of(view);
    odj_mark_edit_draw_background(view, clip);
    if (!e->waveform_tried) {
        if (odj_pipeline_node_t *decode = odj_mark_edit_running_decode_node(e->deck)) {
            e->waveform_tried = true;
            // Beneath the play head and the overlays.
            e->waveform = odj_mark_edit_add_waveform(view, e->playhead ? e->playhead : e->beatgrid, e->deck, decode,
                                                     e->song, e->zoom_val);
        }
    }
    odj_mark_edit_follow_waveform(e->zoom_status, e->waveform);
    odj_mark_edit_show_grid_values(view, &e->grid, &e->start_time, &e->bpm);
}

void bg_answered(odj_view_t *, void *data, bool save) {
    auto *view = static_cast<odj_view_t *>(data);
    beatgrid_edit_view_state_t *e = view ? bg_editor_of(view) : nullptr;
    if (e && save) {
        if (odj_mark_edit_grid_save(&e->grid, e->song) != ODJ_ERROR_OKAY)
            odj_mark_edit_say("beatgrid edit: the song's grid could not be stored\n");
        if (e->cb) e->cb();
    }
    odj_mark_edit_close_dialog_and_editor();
}

void bg_handle_event(odj_view_t *view, odj_control_event_t *event) {
    beatgrid_edit_view_state_t *e = bg_editor_of(view);
    if (!odj_mark_edit_take_event(event, e->asking, &e->zoom_val, e->deck, lib_mark_edit_set_scratch, bg_zoomed(e)))
        return;
    const double steps = event->i_val;
    switch (event->id) {
    case ODJ_UI_CONTROL_TONE_2_ADJUST_0:
        odj_mark_edit_grid_move_start(&e->grid, steps * ODJ_MARK_EDIT_START_STEP_COARSE * e->zoom_val);
        break;
    case ODJ_UI_CONTROL_TONE_2_ADJUST_1:
        odj_mark_edit_grid_move_start(&e->grid, steps * ODJ_MARK_EDIT_START_STEP_FINE * e->zoom_val);
        break;
    case ODJ_UI_CONTROL_TONE_3_ADJUST_0:
        odj_mark_edit_grid_move_bpm(&e->grid, steps * ODJ_MARK_EDIT_BPM_STEP_COARSE * e->zoom_val);
        break;
    case ODJ_UI_CONTROL_TONE_3_ADJUST_1:
        odj_mark_edit_grid_move_bpm(&e->grid, steps * ODJ_MARK_EDIT_BPM_STEP_FINE * e->zoom_val);
        break;
    case ODJ_UI_CONTROL_NAV_RELEASE_0:
        e->asking = odj_mark_edit_ask_save("Save beat grid changes?", view, bg_answered);
        break;
    default: break;
    }
}

}  // namespace
}  // namespace lib_beatgrid_edit

beatgrid_edit_view_state_t *beatgrid_edit_view_state(odj_view_t *view) {
    using namespace lib_beatgrid_edit;
    return view && view->handle_control_event == bg_handle_event ? bg_editor_of(view) : nullptr;
}

odj_view_t *new_beatgrid_edit_view(odj_library_song_t *song, odj_deck_t *deck, void (*cb)()) {
    using namespace lib_beatgrid_edit;
    if (!song || !song->performance || !deck) return nullptr;
    std::unique_ptr<beatgrid_edit_view_state_t> owned(new (std::nothrow) beatgrid_edit_view_state_t{});
    if (!owned) return nullptr;
    beatgrid_edit_view_state_t *e = owned.get();
    e->song = song;
    e->cb = cb;
    e->zoom_val = kOpeningZoom;
    e->deck_state = odj_dj_deck_state(deck);
    odj_mark_edit_grid_copy(&e->grid, song, kBpmWithoutTempo);
    e->bpm_val = song->performance->bpm;
    odj_view_t *view =
        odj_mark_edit_new_modal(ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID, e, bg_free_editor, bg_draw, bg_handle_event);
    if (!view) return nullptr;
    (void)owned.release();
    // From here the view's free lets the deck go.
    odj_deck_hold(deck);
    e->deck = deck;

    e->header = odj_mark_edit_add_part(view, odj_mark_edit_new_header("Beatgrid", song));
    e->playhead = odj_mark_edit_add_part(view, odj_new_asset_view_in(ODJ_UI_ASSET_DJ_HEAD_TOP, kPlayHeadFrame));
    e->beatgrid =
        odj_mark_edit_add_part(view, odj_new_edit_beatgrid_view(&ODJ_MARK_EDIT_GRID_FRAME, ODJ_BEATGRID_STYLE_EDIT,
                                                                deck, &e->grid.song, e->zoom_val));
    e->cuepoints = odj_mark_edit_add_part(
        view, odj_new_cuepoint_view(&ODJ_MARK_EDIT_GRID_CUES_FRAME, ODJ_CUEPOINT_STYLE_EDIT, deck, song, e->zoom_val));
    e->zoom_status = odj_mark_edit_add_part(view, odj_new_zoom_status_view(&ODJ_MARK_EDIT_ZOOM_STATUS_FRAME));
    odj_mark_edit_add_grid_icons(view);
    if (!e->beatgrid || !e->cuepoints || !e->zoom_status) {
        odj_free_view(view);
        return nullptr;
    }
    return view;
}
