// The DJ application's UI state: one record for the whole process, made at start-up and never
// freed. Owned by the UI thread; the deck manager's thread writes a station's `deck` and
// `ui_loading` only through the load and unload callbacks, which hand their work to the UI thread.
#pragma once

#include <atomic>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// One of the playback screen's three stations.
struct dj_station_t {
    odj_deck_station_t station;        // 1, 2 or 3 (the external station)
    odj_view_t *station_view;          // the station's strip
    odj_deck_t *deck;                  // the deck at the station (held while here), null when none
    bool ui_loading;                   // the deck's views are being built: the strip draws nothing
    odj_control_map_id_t current_map;  // the station's page map, or its empty map
    odj_control_map_id_t saved_map;    // the page to return to after a momentary EQ
};

struct dj_ui_state_t {
    odj_control_map_id_t active_map;  // the playback screen's active control map
    dj_station_t station_1;
    dj_station_t station_2;
    dj_station_t station_ext;
    odj_view_t *menu_stack;     // the library browser
    odj_view_t *playback_view;  // the playback screen
    odj_view_t *bpm_view;       // the tempo read-out
    bool library_db_failed;     // set at start and when the library database fails to open
    char library_id[ODJ_LIBRARY_ID_SIZE];
};

// The process's UI state; null before start-up.
extern dj_ui_state_t *ui_state;

// The record of station 1, 2 or 3 (the external station); null for any other number.
dj_station_t *dj_station(int station);

// Makes a fresh, zero-filled UI state with the start-up values (active map 20, stations 1, 2 and
// 3, library database failed) and returns it as `ui_state`. Start-up calls it once; tests call it
// for every case (the earlier record is dropped, as views are after a view-stack reset).
dj_ui_state_t *dj_new_ui_state();
