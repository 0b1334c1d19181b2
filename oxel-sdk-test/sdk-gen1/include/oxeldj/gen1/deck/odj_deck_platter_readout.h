// What a view draws of an earliest-generation deck's platter: the needle and motor heads and the
// slip's offset, instant and set values, as the deck's pipeline thread left them at the end of its
// last platter step. The pipeline thread publishes a copy after every step on a sequence-count
// board (odj_seqlock_board.h: it never waits and allocates nothing); a reader on any thread takes a
// consistent copy, retrying while a step is being published.
#pragma once

#include <cstdint>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/system/odj_seqlock_board.h"

namespace odj_gen1 {

typedef struct {
    bool has_platter;         // false: a deck of another generation or kind, or no step run yet
    double needle_head;       // transport samples
    double motor_head;        // transport samples
    double slip_offset;       // samples
    double slip_instant_val;  // samples
    double slip_set_val;      // samples
    double instant_rate;      // the motor's rate this cycle (1.0: as recorded)
    int motor_state;          // odj_deck_platter_motor_state_t
    int slip_state;           // odj_deck_platter_slip_state_t
    uint64_t step_count;      // platter steps run since the deck was made
} odj_deck_platter_readout_t;

// The deck's published copy, on a sequence-count board (has_platter and step_count are the board's own).
typedef odj_seqlock_board<odj_deck_platter_readout_t> odj_deck_platter_board_t;

// Pipeline thread, after each platter step: publishes `values` (has_platter and step_count are
// the board's own).
void odj_deck_platter_publish(odj_deck_platter_board_t *board, const odj_deck_platter_readout_t &values);

// Any thread: the deck's platter as last published; has_platter false (all else 0) for a deck
// without an earliest-generation platter. Never blocks the pipeline thread.
odj_deck_platter_readout_t odj_deck_platter_readout(const ::odj_deck_t *deck);

}  // namespace odj_gen1
