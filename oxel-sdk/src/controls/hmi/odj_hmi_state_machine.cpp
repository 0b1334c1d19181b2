// The digital (encoders, buttons) and analog (faders) input state machines.
#include "oxeldj/controls/hmi/odj_hmi_state_machine.h"

#include <array>
#include <cstdlib>

#include "controls/odj_controls_state.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

uint16_t &modifier_bitmap() { return odj_controls_state().modifier_bitmap; }

odj_hmi_input_event_type_t modified(odj_hmi_input_event_type_t plain, bool is_modified) {
    return is_modified ? odj_hmi_input_event_type_t(plain + 1) : plain;
}
// modified() adds 1 to a plain type to get its modified twin, so reordering the event enum has to
// fail the build here.
static_assert(ODJ_HMI_EVENT_MOD_PRESS == ODJ_HMI_EVENT_PRESS + 1 &&
              ODJ_HMI_EVENT_MOD_RELEASE == ODJ_HMI_EVENT_RELEASE + 1 &&
              ODJ_HMI_EVENT_MOD_LONG_PRESS == ODJ_HMI_EVENT_LONG_PRESS + 1 &&
              ODJ_HMI_EVENT_MOD_LONG_RELEASE == ODJ_HMI_EVENT_LONG_RELEASE + 1 &&
              ODJ_HMI_EVENT_MOD_ADJUST == ODJ_HMI_EVENT_ADJUST + 1 &&
              ODJ_HMI_EVENT_MOD_PRESS_ADJUST == ODJ_HMI_EVENT_PRESS_ADJUST + 1);

// The value is the signed step count for encoders, the position for faders, and 0 for presses and
// releases.
void emit(const odj_hmi_input_state_t *input, odj_hmi_input_event_type_t type, int32_t i_val = 0) {
    odj_hmi_input_event_t ev{};
    ev.id = input->id;
    ev.type = type;
    ev.i_val = i_val;
    // Read in the same cycle: a ring filled by one cycle's gestures drops the rest.
    (void)odj_hmi_input_event_ring()->push(ev);
}

// The inputs by name, as a promotion prints them.
constexpr std::array<const char *, ODJ_HMI_CONTROL_ID_COUNT> kInputNames = {
    "ODJ_HMI_ENCO_1_VOL",    "ODJ_HMI_ENCO_2_JOG",  "ODJ_HMI_ENCO_3_TONE_1", "ODJ_HMI_ENCO_4_TONE_2",
    "ODJ_HMI_ENCO_5_TONE_3", "ODJ_HMI_PB_0_HOTCUE", "ODJ_HMI_PB_1_PLAY",     "ODJ_HMI_PB_2_FN_1",
    "ODJ_HMI_PB_3_FN_2",     "ODJ_HMI_PB_4_FN_3",   "ODJ_HMI_PB_5_NAV",      "ODJ_HMI_POT_0_CH_1",
    "ODJ_HMI_POT_1_CH_2",    "ODJ_HMI_POT_2_XFADE",
};

// Which held input may become a modifier: NAV alone, or (the earlier generations) any button or
// encoder but FN 1 to FN 3, which page the panels. A fader is never held.
bool may_modify(int id) {
    if (!odj_generation_profile().controls.any_held_input_modifies) return id == ODJ_HMI_PB_5_NAV;
    return id < ODJ_HMI_FIRST_FADER && id != ODJ_HMI_PB_2_FN_1 && id != ODJ_HMI_PB_3_FN_2 && id != ODJ_HMI_PB_4_FN_3;
}

// The inputs, held and not yet a modifier, that become the modifiers of another input's gesture.
uint16_t promotable_for(const odj_hmi_input_state_t *input) {
    uint16_t bits = 0;
    for (int id = 0; id < ODJ_HMI_FIRST_FADER; ++id) {
        if (id == input->id || !may_modify(id)) continue;
        const odj_hmi_input_state_t *held = odj_hmi_input_state(id);
        // Only these two states qualify. An input already in MOD_PRESS is not promoted twice, and
        // one in the middle of a press-and-turn keeps its own gesture.
        if (held && (held->current_state == ODJ_HMI_STATE_PRESS || held->current_state == ODJ_HMI_STATE_LONG_PRESS))
            bits = uint16_t(bits | 1u << id);
    }
    return bits;
}

// Turns each held input in bits into a modifier and marks the given input as modified. Moving the
// held input to MOD_PRESS is what silences it: it leaves through MOD_UP, so its release emits no
// event.
void promote(odj_hmi_input_state_t *input, uint16_t bits) {
    for (int id = 0; id < ODJ_HMI_FIRST_FADER; ++id) {
        if (!(bits & 1u << id)) continue;
        odj_hmi_input_state_t *modifier = odj_hmi_input_state(id);
        modifier->current_state = ODJ_HMI_STATE_MOD_PRESS;
        modifier->is_modifier = true;
        modifier->is_modified = false;
        // Bit n stands for input id n: NAV sits at index 10 of kInputNames, so promoting it alone
        // sets 1 << 10 and the trace prints mod:1024.
        modifier_bitmap() = uint16_t(modifier_bitmap() | 1u << id);
        if (odj_generation_profile().trace.modifier_promotion)
            odj_rt_printf("promoting %s to mod:%d\n", kInputNames[id], modifier_bitmap());
    }
    input->is_modified = true;
}

// Newly held inputs are promoted first. Failing that, the gesture joins modifiers that are already
// active. With neither, is_modified keeps its value.
void promote_or_join(odj_hmi_input_state_t *input, uint16_t bitmap) {
    if (const uint16_t bits = promotable_for(input))
        promote(input, bits);
    else if (bitmap != 0)
        input->is_modified = true;
}

// Leaves press_emitted and long_press_emitted alone, because the DEBOUNCE state has cleared them
// by the time it calls this.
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

// Promotes held inputs on behalf of the given one, but unlike promote_or_join it does not join
// modifiers that are already active. Null is ignored.
void odj_hmi_promote_mods_for_control(odj_hmi_input_state_t *input) {
    if (!input) return;
    if (const uint16_t bits = promotable_for(input)) promote(input, bits);
}

// Runs one state per call, so a transition acts on the next cycle. For a short press, the first
// call moves IDLE to PRESS silently, the second emits PRESS, the call that sees the release moves
// to UP, and the one after emits RELEASE. Even a press seen for a single cycle therefore yields
// both events.
void odj_control_process_hmi_digital_input(odj_hmi_input_state_t *input, int enco_val, int pb_state) {
    const int steps = enco_val;
    const bool pressed = pb_state != 0;
    const uint16_t bitmap_at_start = modifier_bitmap();
    // Once the last modifier is let go, the rest of the gesture counts as plain: a modified press
    // released after its modifier emits RELEASE, not MOD_RELEASE.
    if (bitmap_at_start == 0) input->is_modified = false;

    switch (input->current_state) {
    case ODJ_HMI_STATE_IDLE:
        if (steps != 0) {
            promote_or_join(input, bitmap_at_start);
            input->current_state = ODJ_HMI_STATE_TURN;
            emit(input, modified(ODJ_HMI_EVENT_ADJUST, input->is_modified), steps);
        }
        // A turn and a press can arrive in the same cycle: the ADJUST is already out and PRESS
        // replaces TURN. The bitmap is read again because the turn may just have promoted a
        // modifier.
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
        // The three checks run in rising priority, as each overwrites current_state: a long press
        // beats a press-and-turn, and letting go beats both. The count is a net sum, so +1
        // followed by -1 cancels out.
        if (std::abs(input->adjust_hyst_val) >= ODJ_HMI_PRESS_TURN_STEPS)
            input->current_state = ODJ_HMI_STATE_PRESS_TURN;
        if (input->long_press_timer >= ODJ_HMI_LONG_PRESS_CYCLES)
            input->current_state = input->is_modified ? ODJ_HMI_STATE_MOD_LONG_PRESS : ODJ_HMI_STATE_LONG_PRESS;
        if (!pressed) input->current_state = ODJ_HMI_STATE_UP;
        break;
    // Steps are ignored here: turning an encoder whose button serves as modifier emits nothing.
    case ODJ_HMI_STATE_MOD_PRESS:
        input->long_press_timer++;
        if (!pressed) input->current_state = ODJ_HMI_STATE_MOD_UP;
        break;
    case ODJ_HMI_STATE_UP:
        emit(input, modified(ODJ_HMI_EVENT_RELEASE, input->is_modified));
        input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        break;
    case ODJ_HMI_STATE_MOD_UP:
        // A press that served as modifier ends without a release of its own; a modifier still held
        // keeps its bit.
        modifier_bitmap() = uint16_t(modifier_bitmap() & ~(1u << input->id));
        input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        break;
    // The steps that led here were counted but not sent. At one step per cycle the third changes
    // the state and the fourth is the first to be emitted. This gesture ends with its own release
    // event and can no longer become a long press.
    case ODJ_HMI_STATE_PRESS_TURN:
        if (steps != 0) emit(input, modified(ODJ_HMI_EVENT_PRESS_ADJUST, input->is_modified), steps);
        if (!pressed) {
            emit(input, ODJ_HMI_EVENT_PRESS_ADJUST_RELEASE);
            input->current_state = ODJ_HMI_STATE_DEBOUNCE;
        }
        break;
    case ODJ_HMI_STATE_LONG_PRESS:
    case ODJ_HMI_STATE_MOD_LONG_PRESS: {
        // Taken from the state rather than is_modified, which is cleared when the modifier is let
        // go first. A long press that began modified thus also ends with the modified release.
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
        // A press during a turn skips the promotion done in IDLE and carries on with the turn's
        // is_modified.
        if (pressed) {
            input->adjust_hyst_val = 0;
            input->current_state = ODJ_HMI_STATE_PRESS;
        } else if (input->turn_hyst_timer > ODJ_HMI_TURN_QUIET_CYCLES) {
            input->current_state = ODJ_HMI_STATE_IDLE;
        }
        break;
    // Presses and steps are ignored until the timer runs out, which hides contact bounce. A button
    // still down afterwards starts a new press from IDLE.
    case ODJ_HMI_STATE_DEBOUNCE:
        input->press_emitted = false;
        input->long_press_emitted = false;
        input->debounce_timer++;
        if (input->debounce_timer >= ODJ_HMI_DEBOUNCE_CYCLES) go_idle(input);
        break;
    }
}

// Faders use only IDLE and TURN. Travel is measured from the anchor adjust_hyst_val, while
// adjust_prev_val holds the last value sent. Leaving the anchor's band only enters TURN; the
// position goes out on the next call.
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
            // Small moves inside the band do not restart this count, only a new anchor does. The
            // post-increment compares the old value, so the fader rests on the call after
            // ODJ_HMI_FADER_QUIET_CYCLES quiet ones.
            const int quiet = input->turn_hyst_timer++;
            if (quiet >= ODJ_HMI_FADER_QUIET_CYCLES) {
                input->current_state = ODJ_HMI_STATE_IDLE;
                break;
            }
        }
        // While turning, each change is sent, even one smaller than the hysteresis, so a slow
        // movement stays smooth. Unchanged readings send nothing.
        if (position != input->adjust_prev_val.load(std::memory_order_relaxed)) {
            input->adjust_prev_val.store(uint16_t(position), std::memory_order_relaxed);
            emit(input, ODJ_HMI_EVENT_ADJUST, position);
        }
        // Uses the distance taken before any update. The anchor follows the fader only once it has
        // left the band, and the quiet count restarts with it.
        if (distance >= ODJ_HMI_FADER_HYSTERESIS) {
            input->turn_hyst_timer = 0;
            input->adjust_hyst_val = int16_t(position);
        }
        break;
    default: break;
    }
}
