// The front panel as the software sees it: the fourteen panel inputs, their state records, and
// the multiplexer scan that fills the HMI state window (its layout is in the M7 memory map).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "oxeldj/platform/odj_m7_map.h"

// ---- Inputs ------------------------------------------------------------------------------------
// The fourteen inputs in processing order.
typedef enum {
    ODJ_HMI_ENCO_1_VOL = 0,  // the OUT encoder
    ODJ_HMI_ENCO_2_JOG = 1,
    ODJ_HMI_ENCO_3_TONE_1 = 2,
    ODJ_HMI_ENCO_4_TONE_2 = 3,
    ODJ_HMI_ENCO_5_TONE_3 = 4,
    ODJ_HMI_PB_0_HOTCUE = 5,
    ODJ_HMI_PB_1_PLAY = 6,
    ODJ_HMI_PB_2_FN_1 = 7,
    ODJ_HMI_PB_3_FN_2 = 8,
    ODJ_HMI_PB_4_FN_3 = 9,
    ODJ_HMI_PB_5_NAV = 10,
    ODJ_HMI_POT_0_CH_1 = 11,
    ODJ_HMI_POT_1_CH_2 = 12,
    ODJ_HMI_POT_2_XFADE = 13,
    ODJ_HMI_CONTROL_ID_COUNT = 14,
} odj_hmi_input_id_t;

inline constexpr int ODJ_HMI_ENCODER_COUNT = 5;  // inputs 0 to 4
inline constexpr int ODJ_HMI_FIRST_BUTTON = ODJ_HMI_PB_0_HOTCUE;
inline constexpr int ODJ_HMI_FIRST_FADER = ODJ_HMI_POT_0_CH_1;

// Window fields of each input: the steps (encoders) or position (faders), and the switch or button
// state (-1 where the input has none).
struct odj_hmi_input_fields_t {
    int8_t value_field;
    int8_t pb_field;
};
inline constexpr std::array<odj_hmi_input_fields_t, ODJ_HMI_CONTROL_ID_COUNT> odj_hmi_input_fields = {{
    {0, 1},
    {2, 3},
    {4, 5},
    {6, 7},
    {8, 9},  // OUT, JOG, TONE 1-3
    {-1, 10},
    {-1, 11},
    {-1, 13},
    {-1, 14},
    {-1, 15},
    {-1, 12},  // HOTCUE, PLAY, FN 1-3, NAV
    {16, -1},
    {17, -1},
    {18, -1},  // CH 1, CH 2, XFADE
}};
static_assert(odj_hmi_input_fields[ODJ_HMI_PB_5_NAV].pb_field * 4 == offsetof(odj_hmi_m7_state_model_t, nav_pb_state));
static_assert(odj_hmi_input_fields[ODJ_HMI_PB_3_FN_2].pb_field * 4 ==
              offsetof(odj_hmi_m7_state_model_t, fn_2_pb_state));
static_assert(odj_hmi_input_fields[ODJ_HMI_POT_2_XFADE].value_field * 4 ==
              offsetof(odj_hmi_m7_state_model_t, xfade_state));

// ---- Input state machines' records and events ----------------------------------------------------
typedef enum {
    ODJ_HMI_STATE_IDLE = 0,
    ODJ_HMI_STATE_PRESS = 1,
    ODJ_HMI_STATE_MOD_PRESS = 2,
    ODJ_HMI_STATE_UP = 3,
    ODJ_HMI_STATE_MOD_UP = 4,
    ODJ_HMI_STATE_PRESS_TURN = 5,
    ODJ_HMI_STATE_LONG_PRESS = 6,
    ODJ_HMI_STATE_MOD_LONG_PRESS = 7,
    ODJ_HMI_STATE_LONG_PRESS_UP = 8,
    ODJ_HMI_STATE_MOD_LONG_PRESS_UP = 9,
    ODJ_HMI_STATE_TURN = 10,
    ODJ_HMI_STATE_DEBOUNCE = 11,
} odj_hmi_input_state_type_t;

typedef enum {
    ODJ_HMI_EVENT_PRESS = 0,
    ODJ_HMI_EVENT_MOD_PRESS = 1,
    ODJ_HMI_EVENT_RELEASE = 2,
    ODJ_HMI_EVENT_MOD_RELEASE = 3,
    ODJ_HMI_EVENT_LONG_PRESS = 4,
    ODJ_HMI_EVENT_MOD_LONG_PRESS = 5,
    ODJ_HMI_EVENT_LONG_RELEASE = 6,
    ODJ_HMI_EVENT_MOD_LONG_RELEASE = 7,
    ODJ_HMI_EVENT_ADJUST = 8,
    ODJ_HMI_EVENT_MOD_ADJUST = 9,
    ODJ_HMI_EVENT_PRESS_ADJUST = 10,
    ODJ_HMI_EVENT_MOD_PRESS_ADJUST = 11,
    ODJ_HMI_EVENT_PRESS_ADJUST_RELEASE = 12,
    ODJ_HMI_EVENT_TYPE_COUNT = 13,
} odj_hmi_input_event_type_t;

// One input's machine. Only the control thread touches it, except `adjust_prev_val` of the
// faders, which other threads read through odj_hmi_input_get_fader_val.
struct odj_hmi_input_state_t {
    odj_hmi_input_id_t id;
    odj_hmi_input_state_type_t current_state;
    bool is_modifier;  // this input (NAV; earlier generations: any but FN 1-3) is acting as modifier
    bool is_modified;  // this gesture happens while the modifier is held
    bool press_emitted;
    bool long_press_emitted;
    uint16_t turn_press_timer;              // cycles spent turning
    uint16_t turn_hyst_timer;               // quiet cycles
    int16_t adjust_hyst_val;                // digital: steps while pressed; analog: hysteresis reference
    std::atomic<uint16_t> adjust_prev_val;  // analog: last position reported
    uint16_t long_press_timer;
    uint16_t debounce_timer;
};

// One input event: a slot of the HMI input ring.
struct odj_hmi_input_event_t {
    odj_hmi_input_id_t id;
    odj_hmi_input_event_type_t type;
    uint16_t mod_bitmap;
    bool blocked;
    int32_t i_val;  // adjust types: encoder steps, or the fader position
    double d_val;
    bool b_val;
};

// ---- Panel scan ------------------------------------------------------------------------------------
// GPIO lines: multiplexer address outputs and the three input lines.
inline constexpr int ODJ_HMI_GPIO_A0 = 12;
inline constexpr int ODJ_HMI_GPIO_A1 = 8;
inline constexpr int ODJ_HMI_GPIO_A2 = 10;
inline constexpr int ODJ_HMI_GPIO_IN_A = 9;    // encoder phase A, or the row's first button
inline constexpr int ODJ_HMI_GPIO_IN_B = 6;    // encoder phase B, or the second button
inline constexpr int ODJ_HMI_GPIO_IN_SW = 15;  // encoder switch, or the third button
inline constexpr std::array<int, 3> odj_hmi_gpio_address_lines = {ODJ_HMI_GPIO_A0, ODJ_HMI_GPIO_A1, ODJ_HMI_GPIO_A2};
inline constexpr std::array<int, 3> odj_hmi_gpio_input_lines = {ODJ_HMI_GPIO_IN_A, ODJ_HMI_GPIO_IN_B,
                                                                ODJ_HMI_GPIO_IN_SW};

// One encoder's quadrature decoding across scans.
struct odj_hmi_enco_scan_model_t {
    int32_t cursam;  // this scan's 2-bit sample, 2 x A + B
    int32_t presam;  // the previous scan's sample
    int32_t upval;   // steps accumulated in this scan
};

// Quadrature steps, indexed by 4 x previous sample + sample. A jump over two states (0 <-> 3,
// 1 <-> 2) cannot tell its direction and counts 0.
inline constexpr std::array<int8_t, 16> odj_hmi_quadrature_table = {0,  -1, +1, 0,  +1, 0,  0,  -1,
                                                                    -1, 0,  0,  +1, 0,  +1, -1, 0};
constexpr int odj_hmi_quadrature_step(int previous_sample, int sample) {
    return odj_hmi_quadrature_table[(previous_sample & 3) * 4 + (sample & 3)];
}
static_assert(odj_hmi_quadrature_step(0, 2) == 1 && odj_hmi_quadrature_step(2, 3) == 1 &&
              odj_hmi_quadrature_step(3, 1) == 1 && odj_hmi_quadrature_step(1, 0) == 1);
static_assert(odj_hmi_quadrature_step(0, 1) == -1 && odj_hmi_quadrature_step(0, 3) == 0);

// The seven multiplexer addresses in scan order. Encoder rows carry phase A, phase B and the
// switch of encoder `enco` (0 OUT, 1 JOG, 2-4 TONE 1-3); button rows carry three buttons. `field`
// is the window field each line's switch or button state goes to (-1: a phase line). Address
// 1 0 1 is not wired.
struct odj_hmi_scan_step_t {
    std::array<char, 3> address;  // characters written to A0, A1, A2
    int8_t enco;                  // -1 for a button row
    std::array<int8_t, 3> field;
};
inline constexpr int ODJ_HMI_SCAN_STEP_COUNT = 7;
inline constexpr std::array<odj_hmi_scan_step_t, ODJ_HMI_SCAN_STEP_COUNT> odj_hmi_scan_steps = {{
    {{'0', '0', '0'}, 4, {-1, -1, 9}},    // TONE 3
    {{'1', '0', '0'}, 1, {-1, -1, 3}},    // JOG
    {{'0', '1', '0'}, 0, {-1, -1, 1}},    // OUT
    {{'1', '1', '0'}, -1, {13, 14, 15}},  // FN 1, FN 2, FN 3
    {{'0', '0', '1'}, 2, {-1, -1, 5}},    // TONE 1
    {{'0', '1', '1'}, 3, {-1, -1, 7}},    // TONE 2
    {{'1', '1', '1'}, -1, {10, 11, 12}},  // HOTCUE, PLAY, NAV
}};
// Panel row of a scan step (the PC panel window's row = A0 + 2 x A1 + 4 x A2).
constexpr int odj_hmi_scan_step_row(const odj_hmi_scan_step_t &s) {
    return (s.address[0] - '0') + 2 * (s.address[1] - '0') + 4 * (s.address[2] - '0');
}
static_assert(odj_hmi_scan_step_row(odj_hmi_scan_steps[3]) == 3);
static_assert(odj_hmi_scan_step_row(odj_hmi_scan_steps[6]) == 7);
// The encoders' step fields, by encoder index (0 OUT, 1 JOG, 2-4 TONE 1-3).
inline constexpr std::array<int8_t, ODJ_HMI_ENCODER_COUNT> odj_hmi_enco_step_fields = {0, 2, 4, 6, 8};

// ---- Interfaces ------------------------------------------------------------------------------------
// Maps the window, clears the scan-written fields and the modifier bitmap, and sets up the fourteen
// state records (faders: reference and previous value = the current position). When the window
// cannot be mapped the inputs stay idle: scans and processing then do nothing.
void odj_control_hmi_input_init();
// GPIO set-up: export the six lines, set their directions, clear the encoders' scan records.
// Run once by the control thread before its first cycle.
void odj_control_prepare_hmi_input_scan();
// One scan of the seven multiplexer addresses into the window.
void odj_control_scan_hmi_input();
// Runs every input's state machine once over the window's values, in input order.
void odj_control_process_hmi_input();
// The last position the input's machine reported (faders); 0 for an input without a record.
// Safe from any thread.
int odj_hmi_input_get_fader_val(int input_id);

// The mapped window (nullptr when it could not be mapped or before init).
odj_hmi_m7_state_model_t *odj_hmi_state_window();
// An input's state record (nullptr for an id out of range or before init). Control thread only.
odj_hmi_input_state_t *odj_hmi_input_state(int input_id);
// An encoder's scan record (0 OUT ... 4 TONE 3); nullptr out of range. Control thread only.
odj_hmi_enco_scan_model_t *odj_hmi_enco_scan_model(int enco);
