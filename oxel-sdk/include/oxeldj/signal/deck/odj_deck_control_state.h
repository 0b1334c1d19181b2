// A deck's control state: the records the deck's control handlers write and the decode node and
// station views read. The decode node holds pointers to the loop and skip records of its deck.
// The remaining members (platter, cue and knob states, quantize settings) arrive with the decks.
#pragma once

typedef enum {
    ODJ_DECK_LOOP_PHASE_INACTIVE = 0,
    ODJ_DECK_LOOP_PHASE_ACTIVATE = 1,
    ODJ_DECK_LOOP_PHASE_MOVE = 2,
    ODJ_DECK_LOOP_PHASE_RESIZE = 3,
    ODJ_DECK_LOOP_PHASE_CAPTURE = 4,
    ODJ_DECK_LOOP_PHASE_RUN = 5,
    ODJ_DECK_LOOP_PHASE_CROSSFADING = 6,
    ODJ_DECK_LOOP_PHASE_DEACTIVATE = 7,
    ODJ_DECK_LOOP_PHASE_EXIT = 8,
} odj_deck_control_loop_phase_t;

typedef struct {
    double current_offset;  // sum of the skips made since the skip origin was set
    double skip_req_len;    // skip length in grid units
    double dest_origin_d;   // destination of the last jump, song samples
    bool locked;            // set by a playing jump; the decode node clears it on landing
} odj_deck_control_skip_state_t;

typedef struct {
    odj_deck_control_loop_phase_t phase;
    bool is_enabled;
    double pcm_len;         // samples
    double beatgrid_len;    // grid units
    double start_origin_d;  // song samples
    double end_origin_d;    // song samples
    double move_req_len;
    double length_change_req_len;
    int fade_len;           // samples: the decode node's loop crossfade
} odj_deck_control_loop_state_t;

typedef struct {
    odj_deck_control_skip_state_t skip_state;
    odj_deck_control_loop_state_t loop_state;
} odj_deck_control_state_t;
