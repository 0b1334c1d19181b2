// Placeholder: the control handler lands with its own change.
#include "oxeldj/signal/deck/odj_dj_deck_controls.h"

void odj_deck_dj_init_controls(odj_deck_t *) {}
