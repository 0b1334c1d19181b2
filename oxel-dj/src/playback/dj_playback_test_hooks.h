// What the playback handlers call of the station views, gathered in one record so a test can put
// stand-ins in place and watch the calls. Programs leave it alone.
#pragma once

#include "oxeldj/controls/odj_control_map.h"

struct dj_station_ui_ops_t {
    // Follow a new active map: stations 1, 2 and the external station, in that order.
    void (*switch_ui[3])(odj_control_map_id_t map);
    // A station leaves its momentary EQ for its saved page while another keeps the focus.
    void (*return_from_mom_eq)(int station, odj_control_map_id_t map);
};

// The station views' own functions.
dj_station_ui_ops_t dj_station_views_own_ops();
// The record in use (in the program's state); the station views' own functions until a test
// replaces them.
dj_station_ui_ops_t &dj_station_ui_ops();
// Puts the station views' own functions back.
void dj_station_ui_ops_reset();
