// The DJ deck's control handler: while the deck is RUNNING it receives the deck control events the
// deck manager routes to its station (control thread). It changes the mixer DSP of the station's
// channel nodes directly (trim, EQ, filter, cue send), places platter and command requests, and
// adjusts tempo and sync. One table serves station 1 and station 2; external-station ids are ignored.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"

// Installs the handler as the deck's handle_control_event (when the deck becomes RUNNING).
void odj_deck_dj_init_controls(odj_deck_t *deck);

// The rows every generation's handler shares, those that place no platter request and no command:
// the mixer rows (trim, EQ, filter, PFL), tempo, the sync multiplier and the quantize toggle (of
// the deck's own control state). False, with nothing done, for any other event or while the mixer
// is not running. Control thread.
bool odj_deck_dj_handle_shared_controls(odj_deck_t *deck, const odj_control_event_t *event);
