// The earlier generation's deck control state: a phase per kind of request (loop, skip,
// hyperscrub, needle drop) and the virtual platter. A request operation (control or UI thread)
// writes its parameters, then its phase with release; the deck's pipeline thread reads the phase
// with acquire at the start of each cycle, then the parameters, and advances the phase.
//
// Threads: the pipeline thread owns everything not marked otherwise; values another thread reads
// or writes while the deck runs are atomics.
#pragma once

#include <atomic>

#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/system/odj_relaxed.h"

namespace odj_gen2 {

// ---- Requests ------------------------------------------------------------------------------------------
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
} odj_deck_loop_phase_t;

// The phases of a skip, a hyperscrub and a needle drop. CLAIMED is the requester's own: it takes
// the request from INACTIVE with a compare-exchange before it writes the parameters, so two
// requesters never write one request, and the pipeline thread passes it by until it turns ACTIVATE.
typedef enum {
    ODJ_DECK_SKIP_PHASE_INACTIVE = 0,
    ODJ_DECK_SKIP_PHASE_ACTIVATE = 1,
    ODJ_DECK_SKIP_PHASE_STAGED = 2,
    ODJ_DECK_SKIP_PHASE_RUN = 3,
    ODJ_DECK_SKIP_PHASE_CLAIMED = 4,
} odj_deck_skip_phase_t;

typedef enum {
    ODJ_DECK_SKIP_TYPE_QUANT = 0,    // departs at the next quantize grid point
    ODJ_DECK_SKIP_TYPE_UNQUANT = 1,  // departs just past the window's forward edge
    ODJ_DECK_SKIP_TYPE_SCRUB = 2,    // departs at the window's forward edge
} odj_deck_skip_type_t;

typedef struct {
    std::atomic<odj_deck_loop_phase_t> phase;
    odj_relaxed<bool> is_enabled;  // pipeline thread writes; views read
    odj_relaxed<double> pcm_len;   // samples
    double beatgrid_len;
    odj_relaxed<double> start_origin_d;  // song samples
    odj_relaxed<double> end_origin_d;
    odj_relaxed<double> move_req_len;           // samples, written by the move request
    odj_relaxed<double> length_change_req_len;  // samples, written by the resize request
    int fade_len;                               // samples: the crossfade at the loop's joins
} odj_deck_loop_state_t;

typedef struct {
    std::atomic<odj_deck_skip_phase_t> phase;
    odj_relaxed<double> skip_req_len;  // samples
    odj_relaxed<odj_deck_skip_type_t> skip_req_type;
    int counter;            // cycles since staging
    double current_offset;  // sum of the skips made
} odj_deck_skip_state_t;

typedef struct {
    std::atomic<odj_deck_skip_phase_t> phase;
    odj_relaxed<double> req_offset;
    int counter;
} odj_deck_hyperscrub_state_t;

typedef struct {
    std::atomic<odj_deck_skip_phase_t> phase;
    odj_relaxed<double> origin_coord;  // the target in the song, samples
    int counter;
} odj_deck_needledrop_state_t;

// ---- The virtual platter ----------------------------------------------------------------------------
typedef enum {
    ODJ_PLATTER_DRIVE_MOTOR = 0,
} odj_deck_platter_drive_mode_t;

// The motor's states are the SDK's (IDLE 0, SPIN_UP 1, RUN 2, SPIN_DOWN 3).
using ::odj_deck_platter_motor_state_t;

// The motor and the slip's seven states are the ones both earlier generations share.
using odj_earlier_platter::odj_deck_platter_motor_t;
using odj_earlier_platter::odj_deck_platter_slip_state_t;
using enum odj_earlier_platter::odj_deck_platter_slip_state_t;

// The slip: a spring-mass-damper that pulls the needle back to the motor after a scratch or nudge.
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
    double instant_val;
    odj_relaxed<double> tempo_nudge_rate;
    int slip_dwell;                         // cycles the slip must stay settled before it goes laminar
    odj_relaxed<double> scrub_skip_offset;  // cleared by the skip request
    odj_relaxed<odj_deck_platter_slip_state_t> state;
} odj_deck_platter_slip_t;

typedef struct {
    double head;
} odj_deck_platter_needle_t;

typedef struct {
    double baseline;
    double instant_val;
} odj_deck_platter_antipop_t;

typedef struct {
    odj_deck_platter_drive_mode_t drive_mode;
    odj_deck_platter_motor_t motor;
    odj_deck_platter_slip_t slip;
    odj_deck_platter_needle_t needle;
    odj_deck_platter_antipop_t antipop;
    double scrub_factor_inst;
    double scrub_factor_set;
    bool scratch_override;
    double nudge_coeff;
    // Samples a scrub step moves; a view that zooms its waveform sets it from the UI thread.
    odj_relaxed<double> scratch_coeff;
} odj_deck_platter_t;

// ---- The whole state ------------------------------------------------------------------------------------
typedef struct {
    odj_deck_platter_t platter;
    odj_deck_loop_state_t loop_state;
    odj_deck_skip_state_t skip_state;
    odj_deck_hyperscrub_state_t hyperscrub_state;
    odj_deck_needledrop_state_t needledrop_state;
    odj_relaxed<bool> discon_quantize;        // quantize loops and skips to the beat grid
    odj_relaxed<double> discon_quantize_val;  // the quantize step in beats
} odj_deck_control_state_t;

}  // namespace odj_gen2
