// The station strips of the playback screen: an empty frame until a deck runs at the station,
// then its waveform, overlays, marks and pages; the strips and pages follow the active map.
#pragma once

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/anim/odj_anim.h"
#include "oxeldj/ui/toolkit/odj_view.h"

odj_view_t *new_station_1_view();
odj_view_t *new_station_2_view();
odj_view_t *new_station_ext_view();

// Follow a new active map: animate the strip to its place and slide the station's pages.
void switch_station_1_ui(odj_control_map_id_t map);
void switch_station_2_ui(odj_control_map_id_t map);
void switch_station_ext_ui(odj_control_map_id_t map);

// A station leaves its momentary EQ for `map` (its saved page) while another station keeps the
// focus: the EQ page goes out of sight and the page of `map` shows, at once, with no strip move.
void return_station_from_mom_eq(int station, odj_control_map_id_t map);

// The decks' UI callbacks. The deck manager calls them on its own thread; they hand the work to
// the UI thread, which builds or removes the station's views at the start of a frame.
void load_station_1_deck_ui(odj_deck_t *deck);
void load_station_2_deck_ui(odj_deck_t *deck);
void load_station_ext_deck_ui(odj_deck_t *deck);
void unload_station_1_deck_ui(odj_deck_t *deck);
void unload_station_2_deck_ui(odj_deck_t *deck);
void unload_station_ext_deck_ui(odj_deck_t *deck);

// Slide a page in or out (a null page is ignored).
void animate_deck_page_in(odj_view_t *page);
void animate_deck_page_out(odj_view_t *page);

// The strip animation's step: y from the start to the end point's y, height from x to x.
void deck_frame_anim(odj_anim_t *anim, odj_view_t *view);
