#include "app/dj_ui_state.h"

#include <new>

dj_state_t &dj_state() {
    // Never freed: threads of the process may still read its hooks while it ends.
    static dj_state_t *state = new dj_state_t{};
    return *state;
}

dj_station_t *dj_station(int station) {
    dj_ui_state_t *ui_state = dj_ui();
    if (!ui_state) return nullptr;
    switch (station) {
    case ODJ_DECK_STATION_1: return &ui_state->station_1;
    case ODJ_DECK_STATION_2: return &ui_state->station_2;
    case ODJ_DECK_STATION_EXT: return &ui_state->station_ext;
    default: return nullptr;
    }
}

dj_ui_state_t *dj_new_ui_state() {
    // Kept for the life of the process: views and callbacks keep pointers into it. The program makes
    // it once; a test makes one per test, after the UI's reset has freed the views of the one before.
    dj_state_t &state = dj_state();
    delete state.ui;
    dj_ui_state_t *ui_state = state.ui = new dj_ui_state_t{};
    ui_state->active_map = ODJ_CONTROL_MAP_STATION_1_EMPTY;
    ui_state->station_1.station = ODJ_DECK_STATION_1;
    ui_state->station_2.station = ODJ_DECK_STATION_2;
    ui_state->station_ext.station = ODJ_DECK_STATION_EXT;
    ui_state->library_db_failed = true;
    return ui_state;
}

void dj_state_reset() {
    dj_state_t &state = dj_state();
    state.song_editor = {};
    state.rb_xml_selection = {};
    state.refresh_root_menu = nullptr;
    state.station_ui_ops = dj_station_views_own_ops();
    state.scan_pattern_hook.store(nullptr);
    state.free_space_for_test.store(-1);
    state.begin_import_for_test = nullptr;
    dj_new_ui_state();
}
