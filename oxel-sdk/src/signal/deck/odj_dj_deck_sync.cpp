// Placeholder: sync lands with its own change.
#include "oxeldj/signal/deck/odj_dj_deck_sync.h"

void odj_deck_dj_init_sync(odj_deck_t *) {}
