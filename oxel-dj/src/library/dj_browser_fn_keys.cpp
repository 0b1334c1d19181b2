/*
 * Turns a function button's release into a station and copies that station's current map into the
 * UI state, from which the three strips are then switched.
 */
#include "library/dj_browser_fn_keys.h"

#include "app/dj_ui_state.h"
#include "playback/dj_station_views.h"

int dj_browser_fn_key_station(const odj_control_event_t *event) {
    if (!event) return 0;
    switch (event->id) {
    case ODJ_UI_CONTROL_FN_1_RELEASE_0: return ODJ_DECK_STATION_1;
    case ODJ_UI_CONTROL_FN_3_RELEASE_0: return ODJ_DECK_STATION_2;
    case ODJ_UI_CONTROL_FN_2_RELEASE_0: return ODJ_DECK_STATION_EXT;
    default: return 0;
    }
}

void dj_browser_show_station(int station) {
    const dj_station_t *s = dj_station(station);
    if (!s) return;
    dj_ui()->active_map = s->current_map;
    switch_station_1_ui(dj_ui()->active_map);
    switch_station_2_ui(dj_ui()->active_map);
    switch_station_ext_ui(dj_ui()->active_map);
}

int dj_browser_handle_fn_key(odj_control_event_t *event) {
    const int station = dj_browser_fn_key_station(event);
    // A release that is already blocked counts as no key, and since it is blocked below, a second
    // call with the same event returns 0.
    if (station == 0 || event->blocked) return 0;
    dj_browser_show_station(station);
    event->blocked = true;
    return station;
}
