// A deck's control state: the records the deck's control handlers write and the decode node,
// the platter model and the station views read. The loop and skip records are declared with the
// decode node (odj_decode_discon.h), which holds pointers to them: the deck embeds them.
//
// Threads: the pipeline thread of a DJ deck owns these records once the deck runs. Values that
// another thread writes or reads meanwhile are odj_relaxed: the pitch (control and UI threads
// write it), the quantize switch (control thread), the loop bounds and whether the motor runs
// (the audio thread and the views read them).
#pragma once

#include <atomic>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_discon.h"
#include "oxeldj/system/odj_relaxed.h"

// ---- The virtual platter ----------------------------------------------------------------------------
typedef enum {
    ODJ_PLATTER_MOTOR_IDLE = 0,
    ODJ_PLATTER_MOTOR_SPIN_UP = 1,
    ODJ_PLATTER_MOTOR_RUN = 2,
    ODJ_PLATTER_MOTOR_SPIN_DOWN = 3,
} odj_deck_platter_motor_state_t;

// The transport deck has no pipeline thread: its control handler starts and stops the motor on
// the control thread while its pulse block runs the motor on the audio thread, so the motor's
// rates and state are relaxed values too.
typedef struct {
    odj_relaxed<double> pitch_setting;  // speed factor
    odj_relaxed<bool> enabled;          // playing
    odj_relaxed<double> set_rate;
    odj_relaxed<double> instant_rate;
    double instant_val;  // samples per block
    int cur_spin_up_cycle;
    int spin_up_cycle_count;
    int cur_spin_down_cycle;
    int spin_down_cycle_count;
    odj_relaxed<odj_deck_platter_motor_state_t> state;
} odj_deck_platter_motor_t;

typedef enum {
    ODJ_PLATTER_MODE_SLIP = 0,
    ODJ_PLATTER_MODE_LAMINAR = 1,
} odj_deck_platter_slip_state_t;

typedef struct {
    double mass;
    double spring_k;
    double damp_c;
    double displacement;  // not used
    double velocity;
    double sim_duration;
    double sim_counter;
    double offset;
    double set_val;
    odj_relaxed<double> instant_val;       // the transport deck's decaying nudge: control and audio threads
    odj_relaxed<double> tempo_nudge_rate;  // pipeline thread; the nudge view reads it
    int slip_dwell;
    odj_relaxed<odj_deck_platter_slip_state_t> state;  // read by the queries on any thread
} odj_deck_platter_slip_t;

typedef enum {
    ODJ_DECK_ANTIPOP_STATE_INACTIVE = 0,
    ODJ_DECK_ANTIPOP_STATE_ACTIVATE = 1,
    ODJ_DECK_ANTIPOP_STATE_ACTIVE = 2,
    ODJ_DECK_ANTIPOP_STATE_DEACTIVATING = 3,
    ODJ_DECK_ANTIPOP_STATE_DEACTIVATE = 4,
} odj_deck_antipop_state_t;

typedef struct {
    odj_deck_antipop_state_t state;  // not used
    bool enabled;
    double tracking_val;
    float lowpass_val;
    float slew_limit;  // not used
    float start_fade_val;
    float end_fade_val;
    float engage_thresh;
} odj_deck_platter_antipop_t;

typedef enum {
    ODJ_DECK_HYPERSCRUB_INACTIVE = 0,
    ODJ_DECK_HYPERSCRUB_ACTIVATE = 1,
    ODJ_DECK_HYPERSCRUB_ACTIVE = 2,
    ODJ_DECK_HYPERSCRUB_DEACTIVATE = 3,
} odj_deck_hyperscrub_state_t;

typedef struct {
    odj_relaxed<odj_deck_hyperscrub_state_t> state;  // read by the queries on any thread
    float exit_thresh;
    float reentry_thresh;
    odj_relaxed<float> ui_rate;  // the last hyperscrub step; the UI reads and clears it
} odj_deck_platter_hyperscrub_t;

typedef struct {
    float start_fade_val;
    float end_fade_val;
    float fade_start_rate;
    float fade_complete_rate;
} odj_deck_platter_scrub_fade_t;

typedef struct {
    double slip_input_samps;
    double slip_input_head;
    double internal_instant_head;
    double internal_instant_head_prev;
    double head_move_samps;
    double head_move_rate;
    double last_head_move_rate;
    odj_deck_platter_motor_t motor;
    odj_deck_platter_slip_t slip;
    odj_deck_platter_antipop_t antipop;
    odj_deck_platter_hyperscrub_t hyperscrub;
    odj_deck_platter_scrub_fade_t scrub_fade;
    bool scratch_override;  // scrubbing scratches even while the motor runs
    double nudge_coeff;
    // Samples a scrub step moves; an editor that zooms its waveform sets it from the UI thread.
    odj_relaxed<double> scratch_coeff;
    float hyperscrub_coeff;
} odj_deck_platter_t;

// The platter's starting constants, which every generation's platter record shares by name: the
// motor at normal speed with a 60-cycle spin-down, the slip's spring, damper and mass, and the
// nudge and scratch strengths.
template <typename Platter>
void odj_deck_platter_set_defaults(Platter &p) {
    p.motor.pitch_setting = 1.0;
    p.motor.spin_down_cycle_count = 60;
    p.slip.mass = 8.0;
    p.slip.spring_k = 40.0;
    p.slip.damp_c = 15.0;
    p.slip.sim_duration = 5.0;
    p.slip.slip_dwell = 20;
    p.nudge_coeff = 4.0;
    p.scratch_coeff = 800.0;
}

// ---- The earlier generations' platter ------------------------------------------------------------------
// Both earlier generations' platters run this motor through seven slip states; each generation names
// them in its own namespace (using), beside the slip record it keeps.
namespace odj_earlier_platter {

enum odj_deck_platter_slip_state_t {
    ODJ_PLATTER_SLIP_SCRATCH = 0,
    ODJ_PLATTER_SLIP_NUDGE_PITCH = 1,
    ODJ_PLATTER_SLIP_NUDGE_TEMPO = 2,
    ODJ_PLATTER_SLIP_TO_LAM = 3,
    ODJ_PLATTER_SLIP_LAMINAR_PITCH = 4,
    ODJ_PLATTER_SLIP_LAMINAR_TEMPO = 5,
    ODJ_PLATTER_SLIP_TO_SCRATCH = 6,
};

// The motor: the control thread starts and stops it (enabled, state, pitch_setting); the platter
// step ramps the rates and moves the head (pipeline thread).
typedef struct {
    double head;  // transport samples; pipeline thread
    odj_relaxed<double> pitch_setting;
    odj_relaxed<bool> enabled;
    odj_relaxed<double> set_rate;
    odj_relaxed<double> instant_rate;
    int cur_spin_up_cycle;
    int spin_up_cycle_count;
    int cur_spin_down_cycle;
    int spin_down_cycle_count;
    odj_relaxed<odj_deck_platter_motor_state_t> state;
} odj_deck_platter_motor_t;

}  // namespace odj_earlier_platter

// An earlier generation's platter put at `position` (play time): the motor head, the slip's set
// and instant values and the needle head there, the slip's offset 0. Those platters share these
// fields by name.
template <typename Platter>
void odj_deck_platter_reset_heads(Platter *p, double position) {
    if (!p) return;
    p->motor.head = position;
    p->slip.set_val = position;
    p->slip.instant_val = position;
    p->needle.head = position;
    p->slip.offset = 0.0;
}

// An earlier generation's motor starts: enabled, and through SPIN_UP from its first ramp cycle
// unless it runs already.
template <typename Motor>
void odj_deck_platter_start_motor_ramp(Motor *motor) {
    if (!motor) return;
    motor->enabled = true;
    if (motor->state.load() == ODJ_PLATTER_MOTOR_RUN) return;
    motor->cur_spin_up_cycle = 0;
    motor->state = ODJ_PLATTER_MOTOR_SPIN_UP;
}

// ---- Cue points and knobs -----------------------------------------------------------------------------
typedef struct {
    bool reset_pending;    // the pipeline thread resets the head to dest_origin_d and stops the motor
    bool hotcue_pending;   // not used
    bool is_cueing;        // a cue start is being held
    double dest_origin_d;  // song samples
} odj_deck_control_cue_state_t;

// Not used by the deck kinds, whose knob values live in the mixer's node DSP chains.
typedef struct {
    double trim;
    double cue_trim;
    bool cue_mute;
    double eq_lo;
    double eq_mid;
    double eq_hi;
    double fade;
    double xfade;
    double pan;
} odj_deck_control_knob_state_t;

typedef struct {
    odj_deck_platter_t platter;
    odj_deck_control_cue_state_t cue_state;
    odj_deck_control_skip_state_t skip_state;
    odj_deck_control_loop_state_t loop_state;
    odj_deck_control_knob_state_t knob_state;
    odj_relaxed<bool> discon_quantize;        // quantize jumps, loops and skips to the beat grid
    odj_relaxed<double> discon_quantize_val;  // the quantize step in grid units (a grid unit is four beats)
} odj_deck_control_state_t;

// ---- Requests from the control thread ---------------------------------------------------------------
typedef enum {
    ODJ_DECK_PLATTER_REQUEST_START_MOTOR = 0,
    ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR = 1,
    ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR = 2,
    ODJ_DECK_PLATTER_REQUEST_SCRUB = 3,
    ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0 = 4,
    ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1 = 5,
} odj_deck_control_platter_request_type_t;

typedef enum {
    ODJ_DECK_PLATTER_REQUEST_PHASE_NONE = 0,
    ODJ_DECK_PLATTER_REQUEST_PHASE_NEW = 1,
    ODJ_DECK_PLATTER_REQUEST_PHASE_RECEIVED = 2,
} odj_deck_control_platter_request_phase_t;

// One slot of a deck's platter request ring; the phase becomes NEW last, publishing the slot.
typedef struct {
    odj_deck_control_platter_request_type_t type;
    std::atomic<odj_deck_control_platter_request_phase_t> phase;
    bool spin_up;
    bool spin_down;
    int event_i_val;  // encoder steps
    double target_coord;
    odj_decode_addr_coord_t coord;
} odj_deck_control_platter_request_t;

typedef enum {
    ODJ_DECK_COMMAND_REQUEST_NONE = 0,
    ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP = 1,
    ODJ_DECK_COMMAND_REQUEST_MOVE_LOOP = 2,
    ODJ_DECK_COMMAND_REQUEST_RESIZE_LOOP = 3,
    ODJ_DECK_COMMAND_REQUEST_JUMP_TO_LOOP_START = 4,
    ODJ_DECK_COMMAND_REQUEST_SKIP = 5,
    ODJ_DECK_COMMAND_REQUEST_CHANGE_SKIP_LENGTH = 6,
    ODJ_DECK_COMMAND_REQUEST_SET_SKIP_ORIGIN = 7,
    ODJ_DECK_COMMAND_REQUEST_JUMP_TO_SKIP_ORIGIN = 8,
    ODJ_DECK_COMMAND_REQUEST_SET_CUEPOINT = 9,
    ODJ_DECK_COMMAND_REQUEST_NEXT_CUEPOINT = 10,
    ODJ_DECK_COMMAND_REQUEST_CUE_START = 11,
    ODJ_DECK_COMMAND_REQUEST_CUE_END = 12,
    ODJ_DECK_COMMAND_REQUEST_HOTCUE = 13,
    ODJ_DECK_COMMAND_REQUEST_PROCESSING = 14,
    ODJ_DECK_COMMAND_REQUEST_RECEIVED = 15,
    ODJ_DECK_COMMAND_REQUEST_COUNT = 16,
} odj_deck_control_command_request_state_t;

// The one pending command of a deck.
typedef struct {
    std::atomic<odj_deck_control_command_request_state_t> state;
    int event_i_val;
    int hotcue_num;
    double d_val;
    int req_sens[ODJ_DECK_COMMAND_REQUEST_COUNT];        // steps needed per command kind
    int req_sens_count[ODJ_DECK_COMMAND_REQUEST_COUNT];  // steps accumulated per command kind
} odj_deck_control_command_request_t;
