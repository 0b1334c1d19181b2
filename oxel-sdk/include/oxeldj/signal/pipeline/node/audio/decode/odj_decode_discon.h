// Decode discontinuities: a deck changes where the music comes from without moving the play head.
// Each request reshapes the layer under the head and sets the refresh mode; the next refresh
// stacks the layers that realise it.
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"
#include "oxeldj/system/odj_relaxed.h"

// ---- A deck's loop and skip, as the decode node reads them -------------------------------------------
// The deck embeds these records in its control state and writes them on its pipeline thread; the
// decode node keeps pointers to them (odj_decode_node_state_t loop_state, skip_state). They carry
// the deck's names, as the deck's commands and views know them, but live here so that the decode
// node needs no deck header. Values the audio thread and the views read are odj_relaxed.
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
} odj_deck_control_loop_phase_t;

typedef struct {
    double current_offset;  // sum of the skips made since the skip origin was set
    double skip_req_len;    // skip length in grid units
    double dest_origin_d;   // destination of the last jump, song samples
    bool locked;            // set by a playing jump; the decode node clears it on landing
} odj_deck_control_skip_state_t;

typedef struct {
    odj_deck_control_loop_phase_t phase;
    odj_relaxed<bool> is_enabled;
    odj_relaxed<double> pcm_len;         // samples
    odj_relaxed<double> beatgrid_len;    // grid units
    odj_relaxed<double> start_origin_d;  // song samples
    odj_relaxed<double> end_origin_d;    // song samples
    double move_req_len;
    double length_change_req_len;
    int fade_len;  // samples: the decode node's loop crossfade
} odj_deck_control_loop_state_t;

typedef enum {
    ODJ_DECODE_DISCON_REQUEST_NEW_LOOP = 0,
    ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP = 1,
    ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_RESET = 2,
    ODJ_DECODE_DISCON_REQUEST_SKIP_RESET_TO_PLAY = 3,
    ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY = 4,
    ODJ_DECODE_DISCON_REQUEST_RESET = 5,
} odj_decode_discon_request_type_t;

// Built by the deck on its stack for one call. Positions are song samples.
typedef struct {
    odj_decode_discon_request_type_t type;
    odj_decode_addr_subspace_t loop_coord_subspace;
    double loop_start_origin_bg;
    double loop_end_origin_bg;
    double loop_length_bg;
    double loop_start_origin_d;
    double loop_end_origin_d;
    double loop_length_d;
    uint8_t enable_loop;
    odj_decode_addr_subspace_t skip_coord_subspace;
    double skip_depart_origin_bg;
    double skip_dest_origin_bg;
    double skip_depart_origin_d;
    double skip_dest_origin_d;
    odj_decode_addr_subspace_t reset_coord_subspace;
    double reset_head_origin_bg;
    double reset_head_origin_d;
} odj_decode_discon_request_t;

// Installs request_discon and remove_discon into the decode node's state.
void odj_decode_init_node_discon_api(odj_pipeline_node_t *node);

void odj_decode_discon_install_loop(odj_pipeline_node_t *node, odj_decode_discon_request_t *request);
void odj_decode_discon_edit_loop(odj_pipeline_node_t *node, odj_decode_discon_request_t *request);
void odj_decode_discon_remove_loop(odj_pipeline_node_t *node);
void odj_decode_discon_install_skip(odj_pipeline_node_t *node, odj_decode_discon_request_t *request);
// The request kinds the decks handle by resetting the window themselves: they change nothing.
void odj_decode_discon_install_skip_to_reset(odj_pipeline_node_t *node, odj_decode_discon_request_t *request);
void odj_decode_discon_reset_and_play(odj_pipeline_node_t *node, odj_decode_discon_request_t *request);
void odj_decode_discon_reset(odj_pipeline_node_t *node, odj_decode_discon_request_t *request);
