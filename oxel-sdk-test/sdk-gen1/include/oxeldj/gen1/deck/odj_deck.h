// The earliest generation's deck record. It is the record the SDK's deck carries as its
// generation extension (::odj_deck_t::generation_ext), made when a DJ or transport deck is made
// while this generation is registered and freed with it. The fields the SDK's deck already owns
// (its kind, station, status, life-cycle and edge operations, control handler, sync operations,
// kind state and list links) are references into that deck, so there is one copy of each and this
// record never goes stale; the control state, the platter step and the loop and skip requests are
// this generation's own.
//
// Threads: requests come from the control or UI thread and write their parameters before their
// phase (release); the deck's pipeline thread reads the phases (acquire) at the start of every
// cycle and owns everything else of the control state. Values another thread reads or writes
// while the deck runs are atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/gen1/deck/odj_deck_platter_readout.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/signal/deck/odj_deck_control_state.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_relaxed.h"

namespace odj_gen1 {

// Frames of this generation's deck cycle, and the most the stretcher takes per call.
inline constexpr int ODJ_DECK_BLOCK_FRAMES = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES;
inline constexpr int ODJ_DECK_STRETCH_PROCESS_LIMIT = 128;

// ---- Loops and skips ---------------------------------------------------------------------------------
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

typedef enum {
    ODJ_DECK_SKIP_PHASE_INACTIVE = 0,
    ODJ_DECK_SKIP_PHASE_ACTIVATE = 1,
    ODJ_DECK_SKIP_PHASE_STAGED = 2,
    ODJ_DECK_SKIP_PHASE_RUN = 3,
} odj_deck_skip_phase_t;

typedef struct {
    std::atomic<odj_deck_loop_phase_t> phase;
    odj_decode_addr_t activate_decode_addr;  // pipeline thread
    odj_relaxed<bool> is_enabled;            // pipeline thread writes; views read
    odj_relaxed<int64_t> pcm_len;            // samples, written by the new-loop request
    double beatgrid_len;
    odj_relaxed<bool> quantize;  // written by the new-loop request
    odj_decode_addr_t start_pcm_addr;
    odj_decode_addr_t end_pcm_addr;
    int fade_len;  // samples
} odj_deck_loop_t;

typedef struct {
    std::atomic<odj_deck_skip_phase_t> phase;
    double skip_unit;
    double current_offset;
    odj_relaxed<double> skip_req_len;  // units, written by the skip request
    odj_decode_addr_t depart_decode_addr;
    odj_decode_addr_t depart_pcm_addr;
    odj_decode_addr_t arrive_pcm_addr;
    int fade_len;  // samples
} odj_deck_skip_t;

// ---- The virtual platter -------------------------------------------------------------------------------
typedef enum {
    ODJ_PLATTER_DRIVE_MOTOR = 0,
    ODJ_PLATTER_DRIVE_TSM_NODE = 1,
} odj_deck_platter_drive_mode_t;

// The motor's states are the SDK's (IDLE 0, SPIN_UP 1, RUN 2, SPIN_DOWN 3).
using ::odj_deck_platter_motor_state_t;

// The motor and the slip's seven states are the ones both earlier generations share.
using odj_earlier_platter::odj_deck_platter_motor_t;
using odj_earlier_platter::odj_deck_platter_slip_state_t;
using enum odj_earlier_platter::odj_deck_platter_slip_state_t;

// The slip: a spring-mass-damper that pulls the needle to where the performer asks. While it
// scratches or nudges (SCRATCH, NUDGE_PITCH) set_val and instant_val are the asked and the actual
// distance of the needle from the motor head; while laminar they are the needle's position itself.
typedef struct {
    double mass;
    double spring_k;
    double damp_c;
    double displacement;  // not used
    double velocity;
    double sim_duration;
    int sim_counter;  // cycles the needle has stayed settled
    double offset;
    double set_val;
    double instant_val;
    double tempo_nudge_rate;
    int slip_dwell;  // cycles the needle must stay settled before the slip goes laminar
    odj_relaxed<odj_deck_platter_slip_state_t> state;
} odj_deck_platter_slip_t;

typedef struct {
    double head;  // transport samples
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
    bool scratch_override;
    double nudge_coeff;
    double scratch_coeff;  // samples a scrub step moves the needle
} odj_deck_platter_t;

typedef struct {
    odj_deck_platter_t platter;
    odj_deck_loop_t loop;
    odj_deck_skip_t skip;
    // Scrub steps the control thread has gathered for the next platter step (exchange).
    std::atomic<int> scrub_steps;
} odj_deck_control_state_t;

typedef void (*odj_deck_fn)(::odj_deck_t *deck);
typedef void (*odj_deck_control_handler_fn)(::odj_deck_t *deck, const odj_control_event_t *event);

// The pipeline thread's side of each request phase, in this order (the DJ deck state's handlers).
typedef struct {
    odj_deck_fn handle_new_loop_req;
    odj_deck_fn handle_disable_loop_req;
    odj_deck_fn handle_move_loop_req;
    odj_deck_fn handle_resize_loop_req;
    odj_deck_fn stage_skip_req;
    odj_deck_fn update_skip_req;
} odj_dj_deck_handlers_t;

// The deck record, fields in this generation's order. References reach the SDK deck's own fields.
struct odj_deck_t {
    const odj_deck_type_t &type;
    const odj_deck_station_t &station;
    std::atomic<odj_deck_status_t> &status;
    odj_relaxed<bool> &safe_to_deinit;
    odj_deck_fn &update_state;
    odj_deck_fn &begin_teardown;
    odj_deck_fn &deinit;
    odj_deck_fn &ui_load_cb;
    odj_deck_fn &ui_unload_cb;
    odj_deck_edge_fn &get_edge_data;
    odj_deck_edge_fn &push_edge_data;
    std::atomic<odj_deck_control_handler_fn> &handle_control_event;
    odj_deck_fn update_transport;  // pipeline thread, once per cycle: the platter step
    odj_deck_control_state_t controls;
    odj_relaxed<bool> &can_sync;
    void (*&set_sync_bpm)(::odj_deck_t *deck, double bpm);
    void (*&offset_sync_bpm)(::odj_deck_t *deck, double offset);
    void (*new_loop)(::odj_deck_t *deck, int64_t length, bool quantize);
    odj_deck_fn disable_loop;
    void (*move_loop)(::odj_deck_t *deck, int64_t length);
    void (*resize_loop)(::odj_deck_t *deck, int64_t length);
    void (*new_skip)(::odj_deck_t *deck, double units);
    void *(*get_resource_addr)(::odj_deck_t *deck);  // always null in this generation
    void (*set_resource_addr)(::odj_deck_t *deck, void *addr);
    void *&state;  // the SDK's DJ deck state (odj_dj_deck_state_t) or transport deck state
    std::atomic<::odj_deck_t *> &next;
    std::atomic<::odj_deck_t *> &prev;

    // Below: what the DJ deck state of this generation adds, and the platter's published copy.
    odj_dj_deck_handlers_t handlers;
    odj_deck_platter_board_t readout;
};

// This generation's record of an SDK deck, or null for a deck made without it.
odj_deck_t *odj_deck_gen1(::odj_deck_t *deck);
const odj_deck_t *odj_deck_gen1(const ::odj_deck_t *deck);

// ---- Registration -------------------------------------------------------------------------------------
// Fills the SDK's deck registration point: every DJ and transport deck made from now on carries a
// record of this generation. Once, at start (odj_gen1_install).
void odj_deck_gen1_register();
// The decks made from now on are today's again (tests).
void odj_deck_gen1_unregister();

}  // namespace odj_gen1
