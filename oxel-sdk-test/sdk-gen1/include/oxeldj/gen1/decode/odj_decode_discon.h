// The earliest generation's decode discontinuities: stubs. A loop or a skip changes its deck's
// phases but never the decode node's layers, so the audio plays on as if no loop or skip had been
// asked for. The deck's pipeline thread calls them with its control state.
#pragma once

#include "oxeldj/gen1/deck/odj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace odj_gen1 {

typedef struct {
    bool (*discon_is_active)(odj_pipeline_node_t *node);  // always false
    // Prints "_add_loop_discon\n" and "_add_loop_discon done\n".
    void (*add_loop_discon)(odj_pipeline_node_t *node, odj_deck_control_state_t *controls);
    // Prints "_release_loop_discon\n".
    void (*release_loop_discon)(odj_pipeline_node_t *node, odj_deck_control_state_t *controls);
    void (*move_loop_discon)(odj_pipeline_node_t *node, odj_deck_loop_t *loop);    // nothing
    void (*resize_loop_discon)(odj_pipeline_node_t *node, odj_deck_loop_t *loop);  // nothing
    void (*add_skip_discon)(odj_pipeline_node_t *node, odj_deck_skip_t *skip);     // nothing
} odj_decode_discon_ops_t;

// The operations of any decode node in this generation.
const odj_decode_discon_ops_t *odj_decode_discon_ops(odj_pipeline_node_t *node);

// The time-stretch node's read position goes to `addr`'s play time, then the node is reset there
// at its current rate (odj_reset_tsm_tempo_node's reset, odj_restart_tsm_tempo_node).
void _reset_tsm_tempo_node_to_decode_addr(odj_pipeline_node_t *node, const odj_decode_addr_t *addr);

}  // namespace odj_gen1
