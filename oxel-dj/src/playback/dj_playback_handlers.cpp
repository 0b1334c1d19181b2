/*
 * Turns button and jog events on the playback screen into switches between control maps. The
 * playback view carries one handler at a time: it takes an event, picks the next map and calls
 * switch_playback_map, which installs the handler for that map. Stations 1 and 2 share their page
 * and momentary EQ helpers through a table of maps, while the external station steps through a
 * list. The station records hold what must outlast a switch: current_map is the page a station is
 * returned to, and saved_map the page kept during a momentary EQ.
 */
#include "playback/dj_playback_handlers.h"

#include <cstdio>

#include "app/dj_ui_state.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "playback/dj_playback_test_hooks.h"
#include "playback/dj_station_views.h"

// Named, not anonymous: the library is built in unity batches with the other screens.
namespace dj_handlers_local {

// A station's maps, so stations 1 and 2 share one page order and one momentary EQ.
struct station_maps_t {
    int station;
    // The two tables below fill these by position, so a map added or moved here must be added or
    // moved in both.
    odj_control_map_id_t empty, mom_eq, eq, trim, loop_on, loop_off, sync, filt;
};
constexpr station_maps_t kStation1Maps = {
    ODJ_DECK_STATION_1,
    ODJ_CONTROL_MAP_STATION_1_EMPTY,
    ODJ_CONTROL_MAP_STATION_1_MOM_EQ,
    ODJ_CONTROL_MAP_STATION_1_EQ,
    ODJ_CONTROL_MAP_STATION_1_TRIM,
    ODJ_CONTROL_MAP_STATION_1_LOOP_ON,
    ODJ_CONTROL_MAP_STATION_1_LOOP_OFF,
    ODJ_CONTROL_MAP_STATION_1_SYNC,
    ODJ_CONTROL_MAP_STATION_1_FILT,
};
constexpr station_maps_t kStation2Maps = {
    ODJ_DECK_STATION_2,
    ODJ_CONTROL_MAP_STATION_2_EMPTY,
    ODJ_CONTROL_MAP_STATION_2_MOM_EQ,
    ODJ_CONTROL_MAP_STATION_2_EQ,
    ODJ_CONTROL_MAP_STATION_2_TRIM,
    ODJ_CONTROL_MAP_STATION_2_LOOP_ON,
    ODJ_CONTROL_MAP_STATION_2_LOOP_OFF,
    ODJ_CONTROL_MAP_STATION_2_SYNC,
    ODJ_CONTROL_MAP_STATION_2_FILT,
};
// Fails the build when one station's range of maps grows and the other's does not. It compares
// only the distance between the two ends, so a changed order in between goes unnoticed.
static_assert(kStation2Maps.filt - kStation2Maps.empty == kStation1Maps.filt - kStation1Maps.empty);

// The external station's pages in order.
constexpr odj_control_map_id_t kExtPages[] = {ODJ_CONTROL_MAP_STATION_EXT_EQ, ODJ_CONTROL_MAP_STATION_EXT_TRIM,
                                              ODJ_CONTROL_MAP_STATION_EXT_SYNC, ODJ_CONTROL_MAP_STATION_EXT_FILT};

dj_station_t *station_of(const station_maps_t &m) { return dj_station(m.station); }

void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void deploy_menu() {
    if (dj_ui() && dj_ui()->menu_stack) odj_menu_stack_deploy(dj_ui()->menu_stack);
}

// Every handler takes an event only when no view above has, and hands back the ones it leaves.
bool take(odj_control_event_t *event) {
    // A caller that gets false must return without touching the event: clearing blocked would hand
    // on an event that another view has already used.
    if (event->blocked) return false;
    event->blocked = true;
    return true;
}

// With no station record the active map stays as it is.
void to_current_map(const dj_station_t *station) {
    if (station) switch_playback_map(station->current_map);
}

// The other station's EQ for as long as the function button is held; an empty station has none.
void mom_eq(const station_maps_t &m) {
    dj_station_t *s = station_of(m);
    if (!s) return;
    // The empty map takes the focus at once and saved_map is left alone. The button's later
    // release then reaches that station's empty handler, which leaves it, so the focus stays
    // there.
    if (s->current_map == m.empty) {
        switch_playback_map(m.empty);
        return;
    }
    // Saved before the switch, because the strips follow the new map during it and both ways out
    // of the momentary EQ need the page from before.
    s->saved_map = s->current_map;
    switch_playback_map(m.mom_eq);
}

// The station's loop page names whether its deck loops, so the page's encoders act on the loop
// that is there; sync only on a deck that can follow it.
odj_control_map_id_t loop_page(const station_maps_t &m, odj_deck_t *deck) {
    // No deck counts as not looping.
    return deck && odj_dj_deck_loop_is_enabled(deck) ? m.loop_on : m.loop_off;
}
bool has_sync_page(odj_deck_t *deck) { return deck && deck->can_sync; }

// The order is EQ, trim, loop, sync, filter and back to EQ. From trim, a looping deck leads to
// loop_on; from there the next page is sync if the deck can sync, otherwise filter. A map that is
// none of these pages starts again at EQ.
odj_control_map_id_t next_page(const station_maps_t &m, int map, odj_deck_t *deck) {
    if (map == m.eq) return m.trim;
    if (map == m.trim) return loop_page(m, deck);
    // Counts loop_on, loop_off and the value just before loop_on as one loop page, which relies on
    // loop_off not coming before loop_on in the enum.
    if (map >= m.loop_on - 1 && map <= m.loop_off) return has_sync_page(deck) ? m.sync : m.filt;
    if (map == m.sync) return m.filt;
    return m.eq;
}

// The same ring backwards, skipping sync under the same condition, so a step forward and a step
// back meet the same pages. A map outside the ring gives filter.
odj_control_map_id_t previous_page(const station_maps_t &m, int map, odj_deck_t *deck) {
    if (map == m.filt) return has_sync_page(deck) ? m.sync : loop_page(m, deck);
    if (map == m.sync) return loop_page(m, deck);
    if (map >= m.loop_on - 1 && map <= m.loop_off) return m.trim;
    if (map == m.trim) return m.eq;
    return m.filt;
}

// A map that is not in the list counts as the first page. Unlike the other stations, this one does
// not skip its sync page.
odj_control_map_id_t ext_page(int map, int step) {
    constexpr int n = int(sizeof kExtPages / sizeof kExtPages[0]);
    int at = 0;
    for (int i = 0; i < n; ++i)
        if (kExtPages[i] == map) at = i;
    // Adding n keeps the index from going negative: one step back from page 0 gives (0 - 1 + 4) %
    // 4 = 3, the filter page, and one step on from page 3 gives (3 + 1 + 4) % 4 = 0. A step below
    // -n would break this.
    return kExtPages[(at + step + n) % n];
}

void flip_page(const station_maps_t &m, bool forward) {
    const dj_station_t *s = station_of(m);
    if (!dj_ui() || !s) return;
    // The step starts from the map on show, not from the station's current_map.
    const int map = dj_ui()->active_map;
    switch_playback_map(forward ? next_page(m, map, s->deck) : previous_page(m, map, s->deck));
}

// Leaving a momentary EQ for the station that kept the focus: the held station goes back to the
// page it showed before, and its strip shows that page, not the EQ page, while its encoders work
// the page's controls.
void return_from_mom_eq(const station_maps_t &held, const dj_station_t *focus) {
    // The focus moves first and the held station's current_map is written after it, so the saved
    // page stands whatever the strips did while following the switch. Without a focus station the
    // held one is still put back.
    to_current_map(focus);
    dj_station_t *s = station_of(held);
    if (!s) return;
    s->current_map = s->saved_map;
    if (dj_station_ui_ops().return_from_mom_eq) dj_station_ui_ops().return_from_mom_eq(held.station, s->saved_map);
}

// The tone encoders' releases belong to the page on show: the station's strip passes them on.
void forward_to_station(const dj_station_t *station, odj_control_event_t *event) {
    // Without a station or a strip the release is dropped, because the caller has already taken
    // the event.
    if (station && station->station_view) odj_view_handle_control_event(station->station_view, event);
}

bool is_tone_release(odj_control_id_t id) {
    return id == ODJ_UI_CONTROL_TONE_1_RELEASE_0 || id == ODJ_UI_CONTROL_TONE_2_RELEASE_0 ||
           id == ODJ_UI_CONTROL_TONE_3_RELEASE_0;
}

void handle_station_1_empty(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_0:
        // This handler runs while station 1 is empty, so the jog moves between the stations only
        // when both are. A turn that moves nothing is still taken.
        if (event->i_val > 0 && dj_ui() && dj_ui()->station_2.current_map == ODJ_CONTROL_MAP_STATION_2_EMPTY)
            switch_playback_map(ODJ_CONTROL_MAP_STATION_2_EMPTY);
        break;
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0: deploy_menu(); break;
    case ODJ_UI_CONTROL_FN_2_RELEASE_0: to_current_map(dj_station(ODJ_DECK_STATION_EXT)); break;
    // Acts on the press, not the release, so the EQ shows while the button is down; the release is
    // then handled by the momentary map's own handler.
    case ODJ_UI_CONTROL_FN_3_PRESS_0: mom_eq(kStation2Maps); break;
    default: event->blocked = false;
    }
}

void handle_station_2_empty(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_ADJUST_0:
        // The mirror of station 1's case: a negative turn goes back to station 1.
        if (event->i_val < 0 && dj_ui() && dj_ui()->station_1.current_map == ODJ_CONTROL_MAP_STATION_1_EMPTY)
            switch_playback_map(ODJ_CONTROL_MAP_STATION_1_EMPTY);
        break;
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0: deploy_menu(); break;
    case ODJ_UI_CONTROL_FN_1_PRESS_0: mom_eq(kStation1Maps); break;
    case ODJ_UI_CONTROL_FN_2_RELEASE_0: to_current_map(dj_station(ODJ_DECK_STATION_EXT)); break;
    default: event->blocked = false;
    }
}

void handle_station_1_pages(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0: deploy_menu(); break;
    // The two release events of the station's own button flip its pages in opposite directions.
    case ODJ_UI_CONTROL_FN_1_RELEASE_0: flip_page(kStation1Maps, true); break;
    case ODJ_UI_CONTROL_FN_1_RELEASE_2: flip_page(kStation1Maps, false); break;
    case ODJ_UI_CONTROL_FN_2_RELEASE_0: to_current_map(dj_station(ODJ_DECK_STATION_EXT)); break;
    case ODJ_UI_CONTROL_FN_3_PRESS_0: mom_eq(kStation2Maps); break;
    default:
        // Tone releases have no meaning for the choice of map, so they go to the strip; everything
        // else unknown is handed back.
        if (is_tone_release(event->id))
            forward_to_station(dj_station(ODJ_DECK_STATION_1), event);
        else
            event->blocked = false;
    }
}

void handle_station_2_pages(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0: deploy_menu(); break;
    // The other station's button peeks at its EQ, while this station's own button, FN 3, flips
    // pages below.
    case ODJ_UI_CONTROL_FN_1_PRESS_0: mom_eq(kStation1Maps); break;
    case ODJ_UI_CONTROL_FN_2_RELEASE_0: to_current_map(dj_station(ODJ_DECK_STATION_EXT)); break;
    case ODJ_UI_CONTROL_FN_3_RELEASE_0: flip_page(kStation2Maps, true); break;
    case ODJ_UI_CONTROL_FN_3_RELEASE_2: flip_page(kStation2Maps, false); break;
    default:
        if (is_tone_release(event->id))
            forward_to_station(dj_station(ODJ_DECK_STATION_2), event);
        else
            event->blocked = false;
    }
}

void handle_station_1_mom_eq(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    switch (event->id) {
    // Only station 2's handlers enter this map, so station 2 is the one to return to. Say station
    // 2 is on trim and station 1 on filter: this release shows trim again and sets station 1 back
    // to filter, while the other release below moves the focus to station 1 on filter.
    case ODJ_UI_CONTROL_FN_1_RELEASE_1: return_from_mom_eq(kStation1Maps, dj_station(ODJ_DECK_STATION_2)); break;
    case ODJ_UI_CONTROL_FN_1_RELEASE_0:
        if (const dj_station_t *s = dj_station(ODJ_DECK_STATION_1)) switch_playback_map(s->saved_map);
        break;
    default: event->blocked = false;
    }
}

void handle_station_2_mom_eq(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    switch (event->id) {
    // The counterpart for station 2, which is entered from station 1's handlers, so the focus goes
    // back to station 1.
    case ODJ_UI_CONTROL_FN_3_RELEASE_1: return_from_mom_eq(kStation2Maps, dj_station(ODJ_DECK_STATION_1)); break;
    case ODJ_UI_CONTROL_FN_3_RELEASE_0:
        if (const dj_station_t *s = dj_station(ODJ_DECK_STATION_2)) switch_playback_map(s->saved_map);
        break;
    default: event->blocked = false;
    }
}

// Nothing switches to the external momentary EQ; it takes nothing, so the screen never sticks there.
void handle_station_ext_mom_eq(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    event->blocked = false;
}

void handle_station_ext(odj_view_t *, odj_control_event_t *event) {
    if (!take(event)) return;
    std::printf("handle_station_ext_map: %d\n", int(event->id));
    std::fflush(stdout);
    switch (event->id) {
    case ODJ_UI_CONTROL_JOG_RELEASE_0:
    case ODJ_UI_CONTROL_NAV_RELEASE_0: deploy_menu(); break;
    case ODJ_UI_CONTROL_FN_1_RELEASE_0: to_current_map(dj_station(ODJ_DECK_STATION_1)); break;
    case ODJ_UI_CONTROL_FN_2_RELEASE_0:
        say("ODJ_UI_CONTROL_FN_2_RELEASE_0\n");
        // Starts from active_map, so repeated releases walk the list and wrap at its end.
        if (dj_ui()) switch_playback_map(ext_page(dj_ui()->active_map, 1));
        break;
    case ODJ_UI_CONTROL_FN_2_RELEASE_2:
        say("ODJ_UI_CONTROL_FN_2_RELEASE_2\n");
        if (dj_ui()) switch_playback_map(ext_page(dj_ui()->active_map, -1));
        break;
    case ODJ_UI_CONTROL_FN_3_RELEASE_0: to_current_map(dj_station(ODJ_DECK_STATION_2)); break;
    default: event->blocked = false;
    }
}

}  // namespace dj_handlers_local

dj_station_ui_ops_t dj_station_views_own_ops() {
    return {{switch_station_1_ui, switch_station_2_ui, switch_station_ext_ui}, return_station_from_mom_eq};
}
dj_station_ui_ops_t &dj_station_ui_ops() { return dj_state().station_ui_ops; }
void dj_station_ui_ops_reset() { dj_state().station_ui_ops = dj_station_views_own_ops(); }

odj_view_event_fn playback_control_handler_for_map(int map) {
    switch (map) {
    case ODJ_CONTROL_MAP_STATION_1_MOM_EQ: return dj_handlers_local::handle_station_1_mom_eq;
    case ODJ_CONTROL_MAP_STATION_1_EQ:
    case ODJ_CONTROL_MAP_STATION_1_TRIM:
    case ODJ_CONTROL_MAP_STATION_1_LOOP:
    case ODJ_CONTROL_MAP_STATION_1_LOOP_ON:
    case ODJ_CONTROL_MAP_STATION_1_LOOP_OFF:
    case ODJ_CONTROL_MAP_STATION_1_SYNC:
    case ODJ_CONTROL_MAP_STATION_1_FILT: return dj_handlers_local::handle_station_1_pages;
    case ODJ_CONTROL_MAP_STATION_2_EMPTY: return dj_handlers_local::handle_station_2_empty;
    case ODJ_CONTROL_MAP_STATION_2_MOM_EQ: return dj_handlers_local::handle_station_2_mom_eq;
    case ODJ_CONTROL_MAP_STATION_2_EQ:
    case ODJ_CONTROL_MAP_STATION_2_TRIM:
    case ODJ_CONTROL_MAP_STATION_2_LOOP:
    case ODJ_CONTROL_MAP_STATION_2_LOOP_ON:
    case ODJ_CONTROL_MAP_STATION_2_LOOP_OFF:
    case ODJ_CONTROL_MAP_STATION_2_SYNC:
    case ODJ_CONTROL_MAP_STATION_2_FILT: return dj_handlers_local::handle_station_2_pages;
    case ODJ_CONTROL_MAP_STATION_EXT_MOM_EQ: return dj_handlers_local::handle_station_ext_mom_eq;
    case ODJ_CONTROL_MAP_STATION_EXT_EQ:
    case ODJ_CONTROL_MAP_STATION_EXT_TRIM:
    case ODJ_CONTROL_MAP_STATION_EXT_SYNC:
    case ODJ_CONTROL_MAP_STATION_EXT_FILT: return dj_handlers_local::handle_station_ext;
    // Takes station 1's empty map and any map not listed above, so the result is never null.
    default: return dj_handlers_local::handle_station_1_empty;
    }
}

void switch_playback_map(odj_control_map_id_t map) {
    // The strips follow before active_map changes, so during these calls it still names the map
    // being left. An entry that is null is skipped.
    for (auto *follow : dj_station_ui_ops().switch_ui)
        if (follow) follow(map);
    (void)odj_activate_control_map(map);
    // Without a UI state the strips and controls have still been switched, but there is no view to
    // carry a handler and nowhere to record the map.
    if (!dj_ui()) return;
    // This often runs inside the handler being replaced; that one finishes its event, and the new
    // one serves from the next event on.
    if (dj_ui()->playback_view) dj_ui()->playback_view->handle_control_event = playback_control_handler_for_map(map);
    dj_ui()->active_map = map;
}

// The first switch replaces this handler, and playback_control_handler_for_map never returns it,
// so a map switch cannot bring it back. Unlike the later handlers it leaves the jog's release
// alone, and only NAV opens the library.
void handle_init_map(odj_view_t *, odj_control_event_t *event) {
    if (!dj_handlers_local::take(event)) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_NAV_RELEASE_0: dj_handlers_local::deploy_menu(); break;
    case ODJ_UI_CONTROL_FN_1_RELEASE_0: switch_playback_map(ODJ_CONTROL_MAP_STATION_1_EMPTY); break;
    case ODJ_UI_CONTROL_FN_2_RELEASE_0: switch_playback_map(ODJ_CONTROL_MAP_STATION_EXT_EQ); break;
    case ODJ_UI_CONTROL_FN_3_RELEASE_0: switch_playback_map(ODJ_CONTROL_MAP_STATION_2_EMPTY); break;
    default: event->blocked = false;
    }
}
