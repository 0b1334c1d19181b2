// This generation's virtual platter: one step per 256-frame cycle on the deck's pipeline thread
// (update_transport), run only while the deck has a decode node. The motor ramps its rate up and
// down over a count of cycles; the slip's spring-mass-damper bends the needle away from the motor
// while the performer scratches and lets it settle back; once settled, the needle runs laminar
// with the motor (varispeed) or follows the key-locked stretcher's read position. Positions are
// play time (transport samples), as the decode head counts them.
#pragma once

#include "oxeldj/gen1/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

namespace odj_gen1 {

// A deck spooling down whose instant rate is below this may leave the mixer.
inline constexpr double ODJ_PLATTER_AT_REST_RATE = 0.001;
// The needle's distance from where it is asked to be below which the slip counts as settled.
inline constexpr double ODJ_PLATTER_SLIP_SETTLED = 10.0;
// How far a scrub may pull the needle from the motor, either way (samples).
inline constexpr double ODJ_DJ_DECK_SCRUB_LIMIT_MAX = 1400.0;
inline constexpr double ODJ_DJ_DECK_SCRUB_LIMIT_MIN = -1400.0;

// The motor head, the slip's set and instant values and the needle head at `position`, the slip's
// offset 0 (pipeline thread).
void odj_deck_reset_platter(odj_deck_platter_t *platter, double position);

// Control thread: the motor starts through SPIN_UP (a motor already running stays as it is), or
// stops, ramping down over spin_down_cycle_count cycles with `spin_down`, at once without.
void odj_deck_platter_start_motor(odj_deck_platter_motor_t *motor);
void odj_deck_platter_stop_motor(odj_deck_platter_motor_t *motor, bool spin_down);
// Control thread: encoder steps for the needle, taken by the next platter step. There, each step
// moves the needle's asked distance from the motor by scratch_coeff samples, kept within
// ODJ_DJ_DECK_SCRUB_LIMIT_MIN ... MAX.
void odj_deck_platter_scrub(::odj_deck_t *deck, int steps);

// The platter step (the record's update_transport): motor, distance, slip, the spool-down test,
// then the published copy. Does nothing for a deck without a decode node.
void odj_deck_update_transport(::odj_deck_t *deck);

// The node that delivers the block in a slip state: the stretcher while the needle follows it.
odj_dj_deck_tsm_source_t odj_deck_platter_source(odj_deck_platter_slip_state_t state);

}  // namespace odj_gen1
