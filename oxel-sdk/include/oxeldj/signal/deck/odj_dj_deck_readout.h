// What views and programs read of a DJ deck, in one copy: the loop, the skip offset, the quantize
// step and whether the motor runs as the deck's pipeline thread left them at the end of its last
// cycle, and the values the performer sets from the control and UI threads (the pitch, the sync
// multiplier, the quantize switch) and the last hyperscrub step as they stand.
//
// Threads: the pipeline thread publishes its part at the end of every cycle, and the manager thread
// once when it sets the deck's starting values, on a sequence-count board (odj_seqlock_board.h):
// a reader retries while a publication is under way; neither side waits on a lock or allocates. The values
// taken as they stand are single atomics their own threads write, so a view sees a change of
// tempo or quantize at once, without waiting for the deck's next cycle.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/system/odj_seqlock_board.h"

typedef struct {
    // Published by the deck (publish_count 0: not yet, and all of these are 0).
    uint64_t publish_count;
    bool loop_enabled;
    double loop_start;        // song samples
    double loop_end;          // song samples
    double loop_length;       // samples
    double loop_grid_length;  // grid units (a grid unit is four beats)
    double skip_offset;       // samples skipped since the skip origin was set
    double quantize_step;     // grid units
    bool motor_enabled;       // the motor turns (a deck without a pipeline thread: as it stands)
    // As they stand.
    double sync_factor;  // tempo multiplier against the sync BPM (0.5, 1 or 2)
    double pitch_setting;
    bool quantize;          // jumps, loops and skips snap to the beat grid
    float hyperscrub_step;  // the last hyperscrub step, until a view takes it
} odj_dj_deck_readout_t;

// The published part, kept in the DJ deck's state on a sequence-count board.
typedef struct {
    bool loop_enabled;
    double loop_start;
    double loop_end;
    double loop_length;
    double loop_grid_length;
    double skip_offset;
    double quantize_step;
    bool motor_enabled;
} odj_dj_deck_published_t;
typedef odj_seqlock_board<odj_dj_deck_published_t> odj_dj_deck_readout_board_t;

// Publishes the deck's loop, skip offset, quantize step and motor from its control state. The
// pipeline thread calls it at the end of each cycle; the manager thread once the deck's starting
// values are set. False, with nothing published, when another publication is under way (the
// pipeline thread's next cycle publishes again) or for a deck of another kind.
bool odj_dj_deck_publish_readout(odj_deck_t *deck);

// Any thread: the deck's read-out (all 0 for a null deck). A deck of
// another kind has no pipeline thread to publish: its values are taken as they stand.
odj_dj_deck_readout_t odj_dj_deck_readout(odj_deck_t *deck);
