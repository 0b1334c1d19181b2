// How this generation's DJ deck turns loop, skip, hyperscrub and needle-drop requests into changes
// of its decode node. Each kind of request has its own phase in the deck's control state: the
// request operations (control or UI thread) write their parameters and then the phase (release);
// the pipeline thread reads the phases (acquire) at the start of every cycle and runs the matching
// handler, which calls the decode node's discontinuity operations and moves the platter and the
// stretchers where the play head jumps.
//
// A skip or a needle drop in progress is never overwritten: a request claims its phase from
// INACTIVE with a compare-exchange before it writes anything. Loop requests overwrite each other.
#pragma once

#include "oxeldj/gen2/deck/odj_deck_control_state.h"
#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/signal/deck/odj_deck.h"

namespace odj_gen2 {

// Installs the request operations and the ten phase handlers in the deck's record.
void odj_deck_dj_init_discon(odj_deck_t *deck);

// ---- Requests (any thread but the pipeline thread), each skipped when the deck has none ----------------
// A loop of `length` samples at the head (the quantize argument is not used: the decode node
// reads the deck's own quantize flag).
void odj_deck_new_loop(odj_deck_t *deck, double length, bool quantize);
void odj_deck_disable_loop(odj_deck_t *deck);
void odj_deck_move_loop(odj_deck_t *deck, double offset);    // samples
void odj_deck_resize_loop(odj_deck_t *deck, double offset);  // samples, on the loop's end
// Ignored unless no skip is in progress and the decode node holds exactly one layer. True when
// taken.
bool odj_deck_new_skip(odj_deck_t *deck, double offset, odj_deck_skip_type_t type);
void odj_deck_new_hyperscrub(odj_deck_t *deck, double offset);  // does nothing
// The head starts afresh at `position` (song samples); ignored while a needle drop is in progress.
// True when taken.
bool odj_deck_new_needledrop(odj_deck_t *deck, double position);

// ---- The pipeline thread -------------------------------------------------------------------------------
// The phases' stages and updates at the start of a cycle: loop, skip, hyperscrub, needle drop.
// True when the cycle produces no block (a needle drop staged or updated).
bool odj_dj_deck_run_discon_phases(odj_deck_t *deck);
// After each cycle: whether the decode node holds exactly one layer, for the skip request.
void odj_dj_deck_publish_layer_count(odj_deck_t *deck);

}  // namespace odj_gen2
