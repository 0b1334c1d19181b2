// The records behind the station strips: what each strip holds once its deck's views are built,
// and the automatic zoom's memory. UI thread only; the deck UI callbacks reach them through tasks.
#pragma once

#include <cstdint>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The pages of stations 1 and 2, in the order of their maps.
enum dj_station_page_t : int {
    DJ_STATION_PAGE_EQ = 0,
    DJ_STATION_PAGE_TRIM = 1,
    DJ_STATION_PAGE_LOOP = 2,
    DJ_STATION_PAGE_SYNC = 3,
    DJ_STATION_PAGE_FILT = 4,
    DJ_STATION_PAGE_COUNT = 5,
    DJ_STATION_PAGE_NONE = -1,
};

// Stations 1 and 2.
struct dj_station_view_state_t {
    int station;       // 1 or 2
    odj_deck_t *held;  // the deck whose views the strip shows, held while they show
    odj_view_t *pages[DJ_STATION_PAGE_COUNT];
    odj_view_t *waveform;  // null when the song has no waveform file
    odj_view_t *beatgrid;
    odj_view_t *cues;
    odj_view_t *loop;
    odj_view_t *head_mark;
    odj_view_t *play_mark;
    odj_view_t *nudge;
    // The empty-station frame and the parts of it the draw moves.
    odj_view_t *frame;
    odj_view_t *deck_icon;
    odj_view_t *bottom_line;
    odj_view_t *background;  // station 2 only
    // The automatic zoom.
    double base_zoom;
    int32_t idle_frames;
    // What the waveform's window was last laid out for, so it is laid out again only on a change.
    double window_zoom;
    float window_w;
};

// The external station; its pages use the same slots (it has no loop page).
struct dj_station_ext_view_state_t {
    odj_deck_t *held;  // as above
    odj_view_t *pages[DJ_STATION_PAGE_COUNT];
    odj_view_t *live_waveform;
    odj_view_t *beatgrid;
    odj_deck_t *xport;  // the transport deck, held while its views show it
};

// The state of a strip made by new_station_1_view / new_station_2_view (null for any other view),
// and of the external strip.
dj_station_view_state_t *dj_station_view_state(odj_view_t *strip);
dj_station_ext_view_state_t *dj_station_ext_view_state(odj_view_t *strip);

// The page a map of `station` shows (the momentary EQ shows the EQ page); NONE for an empty map or
// a map of another station.
dj_station_page_t dj_station_page_for_map(int station, odj_control_map_id_t map);

// UI thread: builds a station's deck views for `deck` (made the station's deck), and removes them.
// Neither takes nor lets go of a hold: the deck UI callbacks' tasks do that.
void dj_station_build_deck_ui(int station, odj_deck_t *deck);
void dj_station_drop_deck_ui(int station);
