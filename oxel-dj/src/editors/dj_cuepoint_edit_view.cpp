// The cue point editor: one cue point of the song, a new one or one it has, placed at the preview
// deck's play head. The performer moves the head with the deck's own controls; the editor follows
// it, and stores the cue point on save.
#include <cstdio>
#include <memory>
#include <new>

#include "dj_mark_edit.h"
#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_mark_edit_kit.h"
#include "oxeldj/ui/deck/odj_zoom_status_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"

namespace dj_cuepoint_edit {

constexpr double kOpeningZoom = 1.9;

constexpr odj_rect_t kGridFrame{0, 9, 128, 38};
constexpr odj_rect_t kCentreFrame{64, 11, 1, 31};
constexpr odj_point_t kFlagAt{63, 10};
constexpr odj_point_t kIconAt{80, 52};
constexpr float kTimeTextX = 88;

struct cuepoint_free {
    void operator()(odj_library_cuepoint_t *cue) const { odj_library_free_cuepoint_dto(cue); }
};
using cuepoint_ptr = std::unique_ptr<odj_library_cuepoint_t, cuepoint_free>;

struct cuepoint_edit_t {
    odj_library_song_t *song;  // the song editor's
    odj_deck_t *deck;
    dj_mark_edit_saved_fn callback;
    cuepoint_ptr cue;  // the record being edited
    double zoom;
    // The waveform and the loop are made once the deck runs: both take its decode node.
    odj_view_t *waveform;
    odj_view_t *loop;
    bool deck_views_made;
    odj_view_t *beatgrid;
    odj_view_t *centre;
    odj_view_t *zoom_status;
    odj_view_t *time_label;
    bool asking;  // the save-or-discard dialog is up
};

cuepoint_edit_t *editor_of(odj_view_t *view) { return odj_mark_edit_state<cuepoint_edit_t>(view); }

void free_editor(odj_view_t *view) {
    delete editor_of(view);
    view->state = nullptr;
}

odj_mark_edit_views_t zoomed(const cuepoint_edit_t *e) { return {e->waveform, e->beatgrid, nullptr, e->loop}; }

void set_scratch(odj_deck_t *deck, double coeff) { deck->controls.platter.scratch_coeff = coeff; }

void make_deck_views(odj_view_t *view, cuepoint_edit_t *e, odj_pipeline_node_t *decode) {
    e->deck_views_made = true;
    e->waveform = odj_mark_edit_add_waveform(view, e->beatgrid, e->deck, decode, e->song, e->zoom);
    e->loop = odj_mark_edit_add_loop(view, e->centre, e->deck, e->zoom);
}

void draw_editor(odj_view_t *view, odj_view_clip_t *clip) {
    cuepoint_edit_t *e = editor_of(view);
    odj_mark_edit_draw_background(view, clip);
    if (odj_pipeline_node_t *decode = odj_mark_edit_running_decode_node(e->deck)) {
        if (!e->deck_views_made) make_deck_views(view, e, decode);
        e->cue->sample = odj_mark_edit_head_sample(e->deck);
    }
    odj_mark_edit_follow_waveform(e->zoom_status, e->waveform);
    char text[32];
    odj_mark_edit_time_text(text, sizeof text, double(e->cue->sample));
    e->time_label = odj_mark_edit_show_text(view, e->time_label, text, kTimeTextX, ODJ_MARK_EDIT_VALUE_Y);
}

void answered(odj_view_t *, void *data, bool save) {
    auto *view = static_cast<odj_view_t *>(data);
    cuepoint_edit_t *e = view ? editor_of(view) : nullptr;
    if (e && save) {
        if (odj_library_store_cuepoint(e->cue.get(), odj_library_db()) != ODJ_HEALTH_STATUS_OKAY)
            odj_mark_edit_say("cuepoint edit: the cue point could not be stored\n");
        if (e->callback) e->callback(view, e->song);
    }
    odj_mark_edit_close_dialog_and_editor();
}

void handle_event(odj_view_t *view, odj_control_event_t *event) {
    cuepoint_edit_t *e = editor_of(view);
    if (!odj_mark_edit_take_event(event, e->asking, &e->zoom, e->deck, set_scratch, zoomed(e))) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0:
        odj_mark_edit_say("exit cuepoint edit\n");
        e->asking = odj_mark_edit_ask_save("Save Cuepoint?", view, answered);
        break;
    // The jog moves nothing here yet: the head moves with the deck's controls.
    case ODJ_UI_CONTROL_JOG_ADJUST_0:
    default: break;
    }
}

// A new cue point of the song's performance, named after its place among the song's cue points.
cuepoint_ptr new_cuepoint(odj_library_song_t *song) {
    cuepoint_ptr cue(odj_library_create_cuepoint_dto());
    if (!cue) return nullptr;
    // The performance's cue points are the rows that name it: storing the record makes it one.
    std::snprintf(cue->performance_entity_id, sizeof cue->performance_entity_id, "%s", song->performance->entity_id);
    const int count = odj_library_query_count_cuepoints_for_song(song, odj_library_db());
    std::snprintf(cue->name, sizeof cue->name, "%d", count + 1);
    cue->is_loop = false;
    cue->num = 0;
    return cue;
}

odj_view_t *new_editor(odj_library_song_t *song, const char *cuepoint_id, odj_deck_t *deck,
                       dj_mark_edit_saved_fn callback) {
    char line[64];
    std::snprintf(line, sizeof line, "new_cuepoint_edit_view: %p\n", static_cast<void *>(deck));
    odj_mark_edit_say(line);
    if (!song || !song->performance || !deck) return nullptr;
    cuepoint_ptr cue = cuepoint_id
                           ? cuepoint_ptr(odj_library_fetch_cuepoint_dto_for_entity_id(cuepoint_id, odj_library_db()))
                           : new_cuepoint(song);
    if (!cue) {
        odj_mark_edit_say("cuepoint edit: no such cue point\n");
        return nullptr;
    }
    std::unique_ptr<cuepoint_edit_t> owned(new (std::nothrow) cuepoint_edit_t{});
    if (!owned) return nullptr;
    cuepoint_edit_t *e = owned.get();
    e->song = song;
    e->deck = deck;
    e->callback = callback;
    e->cue = std::move(cue);
    e->zoom = kOpeningZoom;
    const odj_control_map_id_t map = deck->station == ODJ_DECK_STATION_1 ? ODJ_CONTROL_MAP_STATION_1_EDIT_CUEPOINT
                                                                         : ODJ_CONTROL_MAP_STATION_2_EDIT_CUEPOINT;
    odj_view_t *view = odj_mark_edit_new_modal(map, e, free_editor, draw_editor, handle_event);
    if (!view) return nullptr;
    (void)owned.release();

    // The header's name has room for 31 characters: a long cue name is cut.
    constexpr const char kTitle[] = "Cuepoint ";
    char name[32];
    std::snprintf(name, sizeof name, "%s%.*s", kTitle, int(sizeof name - sizeof kTitle), e->cue->name);
    odj_mark_edit_add_part(view, odj_mark_edit_new_header(name, song));
    e->beatgrid = odj_mark_edit_add_part(
        view, odj_new_edit_beatgrid_view(&kGridFrame, ODJ_BEATGRID_STYLE_EDIT, deck, song, e->zoom));
    e->centre = odj_mark_edit_add_part(view, odj_new_asset_view_in(ODJ_UI_ASSET_NAR_V_LINE, kCentreFrame));
    if (odj_view_t *flag =
            odj_new_flag_view(e->cue->is_loop ? ODJ_FLAG_TYPE_CUE_LOOP : ODJ_FLAG_TYPE_CUE_NORM, e->cue->name)) {
        flag->frame.x = kFlagAt.x;
        flag->frame.y = kFlagAt.y;
        odj_add_subview(view, flag);
    }
    e->zoom_status = odj_mark_edit_add_part(view, odj_new_zoom_status_view(&ODJ_MARK_EDIT_ZOOM_STATUS_FRAME));
    odj_mark_edit_add_part(view, odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_ADD_CUEPOINT], nullptr, kIconAt));
    if (!e->beatgrid || !e->centre || !e->zoom_status) {
        odj_free_view(view);
        return nullptr;
    }
    return view;
}

}  // namespace dj_cuepoint_edit

odj_view_t *new_cuepoint_edit_view(odj_library_song_t *song, const char *cuepoint_id, odj_deck_t *deck,
                                   dj_mark_edit_saved_fn callback) {
    return dj_cuepoint_edit::new_editor(song, cuepoint_id, deck, callback);
}
