// This generation's virtual platter. The input step, on the control update cycle, runs the motor:
// its spin-up and spin-down ramps set the instant rate. The output step, on the pipeline thread,
// moves the heads by the instant rate times the cycle's 400 frames: a spring-mass-damper slip
// bends the needle back to the motor after a scratch or nudge, and once it has settled the needle
// runs laminar, with the motor (varispeed) or with the key-locked stretcher's read position.
// Positions are play time (transport samples), as the decode head counts them.
#pragma once

#include "oxeldj/gen2/deck/odj_deck_control_state.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"

namespace odj_gen2 {

// A deck in WAIT_SPOOLDOWN whose instant rate is below this may leave the mixer.
inline constexpr double ODJ_PLATTER_AT_REST_RATE = 0.001;
// The needle's distance from the motor below which the slip counts as settled.
inline constexpr double ODJ_PLATTER_SLIP_SETTLED = 10.0;

// Installs update_transport_inputs and update_transport_outputs in the deck's record: the DJ
// deck's steps, or the transport deck's output step.
void odj_deck_dj_init_transport(odj_deck_t *deck);

// The motor head, the slip's set and instant values and the needle head at `position`; the slip's
// offset 0.
void odj_dj_deck_reset_platter(odj_deck_platter_t *platter, double position);

// Control thread (the input step's own): the motor starts, through SPIN_UP, whose ramp of
// spin_up_cycle_count cycles (none by default) ends in RUN with key-locked stretching asked for; a
// motor already running stays as it is.
void odj_dj_deck_start_motor(odj_deck_platter_motor_t *motor);
// Control thread: the motor stops, ramping down over spin_down_cycle_count cycles with
// `spin_down`, at once without.
void odj_dj_deck_stop_motor(odj_deck_platter_motor_t *motor, bool spin_down);

// Control update cycle: the motor ramps, for a deck with a decode node that is past
// WAIT_THREAD_READY. At a spin-up's end it only asks for key-locked stretching; the pipeline
// thread sets the stretcher up at its next output step.
void odj_dj_deck_update_transport_inputs(odj_deck_t *deck);
// Pipeline thread, every cycle: the slip model, the heads, and the spool-down test.
void odj_dj_deck_update_transport_outputs(odj_deck_t *deck);
// The transport deck's output step (audio thread): the same numbers with fewer states.
void odj_xport_deck_update_transport_outputs(odj_deck_t *deck);

// The node that delivers the block in a slip state: the stretcher while the needle follows it.
odj_dj_deck_tsm_source_t odj_dj_deck_platter_source(odj_deck_platter_slip_state_t state);

}  // namespace odj_gen2
