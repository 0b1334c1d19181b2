// The station pages: the one-line strip at the top of a station that says what the three tone
// encoders do on the current map and shows their values.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/ui/toolkit/odj_view.h"

odj_view_t *new_eq_page_view(odj_deck_t *deck);
odj_view_t *new_trim_page_view(odj_deck_t *deck);
odj_view_t *new_loop_page_view(odj_deck_t *deck);
odj_view_t *new_sync_page_view(odj_deck_t *deck);
odj_view_t *new_filt_page_view(odj_deck_t *deck);
