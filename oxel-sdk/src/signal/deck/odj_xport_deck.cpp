// Placeholder until the transport deck lands.
#include "oxeldj/signal/deck/odj_xport_deck.h"

odj_error_type_t odj_new_xport_deck(odj_deck_t *, void *, int) { return ODJ_ERROR_OKAY; }
void odj_xport_deck_reset_platter(odj_deck_t *) {}
odj_xport_deck_state_t *odj_xport_deck_state(odj_deck_t *) { return nullptr; }
