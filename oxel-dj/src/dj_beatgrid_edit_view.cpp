// The beat grid editor: the song's tempo and the sample its grid starts at, set against the
// preview deck's waveform with the grid and the cue points drawn over it.
//
// The edits live in the editor's own copy of the grid, which its overlay reads, and reach the
// song's record only on save: the preview deck's threads read that record, so it changes once, not
// at every step, and a discard leaves it as it was.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>

#include "dj_mark_edit.h"
#include "dj_mark_edit_common.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"

// Inside the shared namespace, whose names it uses: a unity batch's file-local names stay behind them.
namespace dj_mark_edit::beatgrid_edit {

constexpr double kOpeningZoom = 1.7;
// Grid start steps, in samples per step and unit of zoom.
constexpr double kCoarseStartStep = 300;
constexpr double kFineStartStep = 60;
// BPM steps per step and unit of zoom.
constexpr double kFineBpmStep = 0.001;
constexpr double kCoarseBpmStep = 0.1;
// The slowest tempo the grid may have: at 0 or below a grid unit would be endless on the deck's
// threads.
constexpr float kMinBpm = 1.0f;

constexpr odj_rect_t kPlayHeadFrame{60, 25, 5, 7};
constexpr odj_rect_t kGridFrame{0, 11, 128, 38};
constexpr odj_rect_t kCuesFrame{0, 8, 128, 38};
constexpr odj_point_t kStartIconAt{39, 52};
constexpr odj_point_t kBpmIconAt{83, 52};
constexpr float kStartTextX = 48;
constexpr float kBpmTextRight = 117;

struct beatgrid_edit_t {
    odj_library_song_t *song;  // the song editor's; its grid is written on save only
    odj_deck_t *deck;
    dj_mark_edit_saved_fn callback;
    // The grid being edited, as the overlay reads it: a song whose only record is this performance.
    odj_library_performance_t grid;
    odj_library_song_t grid_song;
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

beatgrid_edit_t *editor_of(odj_view_t *view) { return editor_state<beatgrid_edit_t>(view); }

zoomed_views_t zoomed(const beatgrid_edit_t *e) { return {e->waveform, e->beatgrid, e->cues, nullptr}; }

void draw_editor(odj_view_t *view, odj_view_clip_t *clip) {
    beatgrid_edit_t *e = editor_of(view);
    draw_background(view, clip);
    if (!e->waveform_tried) {
        if (odj_pipeline_node_t *decode = running_decode_node(e->deck)) {
            e->waveform_tried = true;
            e->waveform =
                add_waveform(view, e->head_mark ? e->head_mark : e->beatgrid, e->deck, decode, e->song, e->zoom);
        }
    }
    follow_waveform(e->zoom_status, e->waveform);
    char text[32];
    dj_mark_edit_time_text(text, sizeof text, e->grid.beat_grid_start_sample);
    e->start_label = show_text(view, e->start_label, text, kStartTextX, kValueY);
    std::snprintf(text, sizeof text, "%1.3f", double(e->grid.bpm));
    e->bpm_label = show_text(view, e->bpm_label, text, kBpmTextRight, kValueY, true);
}

void move_start(beatgrid_edit_t *e, int32_t steps, double per_step) {
    const double sum = double(e->grid.beat_grid_start_sample) + double(steps) * per_step * e->zoom;
    e->grid.beat_grid_start_sample = int(std::clamp(sum, 0.0, double(INT_MAX)));
}

float floored_bpm(double bpm) { return bpm >= double(kMinBpm) ? float(bpm) : kMinBpm; }

void move_bpm(beatgrid_edit_t *e, int32_t steps, double per_step) {
    e->grid.bpm = floored_bpm(double(e->grid.bpm) + double(steps) * per_step * e->zoom);
}

void answered(odj_view_t *, void *data, bool save) {
    auto *view = static_cast<odj_view_t *>(data);
    beatgrid_edit_t *e = view ? editor_of(view) : nullptr;
    if (e && save && e->song && e->song->performance) {
        odj_library_performance_t *p = e->song->performance;
        // A song that came without a tempo and whose BPM was never stepped gets the floor too.
        p->bpm = floored_bpm(e->grid.bpm);
        p->beat_grid_start_sample = e->grid.beat_grid_start_sample;
        p->has_beat_grid = true;
        if (odj_library_store_song_graph(e->song, odj_library_db()) != ODJ_ERROR_OKAY)
            say("beatgrid edit: the song's grid could not be stored\n");
        if (e->callback) e->callback(view, e->song);
    }
    close_dialog_and_editor();
}

void handle_event(odj_view_t *view, odj_control_event_t *event) {
    beatgrid_edit_t *e = editor_of(view);
    if (!take_event(e, event, zoomed(e))) return;
    const int32_t s = event->i_val;
    switch (event->id) {
    case ODJ_UI_CONTROL_TONE_2_ADJUST_0: move_start(e, s, kCoarseStartStep); break;
    case ODJ_UI_CONTROL_TONE_2_ADJUST_1: move_start(e, s, kFineStartStep); break;
    case ODJ_UI_CONTROL_TONE_3_ADJUST_0: move_bpm(e, s, kFineBpmStep); break;
    case ODJ_UI_CONTROL_TONE_3_ADJUST_1: move_bpm(e, s, kCoarseBpmStep); break;
    case ODJ_UI_CONTROL_NAV_RELEASE_0: e->asking = ask_save("Save beat grid changes?", view, answered); break;
    default: break;
    }
}

// The editor's copy of the song's grid, for the overlay.
void copy_grid(beatgrid_edit_t *e) {
    const odj_library_performance_t &p = *e->song->performance;
    std::snprintf(e->grid.entity_id, sizeof e->grid.entity_id, "%s", p.entity_id);
    e->grid.sample_length = p.sample_length;
    e->grid.bpm = p.bpm;
    e->grid.has_beat_grid = p.has_beat_grid;
    e->grid.beat_grid_start_sample = std::max(int(p.beat_grid_start_sample), 0);
    std::snprintf(e->grid_song.entity_id, sizeof e->grid_song.entity_id, "%s", e->song->entity_id);
    e->grid_song.performance = &e->grid;
}

odj_view_t *sprite_at(odj_ui_asset_t id, odj_point_t at) {
    return odj_new_asset_view_at(odj_ui_assets[id], nullptr, at);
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
    copy_grid(e);
    const odj_control_map_id_t map = deck->station == ODJ_DECK_STATION_1 ? ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID
                                                                         : ODJ_CONTROL_MAP_STATION_2_EDIT_BEATGRID;
    odj_view_t *view = new_editor_modal(map, e, free_editor_state<beatgrid_edit_t>, draw_editor, handle_event);
    if (!view) return nullptr;
    (void)owned.release();

    add_part(view, new_header("Beatgrid", song));
    e->head_mark = add_part(view, odj_new_asset_view_in(ODJ_UI_ASSET_DJ_PLAYBACK_HEAD, kPlayHeadFrame));
    e->beatgrid =
        add_part(view, odj_new_edit_beatgrid_view(&kGridFrame, ODJ_BEATGRID_STYLE_EDIT, deck, &e->grid_song, e->zoom));
    e->cues = add_part(view, odj_new_cuepoint_view(&kCuesFrame, ODJ_CUEPOINT_STYLE_EDIT, deck, song, e->zoom));
    e->zoom_status = add_part(view, odj_new_zoom_status_view(&kZoomStatusFrame));
    add_part(view, sprite_at(ODJ_UI_ASSET_BG_START, kStartIconAt));
    add_part(view, sprite_at(ODJ_UI_ASSET_METRONOME, kBpmIconAt));
    if (!e->beatgrid || !e->cues || !e->zoom_status) {
        odj_free_view(view);
        return nullptr;
    }
    return view;
}

}  // namespace dj_mark_edit::beatgrid_edit

odj_view_t *new_beatgrid_edit_view(odj_library_song_t *song, odj_deck_t *deck, dj_mark_edit_saved_fn callback) {
    return dj_mark_edit::beatgrid_edit::new_editor(song, deck, callback);
}
