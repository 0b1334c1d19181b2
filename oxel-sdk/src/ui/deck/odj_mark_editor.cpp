#include "oxeldj/ui/deck/odj_mark_editor.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"

namespace mark_editor {
namespace {

odj_control_map_id_t map_for(const odj_mark_editor_controls_t &controls, const odj_deck_t *deck) {
    return deck->station == ODJ_DECK_STATION_1 ? controls.map_at_station_1 : controls.map_elsewhere;
}

// ---- The beat grid editor ----------------------------------------------------------------------------------
// The edits live in the editor's own copy of the grid, which its overlay reads, and reach the
// song's record only on save: the deck's threads read that record, and a song editor may store its
// graph again whenever another field changes, so a discarded value must never be in it.

// "Add BPM": a song without a tempo is edited from this one, which reaches the song only when the
// performer saves (a discard leaves it without a tempo).
constexpr float kTempoToAdd = 120;

odj_beatgrid_editor_t *grid_editor_of(odj_view_t *view) { return odj_mark_edit_state<odj_beatgrid_editor_t>(view); }

void free_grid_editor(odj_view_t *view) {
    odj_beatgrid_editor_t *e = grid_editor_of(view);
    if (e && e->deck) odj_deck_let_go(e->deck);
    delete e;
    view->state = nullptr;
}

odj_mark_edit_views_t grid_zoomed(const odj_beatgrid_editor_t *e) {
    return {e->waveform, e->beatgrid, e->cuepoints, nullptr};
}

void draw_grid_editor(odj_view_t *view, odj_view_clip_t *clip) {
    odj_beatgrid_editor_t *e = grid_editor_of(view);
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

// Moves the grid's start or tempo when `id` is one of its encoders: by `steps` of its step times
// the zoom. False for any other control.
bool step_grid(odj_beatgrid_editor_t *e, odj_control_id_t id, int32_t steps) {
    const struct {
        odj_control_id_t control;
        bool moves_start;  // else the tempo
        double per_step;
    } encoders[] = {
        {ODJ_UI_CONTROL_TONE_2_ADJUST_0, true, ODJ_MARK_EDIT_START_STEP_COARSE},
        {ODJ_UI_CONTROL_TONE_2_ADJUST_1, true, ODJ_MARK_EDIT_START_STEP_FINE},
        {e->setup->bpm_coarse_control, false, ODJ_MARK_EDIT_BPM_STEP_COARSE},
        {e->setup->bpm_fine_control, false, ODJ_MARK_EDIT_BPM_STEP_FINE},
    };
    for (const auto &encoder : encoders) {
        if (encoder.control != id) continue;
        const double by = double(steps) * encoder.per_step * e->zoom_val;
        if (encoder.moves_start)
            odj_mark_edit_grid_move_start(&e->grid, by);
        else
            odj_mark_edit_grid_move_bpm(&e->grid, by);
        return true;
    }
    return false;
}

void grid_answered(odj_view_t *, void *data, bool save) {
    auto *view = static_cast<odj_view_t *>(data);
    odj_beatgrid_editor_t *e = view ? grid_editor_of(view) : nullptr;
    if (e && save && e->song && e->song->performance) {
        if (odj_mark_edit_grid_save(&e->grid, e->song) != ODJ_ERROR_OKAY)
            odj_mark_edit_say("beatgrid edit: the song's grid could not be stored\n");
        if (e->saved) e->saved(view, e->song);
    }
    odj_mark_edit_close_dialog_and_editor();
}

void handle_grid_event(odj_view_t *view, odj_control_event_t *event) {
    odj_beatgrid_editor_t *e = grid_editor_of(view);
    if (!odj_mark_edit_take_event(event, e->asking, &e->zoom_val, e->deck, e->setup->set_scratch, grid_zoomed(e)))
        return;
    if (step_grid(e, event->id, event->i_val)) return;
    if (event->id == ODJ_UI_CONTROL_NAV_RELEASE_0)
        e->asking = odj_mark_edit_ask_save("Save beat grid changes?", view, grid_answered);
}

void add_grid_parts(odj_view_t *view, odj_beatgrid_editor_t *e) {
    const odj_mark_editor_setup_t &s = *e->setup;
    e->header = odj_mark_edit_add_part(view, odj_mark_edit_new_header("Beatgrid", e->song));
    e->playhead = odj_mark_edit_add_part(view, odj_new_asset_view_in(s.play_head, s.play_head_frame));
    e->beatgrid =
        odj_mark_edit_add_part(view, odj_new_edit_beatgrid_view(&ODJ_MARK_EDIT_GRID_FRAME, ODJ_BEATGRID_STYLE_EDIT,
                                                                e->deck, &e->grid.song, e->zoom_val));
    e->cuepoints = odj_mark_edit_add_part(
        view,
        odj_new_cuepoint_view(&ODJ_MARK_EDIT_GRID_CUES_FRAME, ODJ_CUEPOINT_STYLE_EDIT, e->deck, e->song, e->zoom_val));
    e->zoom_status = odj_mark_edit_add_part(view, odj_new_zoom_status_view(&ODJ_MARK_EDIT_ZOOM_STATUS_FRAME));
    odj_mark_edit_add_grid_icons(view);
}

// ---- The cue point editor ----------------------------------------------------------------------------------
// One cue point of the song placed at the deck's play head: the performer moves the head with the
// deck's own controls, or, where the deck can be sent, with the jog in steps of the deck's
// quantize value along the beat grid; the cue point follows the head and is stored on save.

constexpr odj_rect_t kCueGridFrame{0, 9, 128, 38};
constexpr odj_rect_t kHeadLineFrame{64, 11, 1, 31};
constexpr odj_point_t kFlagAt{63, 10};
constexpr odj_point_t kCueIconAt{80, 52};
constexpr float kTimeTextX = 88;

odj_cuepoint_editor_t *cue_editor_of(odj_view_t *view) { return odj_mark_edit_state<odj_cuepoint_editor_t>(view); }

void free_cue_editor(odj_view_t *view) {
    odj_cuepoint_editor_t *e = cue_editor_of(view);
    if (e) {
        if (e->deck) odj_deck_let_go(e->deck);
        odj_library_free_cuepoint_dto(e->cuepoint);
    }
    delete e;
    view->state = nullptr;
}

odj_mark_edit_views_t cue_zoomed(const odj_cuepoint_editor_t *e) {
    return {e->waveform, e->beatgrid, nullptr, e->loop_view};
}

void make_deck_views(odj_view_t *view, odj_cuepoint_editor_t *e, odj_pipeline_node_t *decode) {
    e->deck_views_made = true;
    e->waveform = odj_mark_edit_add_waveform(view, e->beatgrid, e->deck, decode, e->song, e->zoom_val);
    e->loop_view = odj_mark_edit_add_loop(view, e->head_line, e->deck, e->zoom_val);
}

// No needle drop waits for the deck's threads.
bool drop_done(const odj_cuepoint_editor_t *e) {
    return !e->setup->needle_drop_done || e->setup->needle_drop_done(e->deck);
}

// Asks the deck for the needle drop to the jog's target once it has taken the one before, and lets
// the target go once the head has moved there.
void follow_jog(odj_cuepoint_editor_t *e) {
    if (e->jog_target < 0 || !e->setup->ask_needle_drop || !drop_done(e)) return;
    const double head = odj_dj_deck_published_head_origin(e->deck);
    if (e->jog_asked) {
        if (head != e->jog_asked_from || std::fabs(head - e->jog_target) < 0.5) e->jog_target = -1;
        return;
    }
    e->jog_asked_from = head;
    e->jog_asked = e->setup->ask_needle_drop(e->deck, e->jog_target);
}

void draw_cue_editor(odj_view_t *view, odj_view_clip_t *clip) {
    odj_cuepoint_editor_t *e = cue_editor_of(view);
    odj_mark_edit_draw_background(view, clip);
    if (odj_pipeline_node_t *decode = odj_mark_edit_running_decode_node(e->deck)) {
        if (!e->deck_views_made) make_deck_views(view, e, decode);
        follow_jog(e);
        // Until the head stands where the jog sent it, the cue point is where it is going.
        if (e->jog_target >= 0)
            e->cuepoint->sample = int64_t(std::llround(e->jog_target));
        else if (drop_done(e))
            e->cuepoint->sample = odj_mark_edit_head_sample(e->deck);
    }
    odj_mark_edit_follow_waveform(e->zoom_status, e->waveform);
    char text[32];
    odj_mark_edit_time_text(text, sizeof text, double(e->cuepoint->sample));
    e->time = odj_mark_edit_show_text(view, e->time, text, kTimeTextX, ODJ_MARK_EDIT_VALUE_Y);
}

// The head moves by `steps` of the deck's quantize value along the beat grid, when it stays inside
// the song; from where the last step sent it while the deck has not taken that one yet, so no step
// of a quick turn is lost.
void jog(odj_cuepoint_editor_t *e, int32_t steps) {
    if (!e->setup->quantize_step || !e->setup->ask_needle_drop) return;
    odj_pipeline_node_t *decode = odj_mark_edit_running_decode_node(e->deck);
    const odj_decode_node_state_t *d = odj_decode_node_state(decode);
    if (!d || !d->get_d_offset_for_beatgrid_dist) return;
    const double step = e->setup->quantize_step(e->deck);
    if (std::isnan(step)) return;
    const double from = e->jog_target >= 0 ? e->jog_target : odj_dj_deck_published_head_origin(e->deck);
    const double target = from + d->get_d_offset_for_beatgrid_dist(decode, double(steps) * step);
    if (!(target > 0 && target < d->song_pcm_duration)) return;
    e->jog_target = target;
    e->jog_asked = false;
    follow_jog(e);
}

void cue_answered(odj_view_t *, void *data, bool save) {
    auto *view = static_cast<odj_view_t *>(data);
    odj_cuepoint_editor_t *e = view ? cue_editor_of(view) : nullptr;
    if (e && save) {
        if (odj_library_store_cuepoint(e->cuepoint, odj_library_db()) != ODJ_HEALTH_STATUS_OKAY)
            odj_mark_edit_say("cuepoint edit: the cue point could not be stored\n");
        if (e->saved) e->saved(view, e->song);
    }
    odj_mark_edit_close_dialog_and_editor();
}

void handle_cue_event(odj_view_t *view, odj_control_event_t *event) {
    odj_cuepoint_editor_t *e = cue_editor_of(view);
    if (!odj_mark_edit_take_event(event, e->asking, &e->zoom_val, e->deck, e->setup->set_scratch, cue_zoomed(e)))
        return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_0: jog(e, event->i_val); break;
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0:
        odj_mark_edit_say("exit cuepoint edit\n");
        e->asking = odj_mark_edit_ask_save("Save Cuepoint?", view, cue_answered);
        break;
    default: break;
    }
}

struct cuepoint_free {
    void operator()(odj_library_cuepoint_t *cue) const { odj_library_free_cuepoint_dto(cue); }
};
using cuepoint_ptr = std::unique_ptr<odj_library_cuepoint_t, cuepoint_free>;

// A new cue point of the song's performance, named after its place among the song's cue points.
cuepoint_ptr new_cuepoint(odj_library_song_t *song) {
    cuepoint_ptr cue(odj_library_create_cuepoint_dto());
    if (!cue) return nullptr;
    // The performance's cue points are the rows that name it: storing the record makes it one.
    std::snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s", song->performance->entity_id);
    const int count = odj_library_query_count_cuepoints_for_song(song, odj_library_db());
    std::snprintf(cue->name, sizeof cue->name, "%d", (count > 0 ? count : 0) + 1);
    cue->is_loop = false;
    cue->num = 0;
    return cue;
}

void add_cue_parts(odj_view_t *view, odj_cuepoint_editor_t *e) {
    const odj_mark_editor_setup_t &s = *e->setup;
    // The header's name has room for 31 characters: a long cue name is cut.
    constexpr const char kTitle[] = "Cuepoint ";
    char name[32];
    std::snprintf(name, sizeof name, "%s%.*s", kTitle, int(sizeof name - sizeof kTitle), e->cuepoint->name);
    e->header = odj_mark_edit_add_part(view, odj_mark_edit_new_header(name, e->song));
    e->beatgrid = odj_mark_edit_add_part(
        view, odj_new_edit_beatgrid_view(&kCueGridFrame, ODJ_BEATGRID_STYLE_EDIT, e->deck, e->song, e->zoom_val));
    e->head_line = odj_mark_edit_add_part(view, odj_new_asset_view_in(s.head_line, kHeadLineFrame));
    const odj_flag_type_t flag = e->cuepoint->is_loop ? ODJ_FLAG_TYPE_CUE_LOOP : ODJ_FLAG_TYPE_CUE_NORM;
    if ((e->flag_view = odj_mark_edit_add_part(view, odj_new_flag_view(flag, e->cuepoint->name)))) {
        e->flag_view->frame.x = kFlagAt.x;
        e->flag_view->frame.y = kFlagAt.y;
    }
    e->zoom_status = odj_mark_edit_add_part(view, odj_new_zoom_status_view(&ODJ_MARK_EDIT_ZOOM_STATUS_FRAME));
    e->icon = odj_mark_edit_add_part(view, odj_new_asset_view_at(odj_ui_assets[s.cue_icon], nullptr, kCueIconAt));
}

}  // namespace
}  // namespace mark_editor

odj_view_t *odj_new_beatgrid_editor(const odj_mark_editor_setup_t *setup, odj_library_song_t *song, odj_deck_t *deck,
                                    odj_mark_editor_saved_fn saved) {
    using namespace mark_editor;
    if (!setup || !song || !song->performance || !deck) return nullptr;
    std::unique_ptr<odj_beatgrid_editor_t> owned(new (std::nothrow) odj_beatgrid_editor_t{});
    if (!owned) return nullptr;
    odj_beatgrid_editor_t *e = owned.get();
    e->setup = setup;
    e->song = song;
    e->saved = saved;
    e->zoom_val = setup->beatgrid.opening_zoom;
    odj_mark_edit_grid_copy(&e->grid, song, kTempoToAdd);
    odj_view_t *view = odj_mark_edit_new_modal(map_for(setup->beatgrid, deck), e, free_grid_editor, draw_grid_editor,
                                               handle_grid_event);
    if (!view) return nullptr;
    (void)owned.release();
    // From here the view's free lets the deck go.
    odj_deck_hold(deck);
    e->deck = deck;
    add_grid_parts(view, e);
    if (!e->beatgrid || !e->cuepoints || !e->zoom_status) {
        odj_free_view(view);
        return nullptr;
    }
    return view;
}

odj_view_t *odj_new_cuepoint_editor(const odj_mark_editor_setup_t *setup, odj_library_song_t *song,
                                    const char *cuepoint_id, odj_deck_t *deck, odj_mark_editor_saved_fn saved) {
    using namespace mark_editor;
    char line[64];
    std::snprintf(line, sizeof line, "new_cuepoint_edit_view: %p\n", static_cast<void *>(deck));
    odj_mark_edit_say(line);
    if (!setup || !song || !song->performance || !deck) return nullptr;
    cuepoint_ptr cue = cuepoint_id
                           ? cuepoint_ptr(odj_library_fetch_cuepoint_dto_for_entity_id(cuepoint_id, odj_library_db()))
                           : new_cuepoint(song);
    if (!cue) {
        odj_mark_edit_say("cuepoint edit: no such cue point\n");
        return nullptr;
    }
    std::unique_ptr<odj_cuepoint_editor_t> owned(new (std::nothrow) odj_cuepoint_editor_t{});
    if (!owned) return nullptr;
    odj_cuepoint_editor_t *e = owned.get();
    e->setup = setup;
    e->song = song;
    e->saved = saved;
    e->zoom_val = setup->cuepoint.opening_zoom;
    e->jog_target = -1;
    odj_view_t *view =
        odj_mark_edit_new_modal(map_for(setup->cuepoint, deck), e, free_cue_editor, draw_cue_editor, handle_cue_event);
    if (!view) return nullptr;
    // From here the view's free lets the deck go and frees the cue point.
    (void)owned.release();
    e->cuepoint = cue.release();
    odj_deck_hold(deck);
    e->deck = deck;
    add_cue_parts(view, e);
    if (!e->beatgrid || !e->head_line || !e->zoom_status) {
        odj_free_view(view);
        return nullptr;
    }
    // The play head starts on the cue point.
    if (setup->ask_needle_drop) (void)setup->ask_needle_drop(deck, double(e->cuepoint->sample));
    return view;
}

odj_beatgrid_editor_t *odj_beatgrid_editor_state(odj_view_t *view) {
    using namespace mark_editor;
    return view && view->handle_control_event == handle_grid_event ? grid_editor_of(view) : nullptr;
}

odj_cuepoint_editor_t *odj_cuepoint_editor_state(odj_view_t *view) {
    using namespace mark_editor;
    return view && view->handle_control_event == handle_cue_event ? cue_editor_of(view) : nullptr;
}
