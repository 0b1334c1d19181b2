// The stations' deck views: the deck manager's thread tells of a deck that started or is being torn
// down; the UI thread builds or removes the views at the start of its next frame. The view tree is
// the UI thread's alone, and a station's `deck` is written only there.
//
// Every callback holds the deck for the task it posts, so the deck outlives the task whatever the
// manager does meanwhile; a station keeps the load's hold for as long as it shows the deck. Tasks
// run in the order they were posted, and each checks what the station shows now: an unload after a
// newer deck's load, or a load for a deck whose teardown has begun, changes nothing.
#include <cstdio>

#include "app/dj_ui_state.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_live_waveform_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_nudge_view.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/odj_ui_task.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "playback/dj_station_pages.h"
#include "playback/dj_station_view_state.h"
#include "playback/dj_station_views.h"

// The file's own helpers, which its public functions below take in with a using-directive (the
// file is therefore built on its own, outside the unity batches).
namespace dj_deck_ui {

constexpr double kOverlayZoom = 1.5;

odj_view_t *add_to(odj_view_t *strip, odj_view_t *view) {
    if (view) odj_add_subview(strip, view);
    return view;
}

void remove(odj_view_t *strip, odj_view_t *&view) {
    if (view) odj_remove_subview_of(strip, view);
    view = nullptr;
}

void add_pages(odj_view_t *strip, odj_view_t *(&pages)[DJ_STATION_PAGE_COUNT], odj_deck_t *deck, odj_deck_t *sync_deck,
               bool with_loop) {
    pages[DJ_STATION_PAGE_EQ] = add_to(strip, new_eq_page_view(deck));
    if (with_loop) pages[DJ_STATION_PAGE_LOOP] = add_to(strip, new_loop_page_view(deck));
    pages[DJ_STATION_PAGE_SYNC] = add_to(strip, new_sync_page_view(sync_deck));
    pages[DJ_STATION_PAGE_TRIM] = add_to(strip, new_trim_page_view(deck));
    pages[DJ_STATION_PAGE_FILT] = add_to(strip, new_filt_page_view(deck));
}

// The page of the station's current map slides in: the playback screen has switched to it already.
void show_current_page(int station, odj_view_t *const (&pages)[DJ_STATION_PAGE_COUNT]) {
    const dj_station_t *st = dj_station(station);
    const dj_station_page_t p = st ? dj_station_page_for_map(station, st->current_map) : DJ_STATION_PAGE_NONE;
    if (p != DJ_STATION_PAGE_NONE) animate_deck_page_in(pages[p]);
}

void build_dj_station(dj_station_t *st, dj_station_view_state_t *s, odj_deck_t *deck) {
    odj_view_t *strip = st->station_view;
    const bool top = st->station == ODJ_DECK_STATION_1;
    if (s->frame) {
        if (top)
            s->frame->frame.x = 129;
        else
            s->frame->frame.y = 64;
    }
    odj_dj_deck_state_t *dj = odj_dj_deck_state(deck);
    odj_library_song_t *song = dj ? dj->song : nullptr;
    odj_pipeline_node_t *decode = dj ? dj->decode_node : nullptr;
    if (!song || !decode) std::printf("LOADED DECK %d UI W/O SONG+DECODE\n", int(st->station));
    const float h = strip->frame.h, w = strip->frame.w;
    s->base_zoom = 0;
    s->idle_frames = 0;
    s->window_zoom = 0;
    s->window_w = 0;

    const odj_rect_t whole{0, 0, w, h};
    if (song && decode)
        s->waveform =
            add_to(strip, odj_new_playback_waveform_view(&whole, top ? ODJ_WAVEFORM_TOP_HALF : ODJ_WAVEFORM_BOTTOM_HALF,
                                                         deck, decode, song, false, kOverlayZoom));
    const odj_rect_t loop{0, strip->frame.y, w, top ? 3.0f : 5.0f};
    s->loop = add_to(strip, odj_new_loop_view(&loop, deck, ODJ_LOOP_VIEW_TYPE_PLAYBACK, kOverlayZoom));
    if (top) {
        s->head_mark =
            add_to(strip, odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_DJ_HEAD_TOP], nullptr, {63, h - 26}));
    } else {
        s->head_mark =
            add_to(strip, odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_DJ_HEAD_BOTTOM], nullptr, {63, 0}));
        if (s->head_mark) s->head_mark->frame.h = h - 10;
    }
    s->nudge = add_to(strip, odj_new_nudge_view(deck));
    if (s->nudge) s->nudge->frame.y = top ? h - 7 : -1;
    if (song) {
        const odj_rect_t cues = top ? odj_rect_t{0, h - 20, w, 12} : odj_rect_t{0, 6, w, 12};
        s->cues = add_to(
            strip, odj_new_cuepoint_view(
                       &cues, top ? ODJ_CUEPOINT_STYLE_STATION_1_PLAYBACK : ODJ_CUEPOINT_STYLE_STATION_2_PLAYBACK, deck,
                       song, kOverlayZoom));
        const odj_rect_t grid{0, 0, w, 3};
        s->beatgrid = add_to(
            strip, odj_new_playback_beatgrid_view(
                       &grid, top ? ODJ_BEATGRID_STYLE_STATION_1_PLAYBACK : ODJ_BEATGRID_STYLE_STATION_2_PLAYBACK, deck,
                       song, kOverlayZoom));
    }
    s->play_mark = add_to(strip, odj_new_noclip_asset_view(odj_ui_assets[ODJ_UI_ASSET_DJ_PLAYBACK_HEAD], nullptr));
    add_pages(strip, s->pages, deck, deck, true);
    show_current_page(st->station, s->pages);
}

void drop_dj_station(odj_view_t *strip, dj_station_view_state_t *s) {
    for (odj_view_t *&page : s->pages) remove(strip, page);
    remove(strip, s->head_mark);
    remove(strip, s->play_mark);
    remove(strip, s->nudge);
    remove(strip, s->waveform);
    remove(strip, s->beatgrid);
    remove(strip, s->cues);
    remove(strip, s->loop);
}

// The external station's waveform follows its channel, or the main bus, as the mixer options say.
odj_soundcard_node_t *ext_waveform_node() {
    odj_soundcard_t *sc = odj_soundcard().load(std::memory_order_acquire);
    if (!sc) return nullptr;
    odj_setting_ptr source(odj_setting_get(ODJ_SETTING_EXT_WAVEFORM_SOURCE));
    const bool channel = source && source->valid && source->i_val == ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE;
    return odj_soundcard_get_node_for_name(
        sc, channel ? ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE : ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS);
}

void build_ext_station(dj_station_t *st, dj_station_ext_view_state_t *s, odj_deck_t *deck) {
    odj_view_t *strip = st->station_view;
    const odj_rect_t whole{0, 0, strip->frame.w, strip->frame.h};
    if (odj_soundcard_node_t *node = ext_waveform_node())
        s->live_waveform = add_to(strip, odj_new_live_waveform_view(&whole, node));
    // An unstarted manager has no transport deck, and asking it would start it.
    s->xport = odj_deck_manager_started() ? odj_deck_manager_hold_deck_for_station(ODJ_DECK_STATION_XPORT) : nullptr;
    if (s->xport) {
        const odj_rect_t grid{0, 0, strip->frame.w, 3};
        s->beatgrid = add_to(
            strip, odj_new_xport_beatgrid_view(&grid, ODJ_BEATGRID_STYLE_STATION_EXT_PLAYBACK, s->xport, kOverlayZoom));
    }
    add_pages(strip, s->pages, deck, s->xport, false);
    if (s->pages[DJ_STATION_PAGE_EQ]) s->pages[DJ_STATION_PAGE_EQ]->frame.y = 17;
    show_current_page(ODJ_DECK_STATION_EXT, s->pages);
}

void drop_ext_station(odj_view_t *strip, dj_station_ext_view_state_t *s) {
    for (odj_view_t *&page : s->pages) remove(strip, page);
    remove(strip, s->live_waveform);
    remove(strip, s->beatgrid);
    // The views that read it are gone from the frame: the manager may free it.
    if (s->xport) odj_deck_let_go(s->xport);
    s->xport = nullptr;
}

// ---- the tasks ------------------------------------------------------------------------------------
odj_deck_t **held_of(const dj_station_t *st) {
    if (!st || !st->station_view) return nullptr;
    if (dj_station_view_state_t *s = dj_station_view_state(st->station_view)) return &s->held;
    if (dj_station_ext_view_state_t *e = dj_station_ext_view_state(st->station_view)) return &e->held;
    return nullptr;
}

// The station lets go of the deck it shows: its views go, and so does its hold.
void release_shown(int station, dj_station_t *st, odj_deck_t **held) {
    odj_deck_t *deck = *held;
    dj_station_drop_deck_ui(station);
    if (st->deck == deck) st->deck = nullptr;
    *held = nullptr;
    odj_deck_let_go(deck);
}

// UI thread. `deck` comes with the hold its callback took.
void deck_ui_loaded(int station, odj_deck_t *deck) {
    dj_station_t *st = dj_station(station);
    odj_deck_t **held = held_of(st);
    // A deck whose teardown has begun (a newer song, a removal) has its unload on the way.
    const bool stale = deck->status.load() != ODJ_DECK_STATUS_RUNNING;
    if (!held || *held == deck || stale) {
        odj_deck_let_go(deck);
        return;
    }
    // An older deck's unload has not come yet: its views go first.
    if (*held) release_shown(station, st, held);
    *held = deck;
    dj_station_build_deck_ui(station, deck);
}

void deck_ui_unloaded(int station, odj_deck_t *deck) {
    dj_station_t *st = dj_station(station);
    odj_deck_t **held = held_of(st);
    if (held && *held == deck) release_shown(station, st, held);
    odj_deck_let_go(deck);
}

template <int Station>
void load_task(void *deck) {
    deck_ui_loaded(Station, static_cast<odj_deck_t *>(deck));
}
template <int Station>
void unload_task(void *deck) {
    deck_ui_unloaded(Station, static_cast<odj_deck_t *>(deck));
}

// The manager's thread: the deck is listed and not yet unlinked, so it may be held here.
void post(odj_ui_task_fn task, odj_deck_t *deck, const char *what) {
    if (!deck) return;
    odj_deck_hold(deck);
    if (odj_ui_task_post(task, deck)) return;
    odj_deck_let_go(deck);
    std::printf("station %d: the UI task queue is full, deck %s dropped\n", int(deck->station), what);
}

}  // namespace dj_deck_ui

using namespace dj_deck_ui;

void dj_station_build_deck_ui(int station, odj_deck_t *deck) {
    dj_station_t *st = dj_station(station);
    if (!st || !st->station_view || !deck) return;
    st->ui_loading = true;
    st->deck = deck;
    if (dj_station_view_state_t *s = dj_station_view_state(st->station_view))
        build_dj_station(st, s, deck);
    else if (dj_station_ext_view_state_t *e = dj_station_ext_view_state(st->station_view))
        build_ext_station(st, e, deck);
    st->ui_loading = false;
}

void dj_station_drop_deck_ui(int station) {
    dj_station_t *st = dj_station(station);
    if (!st || !st->station_view) return;
    if (dj_station_view_state_t *s = dj_station_view_state(st->station_view)) {
        drop_dj_station(st->station_view, s);
    } else if (dj_station_ext_view_state_t *e = dj_station_ext_view_state(st->station_view)) {
        drop_ext_station(st->station_view, e);
    }
}

void load_station_1_deck_ui(odj_deck_t *deck) { post(load_task<ODJ_DECK_STATION_1>, deck, "load"); }
void load_station_2_deck_ui(odj_deck_t *deck) { post(load_task<ODJ_DECK_STATION_2>, deck, "load"); }
void load_station_ext_deck_ui(odj_deck_t *deck) { post(load_task<ODJ_DECK_STATION_EXT>, deck, "load"); }
void unload_station_1_deck_ui(odj_deck_t *deck) { post(unload_task<ODJ_DECK_STATION_1>, deck, "unload"); }
void unload_station_2_deck_ui(odj_deck_t *deck) { post(unload_task<ODJ_DECK_STATION_2>, deck, "unload"); }
void unload_station_ext_deck_ui(odj_deck_t *deck) { post(unload_task<ODJ_DECK_STATION_EXT>, deck, "unload"); }
