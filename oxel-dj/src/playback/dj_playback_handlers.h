// The playback screen's control handlers, one per control map: the function buttons choose the
// station and flip its pages, NAV and the jog open the library, a held function button shows the
// other station's EQ for a moment.
#pragma once

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The handler the playback view carries while `map` is active.
odj_view_event_fn playback_control_handler_for_map(int map);

// Makes `map` the playback screen's active map: the strips and pages follow, the map's controls
// are activated and its handler installed.
void switch_playback_map(odj_control_map_id_t map);

// The playback view's handler until the performer first chooses a station.
void handle_init_map(odj_view_t *view, odj_control_event_t *event);
