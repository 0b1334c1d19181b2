// The cue point editor: one cue point of the song, a new one or one it has, placed at the editing
// deck's play head. The jog moves the head in steps of the deck's quantize value along the beat
// grid; the cue point follows the head, and is stored on save.
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "lib_mark_edit.h"
#include "lib_song_edit.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"

namespace lib_cuepoint_edit {
namespace {

// The opening zoom, as the single-precision 1.9 it was first written as.
constexpr double kOpeningZoom = double(1.9f);

constexpr odj_rect_t kGridFrame{0, 9, 128, 38};
constexpr odj_rect_t kHeadLineFrame{64, 11, 1, 31};
constexpr odj_point_t kFlagAt{63, 10};
constexpr odj_point_t kLoopIconAt{80, 52};
constexpr float kTimeTextX = 88;
// The header shows this much of a cue point's name.
constexpr int kNameShown = 31;

cuepoint_edit_view_state_t *cue_editor_of(odj_view_t *view) {
    return odj_mark_edit_state<cuepoint_edit_view_state_t>(view);
}

void cue_free_editor(odj_view_t *view) {
    cuepoint_edit_view_state_t *e = cue_editor_of(view);
    if (e) {
        if (e->deck) odj_deck_let_go(e->deck);
        odj_library_free_cuepoint_dto(e->cuepoint);
    }
    delete e;
    view->state = nullptr;
}

odj_mark_edit_views_t cue_zoomed(const cuepoint_edit_view_state_t *e) {
    return {e->waveform, e->beatgrid, nullptr, e->loop_view};
}

void cue_make_deck_views(odj_view_t *view, cuepoint_edit_view_state_t *e, odj_pipeline_node_t *decode) {
    e->deck_views_made = true;
    e->waveform = odj_mark_edit_add_waveform(view, e->beatgrid, e->deck, decode, e->song, e->zoom_val);
    e->loop_view = odj_mark_edit_add_loop(view, e->head_line, e->deck, e->zoom_val);
}

// No needle drop is waiting for the deck's pipeline thread.
bool cue_drop_settled(odj_deck_t *deck) {
    const odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(deck);
    return !ext || ext->controls.needledrop_state.phase.load(std::memory_order_acquire) ==
                       odj_gen2::ODJ_DECK_SKIP_PHASE_INACTIVE;
}

// Asks the deck for the needle drop to the jog's target once it has taken the one before, and lets
// the target go once the head has moved there.
void cue_follow_jog(cuepoint_edit_view_state_t *e) {
    if (e->jog_target < 0 || !cue_drop_settled(e->deck)) return;
    const double head = odj_dj_deck_published_head_origin(e->deck);
    if (e->jog_asked) {
        if (head != e->jog_asked_from || std::fabs(head - e->jog_target) < 0.5) e->jog_target = -1;
        return;
    }
    e->jog_asked_from = head;
    e->jog_asked = odj_gen2::odj_deck_new_needledrop(e->deck, e->jog_target);
}

void cue_draw(odj_view_t *view, odj_view_clip_t *clip) {
    cuepoint_edit_view_state_t *e = cue_editor_of(view);
    odj_mark_edit_draw_background(view, clip);
    if (odj_pipeline_node_t *decode = odj_mark_edit_running_decode_node(e->deck)) {
        if (!e->deck_views_made) cue_make_deck_views(view, e, decode);
        cue_follow_jog(e);
        // Until the head stands where the jog sent it, the cue point is where it is going.
        if (e->jog_target >= 0)
            e->cuepoint->sample = int64_t(std::llround(e->jog_target));
        else if (cue_drop_settled(e->deck))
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
void cue_jog(cuepoint_edit_view_state_t *e, int32_t steps) {
    odj_pipeline_node_t *decode = odj_mark_edit_running_decode_node(e->deck);
    const odj_decode_node_state_t *d = odj_decode_node_state(decode);
    const odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(e->deck);
    if (!d || !d->get_d_offset_for_beatgrid_dist || !ext) return;
    const double step = ext->controls.discon_quantize_val;
    const double from = e->jog_target >= 0 ? e->jog_target : odj_dj_deck_published_head_origin(e->deck);
    const double target = from + d->get_d_offset_for_beatgrid_dist(decode, double(steps) * step);
    if (!(target > 0 && target < d->song_pcm_duration)) return;
    e->jog_target = target;
    e->jog_asked = false;
    cue_follow_jog(e);
}

void cue_answered(odj_view_t *, void *data, bool save) {
    auto *view = static_cast<odj_view_t *>(data);
    cuepoint_edit_view_state_t *e = view ? cue_editor_of(view) : nullptr;
    if (e && save) {
        if (odj_library_store_cuepoint(e->cuepoint, odj_library_db()) != ODJ_HEALTH_STATUS_OKAY)
            odj_mark_edit_say("cuepoint edit: the cue point could not be stored\n");
        if (e->cb) e->cb();
    }
    odj_mark_edit_close_dialog_and_editor();
}

void cue_handle_event(odj_view_t *view, odj_control_event_t *event) {
    cuepoint_edit_view_state_t *e = cue_editor_of(view);
    if (!odj_mark_edit_take_event(event, e->asking, &e->zoom_val, e->deck, lib_mark_edit_set_scratch, cue_zoomed(e)))
        return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_0: cue_jog(e, event->i_val); break;
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0:
        odj_mark_edit_say("exit cuepoint edit\n");
        e->asking = odj_mark_edit_ask_save("Save Cuepoint?", view, cue_answered);
        break;
    default: break;
    }
}

// A new cue point of the song's performance, named after its place among the song's cue points.
odj_library_cuepoint_t *cue_new_record(odj_library_song_t *song) {
    odj_library_cuepoint_t *cue = odj_library_create_cuepoint_dto();
    if (!cue) return nullptr;
    // The performance's cue points are the rows that name it: storing the record makes it one.
    std::snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s", song->performance->entity_id);
    const int count = odj_library_query_count_cuepoints_for_song(song, odj_library_db());
    std::snprintf(cue->name, sizeof cue->name, "%d", (count > 0 ? count : 0) + 1);
    cue->is_loop = false;
    return cue;
}

void cue_add_parts(odj_view_t *view, cuepoint_edit_view_state_t *e) {
    char name[48];
    std::snprintf(name, sizeof name, "Cuepoint %.*s", kNameShown, e->cuepoint->name);
    e->header = odj_mark_edit_add_part(view, odj_mark_edit_new_header(name, e->song));
    e->beatgrid = odj_mark_edit_add_part(
        view, odj_new_edit_beatgrid_view(&kGridFrame, ODJ_BEATGRID_STYLE_EDIT, e->deck, e->song, e->zoom_val));
    e->head_line = odj_mark_edit_add_part(view, odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_DIV, kHeadLineFrame));
    const odj_flag_type_t flag = e->cuepoint->is_loop ? ODJ_FLAG_TYPE_CUE_LOOP : ODJ_FLAG_TYPE_CUE_NORM;
    if ((e->flag_view = odj_mark_edit_add_part(view, odj_new_flag_view(flag, e->cuepoint->name)))) {
        e->flag_view->frame.x = kFlagAt.x;
        e->flag_view->frame.y = kFlagAt.y;
    }
    e->zoom_status = odj_mark_edit_add_part(view, odj_new_zoom_status_view(&ODJ_MARK_EDIT_ZOOM_STATUS_FRAME));
    e->loop_icon =
        odj_mark_edit_add_part(view, odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_BG_START], nullptr, kLoopIconAt));
}

}  // namespace
}  // namespace lib_cuepoint_edit

cuepoint_edit_view_state_t *cuepoint_edit_view_state(odj_view_t *view) {
    using namespace lib_cuepoint_edit;
    return view && view->handle_control_event == cue_handle_event ? cue_editor_of(view) : nullptr;
}

odj_view_t *new_cuepoint_edit_view(odj_library_song_t *song, const char *cuepoint_entity_id, odj_deck_t *deck,
                                   void (*cb)()) {
    using namespace lib_cuepoint_edit;
    char line[64];
    std::snprintf(line, sizeof line, "new_cuepoint_edit_view: %p\n", static_cast<void *>(deck));
    odj_mark_edit_say(line);
    if (!song || !song->performance || !deck) return nullptr;
    odj_library_cuepoint_t *cue =
        cuepoint_entity_id ? odj_library_fetch_cuepoint_dto_for_entity_id(cuepoint_entity_id, odj_library_db())
                           : cue_new_record(song);
    if (!cue) {
        odj_mark_edit_say("cuepoint edit: no such cue point\n");
        return nullptr;
    }
    std::unique_ptr<cuepoint_edit_view_state_t> owned(new (std::nothrow) cuepoint_edit_view_state_t{});
    if (!owned) {
        odj_library_free_cuepoint_dto(cue);
        return nullptr;
    }
    cuepoint_edit_view_state_t *e = owned.get();
    e->song = song;
    e->cuepoint = cue;
    e->cb = cb;
    e->zoom_val = kOpeningZoom;
    e->jog_target = -1;
    e->deck_state = odj_dj_deck_state(deck);
    // In this generation the cue point editor's controls are those of the beat grid editor's map.
    odj_view_t *view = odj_mark_edit_new_modal(ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID, e, cue_free_editor, cue_draw,
                                               cue_handle_event);
    if (!view) {
        odj_library_free_cuepoint_dto(cue);
        return nullptr;
    }
    (void)owned.release();
    // From here the view's free lets the deck go.
    odj_deck_hold(deck);
    e->deck = deck;
    cue_add_parts(view, e);
    if (!e->beatgrid || !e->head_line || !e->zoom_status) {
        odj_free_view(view);
        return nullptr;
    }
    // The play head starts on the cue point.
    (void)odj_gen2::odj_deck_new_needledrop(deck, double(cue->sample));
    return view;
}
