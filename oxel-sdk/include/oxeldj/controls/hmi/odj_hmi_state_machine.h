// The input state machines: each panel input, once per control cycle, turns its raw window values
// into input events (press, release, long press, turn, press-and-turn, fader move) in the HMI ring.
// Encoders and buttons share the digital machine; the faders run the analog machine. Control
// thread only.
#pragma once

#include <cstdint>

#include "oxeldj/controls/hmi/odj_hmi_input.h"

// The NAV input's bit in the modifier bitmap, set while NAV acts as modifier. Each modifier has
// the bit 1 << its id: NAV is the only one today; the earlier generations let any held button or
// encoder but FN 1 to FN 3 become one (and print "promoting <input> to mod:<bitmap>").
inline constexpr uint16_t ODJ_HMI_NAV_MODIFIER_BIT = 1u << ODJ_HMI_PB_5_NAV;
static_assert(ODJ_HMI_NAV_MODIFIER_BIT == 0x400);

// Cycle counts of the machines (at the 800 us cycle: long press ~0.37 s, turn end ~33 ms,
// fader idle ~0.16 s, release debounce 4 cycles).
inline constexpr int ODJ_HMI_LONG_PRESS_CYCLES = 461;
inline constexpr int ODJ_HMI_PRESS_TURN_STEPS = 3;
inline constexpr int ODJ_HMI_TURN_QUIET_CYCLES = 40;  // TURN ends when the quiet count is above
inline constexpr int ODJ_HMI_DEBOUNCE_CYCLES = 4;
inline constexpr int ODJ_HMI_FADER_HYSTERESIS = 3;      // a move of this much leaves / restarts
inline constexpr int ODJ_HMI_FADER_QUIET_CYCLES = 201;  // TURN ends when the quiet count reaches

// One cycle of the digital machine: `enco_val` the encoder steps of this cycle (buttons pass 0),
// `pb_state` 1 pressed / 0 released.
void odj_control_process_hmi_digital_input(odj_hmi_input_state_t *input, int enco_val, int pb_state);
// One cycle of the analog machine with the fader's position.
void odj_control_process_hmi_analog_input(odj_hmi_input_state_t *input, int position);
// Makes the held inputs that may modify (NAV; in the earlier generations any held input but FN 1
// to FN 3) the modifiers of `input`'s gesture (the digital machine does the same itself).
void odj_hmi_promote_mods_for_control(odj_hmi_input_state_t *input);

// The process-wide modifier bitmap (control thread).
uint16_t odj_hmi_modifier_bitmap();
void odj_hmi_set_modifier_bitmap(uint16_t bitmap);
