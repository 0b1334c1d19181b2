#include "oxeldj/ui/deck/odj_cuepoint_view.h"

#include <algorithm>
#include <cmath>

#include "oxeldj/library/odj_library_cuepoint.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/deck/odj_deck_overlay_scale.h"

namespace {

// A flag whose cue point lies this many columns left of the window still shows its tail.
constexpr double kFlagReach = 11.0;

odj_cuepoint_view_state_t *cues_of(odj_view_t *view) { return odj_view_state_of<odj_cuepoint_view_state_t>(view); }

// How a cue point's flag looks and sits in a style.
struct flag_look_t {
    odj_flag_type_t norm;
    odj_flag_type_t loop;
    float dx;  // from the cue point's column
    float y, w, h;
};

flag_look_t look_for(odj_cuepoint_style_t style) {
    switch (style) {
    case ODJ_CUEPOINT_STYLE_EDIT: return {ODJ_FLAG_TYPE_CUE_NORM, ODJ_FLAG_TYPE_CUE_LOOP, 0, 2, 11, 10};
    case ODJ_CUEPOINT_STYLE_STATION_2_PLAYBACK:
        return {ODJ_FLAG_TYPE_CUE_NORM_BOTTOM, ODJ_FLAG_TYPE_CUE_LOOP_BOTTOM, -1, 1, 13, 12};
    default:
        // The external station has no waveform of its own: it is shown as station 1's.
        return {ODJ_FLAG_TYPE_CUE_NORM_TOP, ODJ_FLAG_TYPE_CUE_LOOP_TOP, 0, 2, 11, 10};
    }
}

void free_cuepoints(odj_library_cuepoint_t *c) {
    while (c) {
        odj_library_cuepoint_t *next = c->next;
        odj_library_free_cuepoint_dto(c);
        c = next;
    }
}

// The song's cue points in query order, linked; nullptr for none. A record that cannot be fetched
// is left out.
odj_library_cuepoint_t *fetch_cuepoints(const odj_library_song_t *song) {
    if (!song) return nullptr;
    // The queries only read the song.
    auto *q = const_cast<odj_library_song_t *>(song);
    odj_library_cuepoint_t *head = nullptr, *tail = nullptr;
    for (odj_library_cuepoint_t *c : odj_library_fetch_cuepoints_for_song(q, odj_library_db())) {
        if (!c) continue;
        c->next = nullptr;
        c->prev = tail;
        if (tail)
            tail->next = c;
        else
            head = c;
        tail = c;
    }
    return head;
}

void draw_cuepoints(odj_view_t *view, odj_view_clip_t *) {
    odj_remove_all_subviews_of(view);
    const odj_cuepoint_view_state_t *s = cues_of(view);
    const double spp = odj_overlay_samples_per_column(s->zoom_val);
    if (!std::isfinite(spp) || !(spp > 0)) return;
    const double half = view->frame.w / 2;
    const double head = odj_dj_deck_published_head_origin(s->deck);
    const double start = head - half * spp, end = head + half * spp;
    const flag_look_t look = look_for(s->style);
    for (const odj_library_cuepoint_t *c = s->cuepoints; c; c = c->next) {
        const double at = double(c->sample);
        if (!(at > start - kFlagReach * spp && at < end)) continue;
        odj_view_t *flag = odj_new_flag_view(c->is_loop ? look.loop : look.norm, c->name);
        if (!flag) continue;
        // The tab keeps its own width when its label needs more than the style's: a cue point's
        // name is read whole, not cut to its first letter.
        flag->frame = {float(std::round((at - start) / spp)) + look.dx, look.y, std::max(look.w, flag->frame.w),
                       look.h};
        odj_add_subview(view, flag);
    }
}

void deinit_cuepoints(odj_view_t *view) {
    odj_cuepoint_view_state_t *s = cues_of(view);
    free_cuepoints(s->cuepoints);
    s->cuepoints = nullptr;
    odj_view_free_state(view);
}

}  // namespace

odj_view_t *odj_new_cuepoint_view(const odj_rect_t *frame, odj_cuepoint_style_t style, struct odj_deck *deck,
                                  const odj_library_song_t *song, double zoom) {
    odj_view_t *view = odj_new_view_with_state<odj_cuepoint_view_state_t>(frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_CUEPOINTS;
    *cues_of(view) = {style, deck, song, zoom, fetch_cuepoints(song)};
    view->draw = draw_cuepoints;
    view->deinit_state = deinit_cuepoints;
    return view;
}
