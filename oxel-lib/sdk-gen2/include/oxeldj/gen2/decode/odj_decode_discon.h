// The earlier generation's decode discontinuities: loops are made by cutting the layer under the
// play head to the loop's bounds, skips by cutting it at a departure point and appending a layer
// that starts at the destination. The deck's pipeline thread calls them with its control state.
#pragma once

#include "oxeldj/gen2/deck/odj_deck_control_state.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace odj_gen2 {

typedef void (*odj_decode_discon_fn)(odj_pipeline_node_t *node, odj_deck_control_state_t *controls);

// Kept in the earlier decode node's state; the deck reaches them through odj_decode_discon_ops.
typedef struct {
    odj_decode_discon_fn enable_loop_discon;
    odj_decode_discon_fn release_loop_discon;
    odj_decode_discon_fn move_loop_discon;
    bool (*move_loop_discon_will_move_head)(odj_pipeline_node_t *node, odj_deck_control_state_t *controls);
    odj_decode_discon_fn resize_loop_discon;
    odj_decode_discon_fn refresh_loop_discon_layers;
    odj_decode_discon_fn add_skip_discon;
    odj_decode_discon_fn add_hyperscrub_discon;
} odj_decode_discon_ops_t;

// The discontinuity operations of a decode node built while this generation is installed, or
// null for any other node.
odj_decode_discon_ops_t *odj_decode_discon_ops(odj_pipeline_node_t *node);

}  // namespace odj_gen2
