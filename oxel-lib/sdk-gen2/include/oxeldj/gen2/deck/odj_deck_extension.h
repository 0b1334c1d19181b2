// This generation's own record of a DJ or transport deck, which the SDK's deck carries
// (odj_deck_t::generation_ext, odj_deck_generation.h): the deck's control state with its request
// phases and platter, the request operations, the ten phase handlers, the platter's input and
// output steps, and what the pipeline thread publishes for the requesters.
//
// Threads: requests come from the control or UI thread, the input step runs on the control update
// cycle, everything else on the deck's pipeline thread (the transport deck's on the audio thread).
#pragma once

#include <atomic>

#include "oxeldj/gen2/deck/odj_deck_control_state.h"
#include "oxeldj/gen2/deck/odj_deck_decode_snapshot.h"
#include "oxeldj/gen2/decode/odj_decode_discon.h"
#include "oxeldj/signal/deck/odj_deck.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_relaxed.h"

namespace odj_gen2 {

// Frames of this generation's deck cycle, and the most the stretcher takes per call.
inline constexpr int ODJ_DECK_BLOCK_FRAMES = ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES;
inline constexpr int ODJ_DECK_STRETCH_PROCESS_LIMIT = 200;

// The request operations: they fill in parameters and set a phase, nothing else, from any thread
// but the pipeline thread. A skip and a needle drop say whether they were taken.
typedef struct {
    void (*new_loop)(odj_deck_t *deck, double length, bool quantize);
    void (*disable_loop)(odj_deck_t *deck);
    void (*move_loop)(odj_deck_t *deck, double offset);
    void (*resize_loop)(odj_deck_t *deck, double offset);
    bool (*new_skip)(odj_deck_t *deck, double offset, odj_deck_skip_type_t type);
    void (*new_hyperscrub)(odj_deck_t *deck, double offset);
    bool (*new_needledrop)(odj_deck_t *deck, double position);
    void *(*get_resource_addr)(odj_deck_t *deck);  // null
    void (*set_resource_addr)(odj_deck_t *deck, void *addr);
} odj_deck_request_ops_t;

typedef void (*odj_deck_phase_handler_fn)(odj_deck_t *deck);

// The pipeline thread's side of each phase, in this order.
typedef struct {
    odj_deck_phase_handler_fn handle_new_loop_req;
    odj_deck_phase_handler_fn handle_disable_loop_req;
    odj_deck_phase_handler_fn handle_move_loop_req;
    odj_deck_phase_handler_fn handle_resize_loop_req;
    odj_deck_phase_handler_fn stage_skip_req;
    odj_deck_phase_handler_fn update_skip_req;
    odj_deck_phase_handler_fn stage_hyperscrub_req;
    odj_deck_phase_handler_fn update_hyperscrub_req;
    odj_deck_phase_handler_fn stage_needledrop_req;
    odj_deck_phase_handler_fn update_needledrop_req;
} odj_deck_phase_handlers_t;

// Which decode discontinuity operations a deck calls: those of its decode node.
typedef odj_decode_discon_ops_t *(*odj_deck_discon_ops_source_t)(odj_pipeline_node_t *node);

typedef struct {
    odj_deck_control_state_t controls;
    odj_deck_request_ops_t requests;
    odj_deck_phase_handlers_t handlers;
    void (*update_transport_inputs)(odj_deck_t *deck);   // control update cycle
    void (*update_transport_outputs)(odj_deck_t *deck);  // pipeline thread
    // Set at construction: where the deck finds its decode node's discontinuity operations.
    odj_deck_discon_ops_source_t discon_ops_source;
    // Published by the pipeline thread after each cycle (release): the decode node holds exactly
    // one layer. A skip request reads it instead of walking the node's layers.
    std::atomic<bool> decode_has_one_layer;
    // The input step's request for key-locked stretching at a spin-up's end: the rate first, then
    // the flag (release); the pipeline thread takes the flag (acquire) and sets up the stretcher.
    odj_relaxed<double> key_lock_rate;
    std::atomic<bool> key_lock_requested;
    // A still of the decode window for the view that draws it, filled at a cycle's end on request.
    odj_decode_snapshot_board_t decode_snapshot;
} odj_deck_extension_t;

// The deck's record, or null for a deck made without this generation.
odj_deck_extension_t *odj_deck_extension(odj_deck_t *deck);

// ---- Registration -------------------------------------------------------------------------------------
// Fills the SDK's deck registration point with this generation's decks: every DJ and transport deck
// made from now on carries a record of this generation. Once, at start (odj_gen2_install).
void odj_deck_gen2_register();
// The decks made from now on are today's again (tests).
void odj_deck_gen2_unregister();
// Where the decks made from now on find their decode node's discontinuity operations: the node's
// own (odj_decode_discon_ops) unless a test gives a table of its own; null: nowhere, and the
// phases change no decode node.
void odj_deck_set_discon_ops_source(odj_deck_discon_ops_source_t source);
// Unregistered, and the decode node's own operations again (tests, between runs).
void odj_deck_gen2_reset_for_test();

}  // namespace odj_gen2
