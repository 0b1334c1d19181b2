#include "app/dj_ui_state.h"

#include <new>

dj_ui_state_t *ui_state = nullptr;

dj_station_t *dj_station(int station) {
    if (!ui_state) return nullptr;
    switch (station) {
    case ODJ_DECK_STATION_1: return &ui_state->station_1;
    case ODJ_DECK_STATION_2: return &ui_state->station_2;
    case ODJ_DECK_STATION_EXT: return &ui_state->station_ext;
    default: return nullptr;
    }
}

dj_ui_state_t *dj_new_ui_state() {
    // Never freed: views and callbacks keep pointers into it for the life of the process. A test's
    // earlier record is left behind with the views of its tree.
    ui_state = new dj_ui_state_t{};
    ui_state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
    ui_state->station_1.station = ODJ_DECK_STATION_1;
    ui_state->station_2.station = ODJ_DECK_STATION_2;
    ui_state->station_ext.station = ODJ_DECK_STATION_EXT;
    ui_state->library_db_failed = true;
    return ui_state;
}
