// This generation's DJ deck control handler. It has no command slot and no platter request ring:
// the cue point, hot cue, loop and skip gestures and play/pause make this generation's loop, skip
// and needle-drop requests and move its platter motor themselves. The mixer rows, tempo and the
// sync multiplier are today's handler's (odj_deck_dj_handle_shared_controls), and a tempo change
// carries over to this generation's motor.
//
// Threads: the handler runs on the control thread, as the motor's input step does; it allocates
// nothing and takes no lock.
#pragma once

#include "oxeldj/signal/deck/odj_deck.h"

namespace odj_gen2 {

// Samples that close a new loop without a grid, and the quantize length then.
inline constexpr double ODJ_DECK_UNGRIDDED_QUANTIZE_LENGTH = 44100.0;

// When the deck becomes RUNNING (manager thread), after today's quantize set-up: this generation's
// control state takes the same set-up (quantize on with a beat grid, a step of 0.125 grid unit,
// the loop's length, a 300-sample loop crossfade), and the handler is installed.
void odj_deck_dj_init_controls(odj_deck_t *deck);

// The handler: does nothing unless the mixer is running.
void odj_dj_deck_handle_controls(odj_deck_t *deck, const odj_control_event_t *event);

// Samples of one quantize step at the deck's current quantize value: discon_quantize_val grid
// units when the song has a usable grid, else ODJ_DECK_UNGRIDDED_QUANTIZE_LENGTH.
double odj_dj_deck_quantize_length(odj_deck_t *deck);

}  // namespace odj_gen2
