// The HMI state window, the fourteen input state records and the panel multiplexer scan.
#include "oxeldj/controls/hmi/odj_hmi_input.h"

#include <cstdio>
#include <cstdlib>

#include "controls/odj_controls_state.h"
#include "oxeldj/controls/hmi/odj_hmi_state_machine.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

// Puts one input record into its start state. The position seeds both adjust_hyst_val, the anchor
// a fader's travel is measured from, and adjust_prev_val, the last reported value, so a fader at
// rest shows distance 0 and emits nothing. Encoders and buttons pass 0.
void reset_input(odj_hmi_input_state_t &in, odj_hmi_input_id_t id, int position) {
    in.id = id;
    in.current_state = ODJ_HMI_STATE_IDLE;
    in.is_modifier = false;
    in.is_modified = false;
    in.press_emitted = false;
    in.long_press_emitted = false;
    in.turn_press_timer = 0;
    in.turn_hyst_timer = 0;
    in.adjust_hyst_val = int16_t(position);
    in.adjust_prev_val.store(uint16_t(position), std::memory_order_relaxed);
    in.long_press_timer = 0;
    in.debounce_timer = 0;
}

int read_field(odj_hmi_m7_state_model_t *w, int field) {
    return odj_hmi_window_field(w, field).load(std::memory_order_relaxed);
}

}  // namespace

void odj_control_hmi_input_init() {
    auto *w = static_cast<odj_hmi_m7_state_model_t *>(
        odj_platform_map_window(ODJ_HMI_STATE_WINDOW_ADDR, ODJ_HMI_STATE_WINDOW_SIZE));
    if (!w) puts("Unable to map the HMI state window: front-panel input disabled");
    if (w) {
        // Clears only the fields below ODJ_HMI_SCAN_FIELD_COUNT, so no press or step count left in
        // the window is read as input on the first cycle.
        for (int f = 0; f < ODJ_HMI_SCAN_FIELD_COUNT; ++f)
            odj_hmi_window_field(w, f).store(0, std::memory_order_relaxed);
    }
    odj_hmi_set_modifier_bitmap(0);
    for (int i = 0; i < ODJ_HMI_CONTROL_ID_COUNT; ++i) {
        // A fader that does not move produces no event: its machine starts at its position.
        int position = 0;
        // Without a window the faders start at 0, and the records are still initialised, so the
        // accessors below return defined values.
        if (w && i >= ODJ_HMI_FIRST_FADER) position = read_field(w, odj_hmi_input_fields[i].value_field);
        reset_input(odj_controls_state().inputs[i], odj_hmi_input_id_t(i), position);
    }
    // Stored last with release order: scan and process load the pointer with acquire, so once they
    // see a window they also see the records set up above. A null pointer turns both into no-ops.
    odj_controls_state().window.store(w, std::memory_order_release);
}

void odj_control_prepare_hmi_input_scan() {
    bool export_failed = false;
    // The |= does not short-circuit, so each line is exported even after one fails. A failure is
    // only reported, and the directions are still set below.
    for (int line : odj_hmi_gpio_address_lines) export_failed |= odj_gpio_export(line) != 0;
    for (int line : odj_hmi_gpio_input_lines) export_failed |= odj_gpio_export(line) != 0;
    if (export_failed) odj_rt_puts("Unable to open GPIO export sysfs");
    for (int line : odj_hmi_gpio_address_lines) odj_gpio_set_direction(line, "out");
    for (int line : odj_hmi_gpio_input_lines) odj_gpio_set_direction(line, "in");
    for (auto &e : odj_controls_state().enco_scan) e = odj_hmi_enco_scan_model_t{};
}

void odj_control_scan_hmi_input() {
    odj_hmi_m7_state_model_t *w = odj_controls_state().window.load(std::memory_order_acquire);
    if (!w) return;
    for (const odj_hmi_scan_step_t &step : odj_hmi_scan_steps) {
        for (int k = 0; k < 3; ++k) odj_gpio_write(odj_hmi_gpio_address_lines[k], step.address[k]);
        odj_sleep_ns(100);  // let the multiplexer settle on the new address
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = odj_gpio_read(odj_hmi_gpio_input_lines[c]);
        if (step.enco >= 0) {
            odj_hmi_enco_scan_model_t &e = odj_controls_state().enco_scan[step.enco];
            // Packs the two encoder phases into a number from 0 to 3: v[0] '1' and v[1] '0' give
            // 2. The move from presam to cursam yields the step, so presam has to survive from one
            // scan to the next.
            e.cursam = 2 * (v[0] == '1') + (v[1] == '1');
            e.upval += odj_hmi_quadrature_step(e.presam, e.cursam);
            e.presam = e.cursam;
        }
        for (int c = 0; c < 3; ++c) {
            // A negative field marks a channel with nothing to store at this address. The lines
            // are active low: reading '0' stores 1, which processing takes as pressed.
            if (step.field[c] >= 0)
                odj_hmi_window_field(w, step.field[c]).store(v[c] == '0', std::memory_order_relaxed);
        }
    }
    // Publishes the steps summed over this pass and restarts the sum. The store overwrites the
    // previous count, so each scan needs its own process call, or the steps of the earlier scan
    // are lost.
    for (int i = 0; i < ODJ_HMI_ENCODER_COUNT; ++i) {
        odj_hmi_window_field(w, odj_hmi_enco_step_fields[i])
            .store(odj_controls_state().enco_scan[i].upval, std::memory_order_relaxed);
        odj_controls_state().enco_scan[i].upval = 0;
    }
}

void odj_control_process_hmi_input() {
    odj_hmi_m7_state_model_t *w = odj_controls_state().window.load(std::memory_order_acquire);
    if (!w) return;
    // Inputs run in ascending id, which decides ties within a cycle: an input sees lower ids
    // already in their new state and higher ids still in the old one.
    for (int i = 0; i < ODJ_HMI_CONTROL_ID_COUNT; ++i) {
        const odj_hmi_input_fields_t &f = odj_hmi_input_fields[i];
        if (i >= ODJ_HMI_FIRST_FADER) {
            odj_control_process_hmi_analog_input(&odj_controls_state().inputs[i], read_field(w, f.value_field));
        } else {
            // A negative value_field means a button without an encoder, which is processed with 0
            // steps.
            int steps = f.value_field >= 0 ? read_field(w, f.value_field) : 0;
            odj_control_process_hmi_digital_input(&odj_controls_state().inputs[i], steps,
                                                  read_field(w, f.pb_field) != 0);
        }
    }
}

// Returns the last reported position, not the raw reading, so movement within the hysteresis of a
// resting fader does not show. Ids out of range give 0, as do encoders and buttons, whose
// adjust_prev_val stays at its reset value.
int odj_hmi_input_get_fader_val(int input_id) {
    if (input_id < 0 || input_id >= ODJ_HMI_CONTROL_ID_COUNT) return 0;
    return odj_controls_state().inputs[input_id].adjust_prev_val.load(std::memory_order_relaxed);
}

odj_hmi_m7_state_model_t *odj_hmi_state_window() { return odj_controls_state().window.load(std::memory_order_acquire); }

// Hands out the live record, not a copy, so writes through the pointer change the state machine.
// Out-of-range ids give null.
odj_hmi_input_state_t *odj_hmi_input_state(int input_id) {
    if (input_id < 0 || input_id >= ODJ_HMI_CONTROL_ID_COUNT) return nullptr;
    return &odj_controls_state().inputs[input_id];
}

odj_hmi_enco_scan_model_t *odj_hmi_enco_scan_model(int enco) {
    if (enco < 0 || enco >= ODJ_HMI_ENCODER_COUNT) return nullptr;
    return &odj_controls_state().enco_scan[enco];
}
