/*
 * Answers the station calls without any user interface. The view makers return null, and the calls
 * that switch maps, load or unload a deck or animate a page return at once, reading no argument
 * and changing no state.
 */
#include "dj_station_views.h"

#include "dj_ui_state.h"

odj_view_t *new_station_1_view() { return nullptr; }
odj_view_t *new_station_2_view() { return nullptr; }
odj_view_t *new_station_ext_view() { return nullptr; }
void switch_station_1_ui(odj_control_map_id_t) {}
void switch_station_2_ui(odj_control_map_id_t) {}
void switch_station_ext_ui(odj_control_map_id_t) {}
void return_station_from_mom_eq(int, odj_control_map_id_t) {}
void load_station_1_deck_ui(odj_deck_t *) {}
void load_station_2_deck_ui(odj_deck_t *) {}
void load_station_ext_deck_ui(odj_deck_t *) {}
void unload_station_1_deck_ui(odj_deck_t *) {}
void unload_station_2_deck_ui(odj_deck_t *) {}
void unload_station_ext_deck_ui(odj_deck_t *) {}
void animate_deck_page_in(odj_view_t *) {}
void animate_deck_page_out(odj_view_t *) {}
void deck_frame_anim(odj_anim_t *, odj_view_t *) {}
