// Placeholder: the loops land with their own change.
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"

void odj_dj_deck_new_loop(odj_deck_t *) {}
void odj_dj_deck_disable_loop(odj_deck_t *) {}
void odj_dj_deck_enable_loop(odj_deck_t *) {}
void odj_dj_deck_move_loop(odj_deck_t *, int) {}
void odj_dj_deck_resize_loop(odj_deck_t *, int) {}
void odj_dj_deck_reset_to_loop_start(odj_deck_t *) {}
void odj_dj_deck_skip_to_loop_start(odj_deck_t *) {}
