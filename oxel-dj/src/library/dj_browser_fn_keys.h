// The function buttons inside the library browser: each shows its station on the playback screen
// while the browser stays open and keeps the controls.
#pragma once

#include "oxeldj/controls/odj_controls.h"

// The station a function-button release selects (FN 1: station 1, FN 3: station 2, FN 2: the
// external station), or 0 for any other event.
int dj_browser_fn_key_station(const odj_control_event_t *event);

// Makes the station's current map the playback screen's active map and lets the three strips follow
// it. The control map in force is left alone: the browser keeps the controls.
void dj_browser_show_station(int station);

// Both of the above for an event: consumes a function-button release and returns its station, or
// returns 0 and leaves any other event as it is.
int dj_browser_handle_fn_key(odj_control_event_t *event);
