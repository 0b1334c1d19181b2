/*
 * Answers null for each deck page, whichever deck is passed, so a caller has to cope with no view.
 */
#include "dj_station_pages.h"

odj_view_t *new_eq_page_view(odj_deck_t *) { return nullptr; }
odj_view_t *new_trim_page_view(odj_deck_t *) { return nullptr; }
odj_view_t *new_loop_page_view(odj_deck_t *) { return nullptr; }
odj_view_t *new_sync_page_view(odj_deck_t *) { return nullptr; }
odj_view_t *new_filt_page_view(odj_deck_t *) { return nullptr; }
