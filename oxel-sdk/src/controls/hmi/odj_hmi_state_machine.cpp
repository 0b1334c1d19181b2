// The digital (encoders, buttons) and analog (faders) input state machines.
#include "oxeldj/controls/hmi/odj_hmi_state_machine.h"

#include <cstdlib>

#include "controls/odj_controls_state.h"
#include "oxeldj/controls/odj_controls.h"

namespace {

uint16_t &modifier_bitmap() { return odj_controls_state().modifier_bitmap; }

odj_hmi_input_event_type_t modified(odj_hmi_input_event_type_t plain, bool is_modified) {
    return is_modified ? odj_hmi_input_event_type_t(plain + 1) : plain;
}
static_assert(ODJ_HMI_EVENT_MOD_PRESS == ODJ_HMI_EVENT_PRESS + 1 &&
              ODJ_HMI_EVENT_MOD_RELEASE == ODJ_HMI_EVENT_RELEASE + 1 &&
              ODJ_HMI_EVENT_MOD_LONG_PRESS == ODJ_HMI_EVENT_LONG_PRESS + 1 &&
              ODJ_HMI_EVENT_MOD_LONG_RELEASE == ODJ_HMI_EVENT_LONG_RELEASE + 1 &&
              ODJ_HMI_EVENT_MOD_ADJUST == ODJ_HMI_EVENT_ADJUST + 1 &&
              ODJ_HMI_EVENT_MOD_PRESS_ADJUST == ODJ_HMI_EVENT_PRESS_ADJUST + 1);

void emit(const odj_hmi_input_state_t *input, odj_hmi_input_event_type_t type, int32_t i_val = 0) {
    odj_hmi_input_event_t ev{};
    ev.id = input->id;
    ev.type = type;
    ev.i_val = i_val;
    // Read in the same cycle: a ring filled by one cycle's gestures drops the rest.
    (void)odj_hmi_input_event_ring()->push(ev);
}

// NAV, held and not yet a modifier, becomes the modifier of another input's gesture.
bool can_promote(const odj_hmi_input_state_t *input) {
    if (input->id == ODJ_HMI_PB_5_NAV) return false;
    const odj_hmi_input_state_t *nav = odj_hmi_input_state(ODJ_HMI_PB_5_NAV);
    return nav && (nav->current_state == ODJ_HMI_STATE_PRESS || nav->current_state == ODJ_HMI_STATE_LONG_PRESS);
}

void promote(odj_hmi_input_state_t *input) {
    odj_hmi_input_state_t *nav = odj_hmi_input_state(ODJ_HMI_PB_5_NAV);
    nav->current_state = ODJ_HMI_STATE_MOD_PRESS;
    nav->is_modifier = true;
    nav->is_modified = false;
    modifier_bitmap() |= ODJ_HMI_NAV_MODIFIER_BIT;
    input->is_modified = true;
}

void promote_or_join(odj_hmi_input_state_t *input, uint16_t bitmap) {
    if (can_promote(input))
        promote(input);
    else if (bitmap != 0)
        input->is_modified = true;
}

void go_idle(odj_hmi_input_state_t *input) {
    input->current_state = ODJ_HMI_STATE_IDLE;
    input->turn_press_timer = 0;
    input->turn_hyst_timer = 0;
    input->long_press_timer = 0;
    input->debounce_timer = 0;
    input->is_modified = false;
    input->is_modifier = false;
}

}  // namespace

uint16_t odj_hmi_modifier_bitmap() { return modifier_bitmap(); }
void odj_hmi_set_modifier_bitmap(uint16_t bitmap) { modifier_bitmap() = bitmap; }

void odj_hmi_promote_mods_for_control(odj_hmi_input_state_t *input) {
    if (input && can_promote(input)) promote(input);
}

void odj_control_process_hmi_digital_input(odj_hmi_input_state_t *input, int enco_val, int pb_state) {
    const int steps = enco_val;
    const bool pressed = pb_state != 0;
    const uint16_t bitmap_at_start = modifier_bitmap();
    if (bitmap_at_start == 0) input->is_modified = false;

    switch (input->current_state) {
    case ODJ_HMI_STATE_IDLE:
        if (steps != 0) {
            promote_or_join(input, bitmap_at_start);
            input->current_state = ODJ_HMI_STATE_TURN;
            emit(input, modified(ODJ_HMI_EVENT_ADJUST, input->is_modified), steps);
        }
        if (pressed) {
            promote_or_join(input, modifier_bitmap());
            input->adjust_hyst_val = 0;
            input->current_state = ODJ_HMI_STATE_PRESS;
        }
        break;
    case ODJ_HMI_STATE_PRESS:
        input->long_press_timer++;
        if (!input->press_emitted) {
            input->press_emitted = true;
            emit(input, modified(ODJ_HMI_EVENT_PRESS, input->is_modified));
        }
        // Steps while pressed are only counted: three in one direction make a press-and-turn.
        input->adjust_hyst_val = int16_t(input->adjust_hyst_val + steps);
        if (std::abs(input->adjust_hyst_val) >= ODJ_HMI_PRESS_TURN_STEPS)
            input->current_state = ODJ_HMI_STATE_PRESS_TURN;
        if (input->long_press_timer >= ODJ_HMI_LONG_PRESS_CYCLES)
            input->current_state = input->is_modified ? ODJ_HMI_STATE_MOD_LONG_PRESS : ODJ_HMI_STATE_LONG_PRESS;
        if (!pressed) input->current_state = ODJ_HMI_STATE_UP;
        break;
    case ODJ_HMI_STATE_MOD_PRESS:
        input->long_press_timer++;
        if (!pressed) input->current_state = ODJ_HMI_STATE_MOD_UP;
        break;
    case ODJ_HMI_STATE_UP:
        emit(input, modified(ODJ_HMI_EVENT_RELEASE, input->is_modified));
        input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        break;
    case ODJ_HMI_STATE_MOD_UP:
        // A NAV press that served as modifier ends without a release of its own.
        modifier_bitmap() = 0;
        input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        break;
    case ODJ_HMI_STATE_PRESS_TURN:
        if (steps != 0) emit(input, modified(ODJ_HMI_EVENT_PRESS_ADJUST, input->is_modified), steps);
        if (!pressed) {
            emit(input, ODJ_HMI_EVENT_PRESS_ADJUST_RELEASE);
            input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        }
        break;
    case ODJ_HMI_STATE_LONG_PRESS:
    case ODJ_HMI_STATE_MOD_LONG_PRESS: {
        const bool mod = input->current_state == ODJ_HMI_STATE_MOD_LONG_PRESS;
        if (!input->long_press_emitted) {
            input->long_press_emitted = true;
            emit(input, modified(ODJ_HMI_EVENT_LONG_PRESS, mod));
        }
        if (!pressed) input->current_state = mod ? ODJ_HMI_STATE_MOD_LONG_PRESS_UP : ODJ_HMI_STATE_LONG_PRESS_UP;
        break;
    }
    case ODJ_HMI_STATE_LONG_PRESS_UP:
        emit(input, ODJ_HMI_EVENT_LONG_RELEASE);
        input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        break;
    case ODJ_HMI_STATE_MOD_LONG_PRESS_UP:
        emit(input, ODJ_HMI_EVENT_MOD_LONG_RELEASE);
        input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        break;
    case ODJ_HMI_STATE_TURN:
        input->turn_press_timer++;
        input->turn_hyst_timer++;
        if (steps != 0) {
            emit(input, modified(ODJ_HMI_EVENT_ADJUST, input->is_modified), steps);
            input->turn_hyst_timer = 0;
        }
        if (pressed) {
            input->adjust_hyst_val = 0;
            input->current_state = ODJ_HMI_STATE_PRESS;
        } else if (input->turn_hyst_timer > ODJ_HMI_TURN_QUIET_CYCLES) {
            input->current_state = ODJ_HMI_STATE_IDLE;
        }
        break;
    case ODJ_HMI_STATE_DEBOUNCE:
        input->press_emitted = false;
        input->long_press_emitted = false;
        input->debounce_timer++;
        if (input->debounce_timer >= ODJ_HMI_DEBOUNCE_CYCLES) go_idle(input);
        break;
    }
}

void odj_control_process_hmi_analog_input(odj_hmi_input_state_t *input, int position) {
    const int distance = std::abs(position - input->adjust_hyst_val);
    switch (input->current_state) {
    case ODJ_HMI_STATE_IDLE:
        if (distance >= ODJ_HMI_FADER_HYSTERESIS) {
            input->turn_hyst_timer = 0;
            input->adjust_hyst_val = int16_t(position);
            input->current_state = ODJ_HMI_STATE_TURN;
        }
        break;
    case ODJ_HMI_STATE_TURN:
        if (distance < ODJ_HMI_FADER_HYSTERESIS) {
            const int quiet = input->turn_hyst_timer++;
            if (quiet >= ODJ_HMI_FADER_QUIET_CYCLES) {
                input->current_state = ODJ_HMI_STATE_IDLE;
                break;
            }
        }
        if (position != input->adjust_prev_val.load(std::memory_order_relaxed)) {
            input->adjust_prev_val.store(uint16_t(position), std::memory_order_relaxed);
            emit(input, ODJ_HMI_EVENT_ADJUST, position);
        }
        if (distance >= ODJ_HMI_FADER_HYSTERESIS) {
            input->turn_hyst_timer = 0;
            input->adjust_hyst_val = int16_t(position);
        }
        break;
    default: break;
    }
}
