/*
 * Supplies what editors of a song's marks have in common: the modal and its header, the waveform
 * and loop overlay, zoom handling, an editable copy of the beat grid and the save question.
 * Control events go through odj_mark_edit_take_event, which turns zoom steps into a new zoom and
 * writes it to the waveform and its overlays together, so that marks stay over the sound they
 * belong to. Grid edits change only the copy until odj_mark_edit_grid_save writes them to the song
 * and the library.
 */
#include "oxeldj/ui/deck/odj_mark_edit_kit.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace mark_edit_kit {
namespace {

constexpr double kZoomPerStep = 0.07;
// The platter's scratch reach per unit of zoom: a scratch moves the head about as far on the
// screen whatever the zoom.
constexpr double kScratchPerZoom = 600;
// The slowest tempo a grid may have: at 0 or below a grid unit would be endless on the deck's
// threads.
constexpr float kMinBpm = 1.0f;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The beat grid editor's value row.
constexpr float kGridStartTextX = 48;
constexpr float kGridBpmTextRight = 117;
constexpr odj_point_t kGridStartIconAt{39, 52};
constexpr odj_point_t kGridBpmIconAt{83, 52};

// The modal's own draw, which fills its visible part black: the editors draw it beneath theirs.
odj_view_draw_fn g_modal_draw = nullptr;

// NaN fails the comparison too, so it becomes the floor just as 0 or a negative tempo does.
float floored_bpm(double bpm) { return bpm >= double(kMinBpm) ? float(bpm) : kMinBpm; }

}  // namespace
}  // namespace mark_edit_kit

double odj_mark_edit_zoom_after(double zoom, int32_t steps) {
    // The steps of one event are added, not compounded: from zoom 10, one step gives 9.3, two give
    // 8.6 and -1 gives 10.7. Fifteen steps would make the factor -0.05; the negated test that
    // follows catches that and NaN.
    const double z = zoom * (1 - mark_edit_kit::kZoomPerStep * double(steps));
    // Many steps at once would turn the zoom over: the finest zoom is as far as it goes.
    if (!(z >= ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN)) return ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN;
    return std::min(z, ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX);
}

bool odj_mark_edit_is_zoom_control(odj_control_id_t id) {
    return id == ODJ_UI_CONTROL_JOG_ADJUST_1 || id == ODJ_UI_CONTROL_JOG_ADJUST_2 ||
           id == ODJ_UI_CONTROL_TONE_1_ADJUST_0;
}

// The grid, cue and loop overlays read zoom_val when they draw, so storing it is enough for them;
// the waveform's node also has a window that must be resized to the new zoom.
void odj_mark_edit_apply_zoom(odj_deck_t *deck, odj_mark_edit_scratch_fn set_scratch,
                              const odj_mark_edit_views_t &views, double zoom) {
    if (odj_waveform_view_state_t *wave = odj_waveform_view_state(views.waveform)) {
        wave->zoom_val = zoom;
        if (wave->waveform_node && odj_playback_waveform_resize_window(
                                       wave->waveform_node, zoom, int32_t(views.waveform->frame.w)) != ODJ_ERROR_OKAY)
            odj_mark_edit_say("mark edit: the waveform keeps its zoom (no memory)\n");
    }
    if (odj_beatgrid_view_state_t *grid = odj_beatgrid_view_state(views.beatgrid)) grid->zoom_val = zoom;
    if (views.cues && views.cues->type == ODJ_VIEW_CUEPOINTS)
        static_cast<odj_cuepoint_view_state_t *>(views.cues->state)->zoom_val = zoom;
    if (odj_loop_view_state_t *loop = odj_loop_view_state(views.loop)) loop->zoom_val = zoom;
    if (deck && set_scratch) set_scratch(deck, zoom * mark_edit_kit::kScratchPerZoom);
}

// Returns true only when the editor should act on the event itself. An event that is already
// blocked is left alone; any other is blocked here, whatever the result. While asking is set, even
// zoom steps are swallowed.
bool odj_mark_edit_take_event(odj_control_event_t *event, bool asking, double *zoom, odj_deck_t *deck,
                              odj_mark_edit_scratch_fn set_scratch, const odj_mark_edit_views_t &views) {
    if (event->blocked) return false;
    event->blocked = true;
    if (asking) return false;
    if (!odj_mark_edit_is_zoom_control(event->id)) return true;
    *zoom = odj_mark_edit_zoom_after(*zoom, event->i_val);
    odj_mark_edit_apply_zoom(deck, set_scratch, views, *zoom);
    return false;
}

// Gives nullptr unless the deck is running. The status is read with acquire so that the reads of
// the deck's state cannot move ahead of the check.
odj_pipeline_node_t *odj_mark_edit_running_decode_node(odj_deck_t *deck) {
    if (!deck || deck->status.load(std::memory_order_acquire) != ODJ_DECK_STATUS_RUNNING) return nullptr;
    const odj_dj_deck_state_t *dj = odj_dj_deck_state(deck);
    return dj ? dj->decode_node : nullptr;
}

odj_view_t *odj_mark_edit_add_waveform(odj_view_t *editor, odj_view_t *in_front, odj_deck_t *deck,
                                       odj_pipeline_node_t *decode, const odj_library_song_t *song, double zoom) {
    odj_view_t *wave =
        odj_new_playback_waveform_view(&ODJ_MARK_EDIT_WAVEFORM_FRAME, ODJ_WAVEFORM_SYM, deck, decode, song, true, zoom);
    if (wave) odj_add_subview_behind(editor, in_front, wave);
    return wave;
}

void odj_mark_edit_follow_waveform(odj_view_t *zoom_status, odj_view_t *waveform) {
    odj_zoom_status_view_state_t *status = odj_zoom_status_view_state(zoom_status);
    odj_waveform_view_state_t *wave = odj_waveform_view_state(waveform);
    if (!status || !wave) return;
    if (wave->get_zoom_ratio) status->zoom_ratio = wave->get_zoom_ratio(waveform);
    if (wave->get_center_ratio) status->center_ratio = wave->get_center_ratio(waveform);
}

// The overlay can be added before a loop exists: its draw shows nothing until the deck's loop is
// enabled, and reads the loop's bounds afresh each time.
odj_view_t *odj_mark_edit_add_loop(odj_view_t *editor, odj_view_t *in_front, odj_deck_t *deck, double zoom) {
    constexpr odj_rect_t kLoopFrame{0, 43, 128, 4};
    odj_view_t *loop = odj_new_loop_view(&kLoopFrame, deck, ODJ_LOOP_VIEW_TYPE_EDIT, zoom);
    if (loop) odj_add_subview_behind(editor, in_front, loop);
    return loop;
}

int64_t odj_mark_edit_head_sample(odj_deck_t *deck) {
    const double head = odj_dj_deck_published_head_origin(deck);
    return std::isfinite(head) && head > 0 ? int64_t(std::llround(head)) : 0;
}

// The song and its performance must exist; neither is checked.
void odj_mark_edit_grid_copy(odj_mark_edit_grid_t *g, const odj_library_song_t *song, float bpm_without_tempo) {
    const odj_library_performance_t &p = *song->performance;
    const float bpm = p.bpm;
    std::snprintf(g->grid.entity_id, sizeof g->grid.entity_id, "%s", p.entity_id);
    g->grid.sample_length = p.sample_length;
    g->grid.bpm = bpm > 0 ? bpm : bpm_without_tempo;
    g->grid.has_beat_grid = p.has_beat_grid;
    g->grid.beat_grid_start_sample = std::max(int(p.beat_grid_start_sample), 0);
    std::snprintf(g->song.entity_id, sizeof g->song.entity_id, "%s", song->entity_id);
    // The copied song points into the same record, so a plain copy of *g would still refer to the
    // first one's grid. Keep g in place and pass it by pointer.
    g->song.performance = &g->grid;
}

void odj_mark_edit_grid_move_start(odj_mark_edit_grid_t *g, double samples) {
    const double sum = double(g->grid.beat_grid_start_sample) + samples;
    // The sum is clamped as a double before the cast, so it cannot overflow int. The cast drops
    // fractions: from 100, a move of 0.6 stays at 100 and one of -0.4 gives 99.
    g->grid.beat_grid_start_sample = int(std::clamp(sum, 0.0, double(INT_MAX)));
}

void odj_mark_edit_grid_move_bpm(odj_mark_edit_grid_t *g, double bpm) {
    g->grid.bpm = mark_edit_kit::floored_bpm(double(g->grid.bpm) + bpm);
}

// Both label pointers are read and then overwritten, so the caller must start them at nullptr and
// pass the same ones each time; a label is rebuilt only if its text changed.
void odj_mark_edit_show_grid_values(odj_view_t *editor, const odj_mark_edit_grid_t *g, odj_view_t **start_label,
                                    odj_view_t **bpm_label) {
    using namespace mark_edit_kit;
    char text[32];
    odj_mark_edit_time_text(text, sizeof text, g->grid.beat_grid_start_sample);
    *start_label = odj_mark_edit_show_text(editor, *start_label, text, kGridStartTextX, ODJ_MARK_EDIT_VALUE_Y);
    std::snprintf(text, sizeof text, "%1.3f", double(g->grid.bpm));
    *bpm_label = odj_mark_edit_show_text(editor, *bpm_label, text, kGridBpmTextRight, ODJ_MARK_EDIT_VALUE_Y, true);
}

void odj_mark_edit_add_grid_icons(odj_view_t *editor) {
    using namespace mark_edit_kit;
    odj_mark_edit_add_part(editor,
                           odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_BG_START], nullptr, kGridStartIconAt));
    odj_mark_edit_add_part(editor,
                           odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_METRONOME], nullptr, kGridBpmIconAt));
}

// The song in memory is changed before it is stored, so if storing fails it still holds the new
// grid while the caller gets the error.
odj_error_type_t odj_mark_edit_grid_save(const odj_mark_edit_grid_t *g, odj_library_song_t *song) {
    if (!song || !song->performance) return ODJ_ERROR_LIBRARY_MISSING_SONG;
    odj_library_performance_t *p = song->performance;
    // A song that came without a tempo and whose BPM was never stepped gets the floor too.
    p->bpm = mark_edit_kit::floored_bpm(g->grid.bpm);
    p->beat_grid_start_sample = g->grid.beat_grid_start_sample;
    // Without the flag the deck would find no grid to step along.
    p->has_beat_grid = true;
    return odj_library_store_song_graph(song, odj_library_db());
}

odj_view_t *odj_mark_edit_show_text(odj_view_t *parent, odj_view_t *label, const char *text, float x, float y,
                                    bool right_aligned) {
    if (label && label->type == ODJ_VIEW_LABEL &&
        std::strcmp(static_cast<odj_label_state_t *>(label->state)->str, text) == 0)
        return label;
    // The old label goes before the new one is made, so on failure the parent has none. The
    // returned nullptr must replace the caller's pointer; the next call then tries again.
    if (label) odj_remove_subview_of(parent, label);
    odj_view_t *fresh = odj_new_label_view(text, ODJ_FONT_6, right_aligned ? ODJ_JUSTIFY_RIGHT : ODJ_JUSTIFY_LEFT,
                                           mark_edit_kit::kWhite);
    if (!fresh) return nullptr;
    fresh->frame.x = right_aligned ? x - fresh->frame.w : x;
    fresh->frame.y = y;
    odj_add_subview(parent, fresh);
    return fresh;
}

void odj_mark_edit_draw_background(odj_view_t *view, odj_view_clip_t *clip) {
    if (mark_edit_kit::g_modal_draw) mark_edit_kit::g_modal_draw(view, clip);
}

// When this returns nullptr, the state has not been taken and stays with the caller; otherwise
// free_state is set as the modal's hook to release it.
odj_view_t *odj_mark_edit_new_modal(odj_control_map_id_t map, void *state, odj_view_fn free_state,
                                    odj_view_draw_fn draw, odj_view_event_fn handler) {
    odj_view_t *modal = odj_new_modal_view(&ODJ_MARK_EDIT_FRAME);
    if (!modal) return nullptr;
    odj_view_deinit_state(modal);  // the editor's record takes the modal's place
    // Saved before draw is replaced: taken later it would be the editor's own draw, and a draw
    // that calls odj_mark_edit_draw_background would recurse without end.
    mark_edit_kit::g_modal_draw = modal->draw;
    modal->state = state;
    modal->deinit_state = free_state;
    modal->frame.y = ODJ_MARK_EDIT_FRAME.y;
    modal->map = map;
    modal->draw = draw;
    modal->handle_control_event = handler;
    return modal;
}

odj_view_t *odj_mark_edit_new_header(const char *name, const odj_library_song_t *song) {
    const char *title = song && song->catalog ? song->catalog->title : "";
    odj_view_t *header =
        odj_new_menu_header(name, title, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_CANCEL);
    if (header) header->frame = ODJ_MARK_EDIT_HEADER_FRAME;
    return header;
}

odj_view_t *odj_mark_edit_add_part(odj_view_t *view, odj_view_t *part) {
    if (part) odj_add_subview(view, part);
    return part;
}

// False means nothing was pushed, so no answer will come through on_exit.
bool odj_mark_edit_ask_save(const char *question, odj_view_t *editor, odj_dialog_exit_fn on_exit) {
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_SAVE_DISCARD, "Confirm", question, nullptr);
    odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
    if (!s) {
        if (dialog) odj_free_view(dialog);
        return false;
    }
    s->handle_dialog_exit = on_exit;
    s->selection_data = editor;
    odj_push_subview(odj_root_view(), dialog, true);
    return true;
}

// Pops the top two views of the root, so it is only right while the dialog lies directly above the
// editor.
void odj_mark_edit_close_dialog_and_editor() { odj_pop_n_subviews_of(odj_root_view(), 2, true); }

void odj_mark_edit_time_text(char *out, size_t size, double sample) {
    if (!out || size == 0) return;
    // Counted in whole samples and milliseconds: a position on a millisecond's edge shows that
    // millisecond, never the one before it by a rounding of seconds.
    const double whole = std::isfinite(sample) ? std::floor(std::fabs(sample)) : 0.0;
    // The cap keeps the next product in range: 1e15 * 1000 is 1e18, below the int64_t limit of
    // about 9.2e18.
    const int64_t samples = int64_t(std::min(whole, 1e15));
    const int64_t ms = samples * 1000 / int64_t(ODJ_MARK_EDIT_SAMPLE_RATE);
    // The magnitude was taken above, so the sign is put back here, but not when the time comes to
    // zero milliseconds: -0:00.000 never appears. 61234 ms gives 1:01.234, and minutes are not
    // carried into hours.
    std::snprintf(out, size, "%s%" PRId64 ":%02d.%03d", sample < 0 && ms > 0 ? "-" : "", ms / 60000,
                  int(ms / 1000 % 60), int(ms % 1000));
}

void odj_mark_edit_say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}
