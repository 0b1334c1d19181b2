/*
 * Supplies the table of decode operations that the loop and skip handlers call, and a helper that
 * restarts the tempo node at a decode address. The operations leave the node and the controls
 * untouched; adding and releasing a loop print a trace line through the real-time printer.
 */
#include "oxeldj/gen1/decode/odj_decode_discon.h"

#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "oxeldj/system/odj_rt_print.h"

namespace odj_gen1 {
namespace decode_discon {
namespace {

bool discon_is_active(odj_pipeline_node_t *) { return false; }

void add_loop_discon(odj_pipeline_node_t *, odj_deck_control_state_t *) {
    odj_rt_printf("_add_loop_discon\n");
    odj_rt_printf("_add_loop_discon done\n");
}

void release_loop_discon(odj_pipeline_node_t *, odj_deck_control_state_t *) { odj_rt_printf("_release_loop_discon\n"); }

void move_loop_discon(odj_pipeline_node_t *, odj_deck_loop_t *) {}
void resize_loop_discon(odj_pipeline_node_t *, odj_deck_loop_t *) {}
void add_skip_discon(odj_pipeline_node_t *, odj_deck_skip_t *) {}

constexpr odj_decode_discon_ops_t kStubs = {
    .discon_is_active = discon_is_active,
    .add_loop_discon = add_loop_discon,
    .release_loop_discon = release_loop_discon,
    .move_loop_discon = move_loop_discon,
    .resize_loop_discon = resize_loop_discon,
    .add_skip_discon = add_skip_discon,
};

}  // namespace
}  // namespace decode_discon

// The argument is not looked at: every node shares one constant table, so the result is never null
// and needs no freeing.
const odj_decode_discon_ops_t *odj_decode_discon_ops(odj_pipeline_node_t *) { return &decode_discon::kStubs; }

void _reset_tsm_tempo_node_to_decode_addr(odj_pipeline_node_t *node, const odj_decode_addr_t *addr) {
    const odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node);
    if (!s || !addr) return;
    // Only the position changes; the node's present rate is passed back in so that the restart
    // keeps it.
    odj_restart_tsm_tempo_node(node, s->rate, addr->transport_d);
}

}  // namespace odj_gen1
