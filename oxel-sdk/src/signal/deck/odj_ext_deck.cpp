// Placeholder until the external deck lands.
#include "oxeldj/signal/deck/odj_ext_deck.h"

odj_error_type_t odj_new_extern_deck(odj_deck_t *, void *, int) { return ODJ_ERROR_OKAY; }
odj_ext_deck_state_t *odj_ext_deck_state(odj_deck_t *) { return nullptr; }
