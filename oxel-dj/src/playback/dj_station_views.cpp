/*
 * Draws the three station strips of the playback screen and moves them and their pages when the
 * map changes. The strips start in the layout that favours station 1. On each frame a strip's draw
 * callback places its children from the strip's current height, so an animated strip carries its
 * contents along. A map change goes through switch_station, which takes the strip's target from
 * the layout tables and swaps pages by comparing the new map with the station's current_map. The
 * same field decides which page receives encoder events, so the old page is looked up before the
 * field is overwritten.
 */
#include "playback/dj_station_views.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "app/dj_ui_state.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_cuepoint_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "playback/dj_station_view_state.h"

// The file's own helpers, which its public functions below take in with a using-directive (the
// file is therefore built on its own, outside the unity batches).
namespace dj_strips {

// ---- layout -----------------------------------------------------------------------------------------
struct strip_place_t {
    float y;
    float h;
};
// One target place per strip. In each table below the strips keep their order without overlapping
// and end at 64: with station 2 in focus they cover 0 to 18, 19 to 26 and 29 to 64.
struct strip_layout_t {
    strip_place_t station_1;
    strip_place_t ext;
    strip_place_t station_2;
};

// Station 1 on top, the external station in the middle, station 2 at the bottom; the focused
// station takes most of the screen.
constexpr strip_layout_t kStation1Focus{{0, 36}, {37, 7}, {47, 17}};
constexpr strip_layout_t kStation2Focus{{0, 18}, {19, 7}, {29, 35}};
constexpr strip_layout_t kExtFocus{{0, 18}, {19, 25}, {47, 17}};

// A range test, so it relies on the enum keeping these station 2 maps in one run from EMPTY to
// FILT. ODJ_CONTROL_MAP_STATION_2_DELAY lies outside that run.
constexpr bool is_station_2_map(int map) {
    return map >= ODJ_CONTROL_MAP_STATION_2_EMPTY && map <= ODJ_CONTROL_MAP_STATION_2_FILT;
}
constexpr bool is_ext_map(int map) {
    return (map >= ODJ_CONTROL_MAP_STATION_EXT_MOM_EQ && map <= ODJ_CONTROL_MAP_STATION_EXT_TRIM) ||
           map == ODJ_CONTROL_MAP_STATION_EXT_SYNC || map == ODJ_CONTROL_MAP_STATION_EXT_FILT;
}
// A map that neither test claims gets station 1's layout, so there is always a valid result.
// Returning a reference to the table itself lets the checks below compare addresses.
constexpr const strip_layout_t &layout_for_map(int map) {
    if (is_station_2_map(map)) return kStation2Focus;
    if (is_ext_map(map)) return kExtFocus;
    return kStation1Focus;
}
// These pin the choice at compile time, including the two station maps that deliberately resolve
// to station 1's layout. If renumbering the enum changes the result for one of these four maps,
// the build stops.
static_assert(&layout_for_map(ODJ_CONTROL_MAP_STATION_2_DELAY) == &kStation1Focus);
static_assert(&layout_for_map(ODJ_CONTROL_MAP_STATION_EXT_LOOP) == &kStation1Focus);
static_assert(&layout_for_map(ODJ_CONTROL_MAP_STATION_EXT_FILT) == &kExtFocus);
static_assert(&layout_for_map(ODJ_CONTROL_MAP_STATION_2_EMPTY) == &kStation2Focus);

constexpr int kStripW = 128;
constexpr int kStripAnimMs = 100;

// ---- automatic zoom ------------------------------------------------------------------------------------
constexpr double kNoTempoZoom = 2.5;
constexpr double kTempoZoom = 3.0;  // a song at its own tempo
constexpr double kScrubZoomPerStep = 0.00007;
constexpr double kMaxBaseZoom = 400;
// Counts frames, not milliseconds, so the real delay depends on the frame rate.
constexpr int32_t kQuietFramesBeforeShrink = 20;
constexpr double kShrink = 0.65;
constexpr double kTiny = 0.00001;

// The zoom of a station's waveform window this frame. A song without a tempo has a fixed zoom;
// otherwise it follows the playback tempo, and hyperscrubbing widens it for a while.
double automatic_zoom(dj_station_view_state_t *s, odj_deck_t *deck) {
    odj_dj_deck_state_t *dj = odj_dj_deck_state(deck);
    const double song_bpm = odj_dj_deck_song_bpm(deck);
    // Written as a negated comparison so that a NaN tempo is turned away together with zero and
    // negative ones. It also keeps the division below from seeing a zero tempo.
    if (!dj || !(song_bpm > 0)) return kNoTempoZoom;
    const double step = odj_dj_deck_take_hyperscrub_step(deck);
    if (step > kTiny) {
        // The widening adds up over successive scrub frames: a step of 10000 adds 0.7. The cap
        // bounds base_zoom, not the final zoom, which still has the tempo part added to it.
        s->base_zoom = std::fmin(step * kScrubZoomPerStep + s->base_zoom, kMaxBaseZoom);
        s->idle_frames = 1;
    } else {
        // The count is tested before it is raised. A scrub leaves it at 1, so the widened zoom
        // holds for 20 quiet frames and first shrinks on the 21st. From there it decays by a
        // factor each frame: 10 becomes 6.5, then 4.225.
        if (s->idle_frames > kQuietFramesBeforeShrink) s->base_zoom *= kShrink;
        // Stops at the maximum, because a signed overflow would be undefined behaviour on a deck
        // left alone for long enough.
        if (s->idle_frames < INT32_MAX) ++s->idle_frames;
    }
    // With a set tempo of 126, a sync factor of 1 and a song at 120, the tempo part is 1.05 * 3 =
    // 3.15, and the scrub widening is added on top.
    const double z = dj->set_bpm.load() * odj_dj_deck_readout(deck).sync_factor / song_bpm * kTempoZoom + s->base_zoom;
    // A deck without a set tempo yet would give a window of no width.
    return std::isfinite(z) && z > 0 ? z : kNoTempoZoom;
}

// Gives the waveform and its overlays the same zoom in the same frame, so that beats, cues and
// loop stay aligned with the wave. Views that are missing are skipped one by one.
void apply_zoom(dj_station_view_state_t *s, double z, float w) {
    if (odj_waveform_view_state_t *wave = odj_waveform_view_state(s->waveform)) {
        wave->zoom_val = z;
        // The window is resized only when the zoom or the width differs from the last size that
        // was accepted. Those values are stored on success alone, so a failed resize is tried
        // again on the next frame.
        if (wave->waveform_node && (z != s->window_zoom || w != s->window_w) &&
            odj_playback_waveform_resize_window(wave->waveform_node, z, int32_t(w)) == ODJ_ERROR_OKAY) {
            s->window_zoom = z;
            s->window_w = w;
        }
    }
    if (odj_beatgrid_view_state_t *grid = odj_beatgrid_view_state(s->beatgrid)) grid->zoom_val = z;
    if (s->cues) static_cast<odj_cuepoint_view_state_t *>(s->cues->state)->zoom_val = z;
    if (odj_loop_view_state_t *loop = odj_loop_view_state(s->loop)) loop->zoom_val = z;
}

void place_y(odj_view_t *view, float y) {
    if (view) view->frame.y = y;
}

// The play head's place in the song, 0 .. 1; 0 while the song's length is unknown.
double play_ratio(odj_deck_t *deck) {
    const double length = odj_dj_deck_song_length(deck);
    // The division comes before the length test. In floating point a zero length gives an infinity
    // or a NaN rather than a trap, and the next line turns both into 0.
    const double ratio = odj_dj_deck_published_head_origin(deck) / length;
    return length > 0 && std::isfinite(ratio) ? ratio : 0.0;
}

// A null deck counts as not running, so callers may go on to use the deck once this returns true.
bool deck_running(const odj_deck_t *deck) { return deck && deck->status.load() == ODJ_DECK_STATUS_RUNNING; }

// Stations 1 and 2, every frame: the marks follow the strip's height and the head, the overlays
// the automatic zoom.
void draw_station(odj_view_t *strip, odj_view_clip_t *) {
    dj_station_view_state_t *s = dj_station_view_state(strip);
    const dj_station_t *station = dj_station(s->station);
    if (!station || station->ui_loading) return;
    const float h = strip->frame.h, w = strip->frame.w;
    odj_deck_t *deck = station->deck;
    const bool top = s->station == ODJ_DECK_STATION_1;
    // Without a running deck just the empty frame needs placing, and the return keeps the code
    // below from reading a null deck.
    if (!deck_running(deck)) {
        place_y(s->bottom_line, h - 2);
        if (top)
            place_y(s->deck_icon, h - 15);
        else
            place_y(s->background, -1);
        return;
    }
    // On a strip 128 wide, the start of the song puts the mark at -2 and the halfway point at 62.
    const float mark_x = float(play_ratio(deck) * w) - 2;
    if (top) {
        place_y(s->head_mark, h - 26);
        place_y(s->nudge, h - 5);
        if (s->play_mark) s->play_mark->frame = {mark_x, h - 4, s->play_mark->frame.w, s->play_mark->frame.h};
    } else if (s->play_mark) {
        s->play_mark->frame = {mark_x, -2, s->play_mark->frame.w, s->play_mark->frame.h};
    }

    apply_zoom(s, automatic_zoom(s, deck), w);
    odj_loop_view_state_t *loop = odj_loop_view_state(s->loop);
    if (top) {
        if (s->waveform) s->waveform->frame.h = h - 1;
        place_y(s->beatgrid, h - 2);
        place_y(s->cues, h - 20);
        // Unlike the frame positions around it, draw_y includes the strip's own y. For station 1
        // in focus it is 0 + 36 - 2 = 34.
        if (loop) loop->draw_y = strip->frame.y + h - 2;
    } else {
        if (s->waveform) s->waveform->frame.h = h;
        place_y(s->loop, 0);
        if (loop) loop->draw_y = strip->frame.y - 2;
    }
    // Station 1's pages hang from the strip's bottom edge: y is 1 at the full height of 36 and -17
    // at 18. Station 2's stay at 30, inside the focused height of 35 but below the reduced height
    // of 17.
    for (odj_view_t *page : s->pages) place_y(page, top ? h - 35 : 30);
}

// The external station, every frame: a rebuilt mixer asks for new views first.
void draw_ext(odj_view_t *strip, odj_view_clip_t *) {
    dj_station_ext_view_state_t *s = dj_station_ext_view_state(strip);
    const dj_station_t *station = dj_station(ODJ_DECK_STATION_EXT);
    if (!station || station->ui_loading) return;
    odj_deck_t *deck = station->deck;
    if (deck && deck->needs_ui_reset.load()) {
        // Cleared before the rebuild, so a request raised while the views are being built is still
        // seen on the next frame.
        deck->needs_ui_reset = false;
        // Built again at once, on this thread: the views read the nodes the mixer just replaced.
        // A deck whose load has not come yet is built by its load.
        if (s->held == deck) {
            // Drop comes before build, so that the old views are gone before new ones are made for
            // the same deck. View pointers must not be read from the state above this point and
            // used below it.
            dj_station_drop_deck_ui(ODJ_DECK_STATION_EXT);
            dj_station_build_deck_ui(ODJ_DECK_STATION_EXT, deck);
        }
    }
    if (!deck_running(deck)) return;
    const float h = strip->frame.h;
    if (s->live_waveform) {
        s->live_waveform->frame.y = 0;
        s->live_waveform->frame.h = h;
    }
    if (odj_beatgrid_view_state_t *grid = odj_beatgrid_view_state(s->beatgrid)) {
        grid->zoom_val = kTempoZoom;
        const bool turning = s->xport && odj_dj_deck_readout(s->xport).motor_enabled;
        // The grid shows along the bottom edge while the motor is enabled and is otherwise parked
        // above the strip at -10.
        s->beatgrid->frame.y = turning ? h - 2 : -10;
    }
    for (odj_view_t *page : s->pages) place_y(page, 19);
}

// ---- the strips ---------------------------------------------------------------------------------------
template <typename State>
odj_view_t *new_strip(const odj_rect_t &frame, odj_view_draw_fn draw, odj_view_event_fn handler, State **out) {
    odj_view_t *strip = odj_new_view_with_state<State>(&frame);
    if (!strip) return nullptr;
    strip->draw = draw;
    strip->handle_control_event = handler;
    *out = odj_view_state_of<State>(strip);
    return strip;
}

// Hands the view back even when it is null or there is no parent, so creation and attachment fit
// in one expression and the result can go straight into a field. A view that has no parent is
// returned unattached.
odj_view_t *add_to(odj_view_t *parent, odj_view_t *view) {
    if (parent && view) odj_add_subview(parent, view);
    return view;
}

odj_view_t *white(odj_view_t *parent, odj_rect_t frame) {
    return add_to(parent, odj_new_asset_view_in(ODJ_UI_ASSET_WHITE, frame));
}

// The empty-station frame: white lines round the menu background and the deck's icon.
void add_empty_frame(odj_view_t *strip, dj_station_view_state_t *s) {
    const bool top = s->station == ODJ_DECK_STATION_1;
    const odj_rect_t whole{0, 0, 128, 64};
    s->frame = add_to(strip, odj_new_view(&whole));
    if (!s->frame) return;
    // Station 1's outline starts two pixels lower, so its side lines are 62 long instead of 64.
    // Both outlines end at 64.
    const float line_y = top ? 2 : 0;
    white(s->frame, {0, line_y, 128, 2});
    white(s->frame, {0, line_y, 2, 64 - line_y});
    white(s->frame, {126, line_y, 2, 64 - line_y});
    s->bottom_line = white(s->frame, {0, 62, 128, 2});
    odj_view_t *bg = add_to(s->frame, odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_MENU_BG], nullptr));
    // Kept for station 2 alone, since draw_station moves the background only for the lower strip.
    if (!top) s->background = bg;
    s->deck_icon =
        top ? add_to(s->frame, odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_DJ_DECK_1_LG], nullptr, {4, 0}))
            : add_to(s->frame, odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_DJ_DECK_2_LG], nullptr, {4, 3}));
}

odj_view_t *page_for(odj_view_t *const (&pages)[DJ_STATION_PAGE_COUNT], int station, odj_control_map_id_t map) {
    const dj_station_page_t p = dj_station_page_for_map(station, map);
    // DJ_STATION_PAGE_NONE must be ruled out before indexing, as it is not a slot in the array.
    return p == DJ_STATION_PAGE_NONE ? nullptr : pages[p];
}

// Returns a pointer to the whole array rather than to its first element, which keeps the page
// count in the type and leaves null free to mean that the station has no usable strip. The
// external strip needs its own branch because its state is a different type.
odj_view_t *const (*pages_of(int station))[DJ_STATION_PAGE_COUNT] {
    const dj_station_t *st = dj_station(station);
    if (!st || !st->station_view) return nullptr;
    if (station == ODJ_DECK_STATION_EXT) {
        dj_station_ext_view_state_t *s = dj_station_ext_view_state(st->station_view);
        return s ? &s->pages : nullptr;
    }
    dj_station_view_state_t *s = dj_station_view_state(st->station_view);
    return s ? &s->pages : nullptr;
}

// The station views pass the tone encoders' events to the page on show.
void forward_to_page(int station, odj_control_event_t *event) {
    const dj_station_t *st = dj_station(station);
    auto pages = pages_of(station);
    if (!st || !pages) return;
    // The page comes from the station's own current_map, not from the active map, so a station out
    // of focus still steers the page it last showed. With no page for that map the event is
    // dropped.
    if (odj_view_t *page = page_for(*pages, station, st->current_map)) odj_view_handle_control_event(page, event);
}

void handle_station_1(odj_view_t *, odj_control_event_t *event) { forward_to_page(ODJ_DECK_STATION_1, event); }
void handle_station_2(odj_view_t *, odj_control_event_t *event) { forward_to_page(ODJ_DECK_STATION_2, event); }
void handle_station_ext(odj_view_t *, odj_control_event_t *event) {
    const int map = dj_ui() ? int(dj_ui()->active_map) : 0;
    // Guards the name lookup against a map number outside the table. The event is forwarded either
    // way.
    const bool named = map >= 0 && map < int(odj_control_map_names.size());
    std::printf("ext handle_control: %s\n", named ? odj_control_map_names[map].data() : "?");
    forward_to_page(ODJ_DECK_STATION_EXT, event);
}

// ---- following the map ------------------------------------------------------------------------------------
void animate_strip(odj_view_t *strip, strip_place_t to) {
    if (!strip) return;
    odj_anim_t *anim = &strip->in_anim;
    odj_set_anim(anim, ODJ_ANIM_EMPTY);
    anim->frames = float(odj_ui_msec_to_frames(kStripAnimMs));
    anim->update_fn = deck_frame_anim;
    // The points are used as pairs of height and y: x carries the height. Starting from the
    // strip's present frame means that a map change in the middle of an animation continues from
    // where the strip is instead of jumping.
    anim->start_point = {strip->frame.h, strip->frame.y};
    anim->end_point = {to.h, to.y};
    anim->frame = 0;
    anim->alive = true;
    strip->anim = anim;
}

// A page put in place at once, with any slide it was making stopped.
void put_page(odj_view_t *page, float x) {
    if (!page) return;
    if (page->anim) page->anim->alive = false;
    page->frame.x = x;
}
// Just past the left edge with two pixels to spare: a page 128 wide goes to -130.
float hidden_x(const odj_view_t *page) { return -(page->frame.w + 2); }
void hide_page_now(odj_view_t *page) {
    if (page) put_page(page, hidden_x(page));
}

// Takes in stations 1 and 2 only, so the external station's page changes go through the sliding
// branch of switch_station.
constexpr bool is_mom_eq(int station, odj_control_map_id_t map) {
    return (station == ODJ_DECK_STATION_1 && map == ODJ_CONTROL_MAP_STATION_1_MOM_EQ) ||
           (station == ODJ_DECK_STATION_2 && map == ODJ_CONTROL_MAP_STATION_2_MOM_EQ);
}

void switch_station(int station, odj_control_map_id_t map, strip_place_t place) {
    dj_station_t *st = dj_station(station);
    if (!st) return;
    // Runs before the ownership test because a strip has to make room even when the new map
    // belongs to another station. Pages change only at the station that owns the map.
    animate_strip(st->station_view, place);
    if (int(odj_deck_manager_get_station_for_map(map)) != station || map == st->current_map) return;
    auto pages = pages_of(station);
    odj_view_t *from = pages ? page_for(*pages, station, st->current_map) : nullptr;
    odj_view_t *to = pages ? page_for(*pages, station, map) : nullptr;
    odj_view_t *eq = pages ? (*pages)[DJ_STATION_PAGE_EQ] : nullptr;
    if (is_mom_eq(station, map)) {
        // A glance, not a move: no slide.
        if (from != eq) hide_page_now(from);
        put_page(eq, 0);
    } else if (is_mom_eq(station, st->current_map)) {
        if (to != eq) hide_page_now(eq);
        put_page(to, 0);
    } else {
        // Out must come before in. Two maps can share a page, as LOOP and LOOP_ON do, and then the
        // last call decides which animation the page keeps. The other order would leave the page
        // hiding.
        animate_deck_page_out(from);
        animate_deck_page_in(to);
    }
    st->current_map = map;
}

}  // namespace dj_strips

using namespace dj_strips;

dj_station_view_state_t *dj_station_view_state(odj_view_t *strip) {
    // The draw callback doubles as a type tag that makes the cast valid. A strip given a different
    // draw function would yield null here, and its pages could no longer be found.
    return strip && strip->draw == draw_station ? static_cast<dj_station_view_state_t *>(strip->state) : nullptr;
}

dj_station_ext_view_state_t *dj_station_ext_view_state(odj_view_t *strip) {
    return strip && strip->draw == draw_ext ? static_cast<dj_station_ext_view_state_t *>(strip->state) : nullptr;
}

dj_station_page_t dj_station_page_for_map(int station, odj_control_map_id_t map) {
    if (station == ODJ_DECK_STATION_EXT) {
        switch (map) {
        case ODJ_CONTROL_MAP_STATION_EXT_EQ: return DJ_STATION_PAGE_EQ;
        case ODJ_CONTROL_MAP_STATION_EXT_TRIM: return DJ_STATION_PAGE_TRIM;
        case ODJ_CONTROL_MAP_STATION_EXT_SYNC: return DJ_STATION_PAGE_SYNC;
        case ODJ_CONTROL_MAP_STATION_EXT_FILT: return DJ_STATION_PAGE_FILT;
        default: return DJ_STATION_PAGE_NONE;
        }
    }
    // Station 2's maps are station 1's, ten further on.
    int m = int(map);
    if (station == ODJ_DECK_STATION_2)
        m -= ODJ_CONTROL_MAP_STATION_2_EMPTY - ODJ_CONTROL_MAP_STATION_1_EMPTY;
    else if (station != ODJ_DECK_STATION_1)
        return DJ_STATION_PAGE_NONE;
    switch (m) {
    case ODJ_CONTROL_MAP_STATION_1_MOM_EQ:
    case ODJ_CONTROL_MAP_STATION_1_EQ: return DJ_STATION_PAGE_EQ;
    case ODJ_CONTROL_MAP_STATION_1_TRIM: return DJ_STATION_PAGE_TRIM;
    case ODJ_CONTROL_MAP_STATION_1_LOOP:
    case ODJ_CONTROL_MAP_STATION_1_LOOP_ON:
    case ODJ_CONTROL_MAP_STATION_1_LOOP_OFF: return DJ_STATION_PAGE_LOOP;
    case ODJ_CONTROL_MAP_STATION_1_SYNC: return DJ_STATION_PAGE_SYNC;
    case ODJ_CONTROL_MAP_STATION_1_FILT: return DJ_STATION_PAGE_FILT;
    default: return DJ_STATION_PAGE_NONE;
    }
}
// Checks that both ranges span the same distance, which the shift above depends on. It compares
// only the ends, so a map added to one range must be added at the same position in the other.
static_assert(ODJ_CONTROL_MAP_STATION_2_FILT - ODJ_CONTROL_MAP_STATION_2_EMPTY ==
              ODJ_CONTROL_MAP_STATION_1_FILT - ODJ_CONTROL_MAP_STATION_1_EMPTY);

namespace dj_station_local {

// Station 1 or 2's strip, at its place on the screen as start-up leaves it, with its empty frame.
odj_view_t *new_dj_station_view(odj_deck_station_t station, const odj_rect_t &frame, odj_view_event_fn handler) {
    dj_station_view_state_t *s = nullptr;
    odj_view_t *strip = new_strip(frame, draw_station, handler, &s);
    if (!strip) return nullptr;
    // Must be set before add_empty_frame, which reads it to choose the outline and icon for the
    // upper or lower strip.
    s->station = station;
    add_empty_frame(strip, s);
    if (dj_station_t *st = dj_station(station)) st->station_view = strip;
    return strip;
}

}  // namespace dj_station_local

odj_view_t *new_station_1_view() {
    return dj_station_local::new_dj_station_view(
        ODJ_DECK_STATION_1, {0, kStation1Focus.station_1.y, kStripW, kStation1Focus.station_1.h}, handle_station_1);
}

odj_view_t *new_station_2_view() {
    return dj_station_local::new_dj_station_view(
        ODJ_DECK_STATION_2, {0, kStation1Focus.station_2.y, kStripW, kStation1Focus.station_2.h}, handle_station_2);
}

odj_view_t *new_station_ext_view() {
    dj_station_ext_view_state_t *s = nullptr;
    odj_view_t *strip =
        new_strip({0, kStation1Focus.ext.y, kStripW, kStation1Focus.ext.h}, draw_ext, handle_station_ext, &s);
    if (!strip) return nullptr;
    if (dj_station_t *st = dj_station(ODJ_DECK_STATION_EXT)) st->station_view = strip;
    return strip;
}

// This and the two functions below each read their own strip's entry from the same layout, so they
// belong together on a map change. If station 2 grew to start at y 29 while station 1 stayed 36
// high, the two would overlap.
void switch_station_1_ui(odj_control_map_id_t map) {
    switch_station(ODJ_DECK_STATION_1, map, layout_for_map(map).station_1);
}
void switch_station_2_ui(odj_control_map_id_t map) {
    switch_station(ODJ_DECK_STATION_2, map, layout_for_map(map).station_2);
}
void switch_station_ext_ui(odj_control_map_id_t map) {
    switch_station(ODJ_DECK_STATION_EXT, map, layout_for_map(map).ext);
}

void return_station_from_mom_eq(int station, odj_control_map_id_t map) {
    dj_station_t *st = dj_station(station);
    if (!st || (station != ODJ_DECK_STATION_1 && station != ODJ_DECK_STATION_2)) return;
    if (auto pages = pages_of(station)) {
        odj_view_t *eq = (*pages)[DJ_STATION_PAGE_EQ];
        odj_view_t *to = page_for(*pages, station, map);
        if (to != eq) hide_page_now(eq);
        put_page(to, 0);
    }
    // Recorded even when the station has no pages, so later events and page changes start from the
    // right map.
    st->current_map = map;
}

void animate_deck_page_in(odj_view_t *page) {
    if (!page) return;
    // The animation lives inside the page, and page->anim merely points at it. Setting that
    // pointer replaces whichever slide the page was making.
    odj_set_anim(&page->in_anim, ODJ_ANIM_DJ_DECK_PAGE_SHOW);
    odj_anim_init(&page->in_anim, page);
    page->anim = &page->in_anim;
}

void animate_deck_page_out(odj_view_t *page) {
    if (!page) return;
    odj_set_anim(&page->out_anim, ODJ_ANIM_DJ_DECK_PAGE_HIDE);
    odj_anim_init(&page->out_anim, page);
    page->anim = &page->out_anim;
}

// With 6 frames, the first six calls ease from 1/6 to 6/6 and the seventh ends the animation. A
// length of zero ends it on the first call.
void deck_frame_anim(odj_anim_t *anim, odj_view_t *view) {
    if (float(anim->frame) < anim->frames) {
        const int old = anim->frame++;
        float k = 0.0f;
        // A counter starting below -1 holds the view at its start point until it gets there. With
        // no ease function k is 1, so the view reaches its end point on the first counted step.
        if (old > -2) k = anim->ease ? anim->ease(float(old + 1), anim->frames) : 1.0f;
        view->frame.y = anim->start_point.y + (anim->end_point.y - anim->start_point.y) * k;
        view->frame.h = anim->start_point.x + (anim->end_point.x - anim->start_point.x) * k;
        return;
    }
    anim->alive = false;
    // Sets the end point exactly, so that rounding in the easing cannot leave the strip slightly
    // off its place in the layout.
    view->frame.y = anim->end_point.y;
    view->frame.h = anim->end_point.x;
}
