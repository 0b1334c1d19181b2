// This generation's loop and skip requests. A request operation (control or UI thread) writes its
// parameters and then its phase (release); the deck's pipeline thread reads the phases (acquire)
// at the start of every cycle and runs the matching handler, which calls the decode node's
// discontinuity operations (stubs in this generation: odj_decode_discon.h).
#pragma once

#include <cstdint>

#include "oxeldj/gen1/deck/odj_deck.h"

namespace odj_gen1 {

// Installs the request operations in the deck's record and the six handlers in its DJ state.
void odj_deck_dj_init_loop_skip(::odj_deck_t *deck);

// ---- Requests (any thread but the pipeline thread), each skipped when the deck has none ----------------
// A loop of `length` samples: phase ACTIVATE, the length and the quantize flag kept.
void odj_deck_new_loop(::odj_deck_t *deck, int64_t length, bool quantize);
void odj_deck_disable_loop(::odj_deck_t *deck);                 // phase DEACTIVATE
void odj_deck_move_loop(::odj_deck_t *deck, int64_t length);    // phase MOVE; the length is not kept
void odj_deck_resize_loop(::odj_deck_t *deck, int64_t length);  // phase RESIZE; the length is not kept
// skip_req_len = units; an INACTIVE skip becomes ACTIVATE (one in progress takes the new length).
void odj_deck_new_skip(::odj_deck_t *deck, double units);

// ---- The pipeline thread -------------------------------------------------------------------------------
// The handlers of the pending phases, at the start of a cycle: the loop's, then the skip's.
void odj_deck_run_loop_skip_phases(::odj_deck_t *deck);

}  // namespace odj_gen1
