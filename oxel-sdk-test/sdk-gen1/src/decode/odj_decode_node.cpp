/*
 * Fits this generation's behaviour onto the SDK's decode nodes by replacing function pointers on
 * nodes and layers. A window move runs the SDK's move and then refreshes the layers, and a layer
 * that holds packets grows by three rules: whether it can fill, how many packets it needs and
 * where to seek. The rules compare the layer's outermost packets with a window around the node's
 * head. Registration has to come before the nodes that are to be dressed.
 */
#include "oxeldj/gen1/decode/odj_decode_node.h"

#include <atomic>
#include <cmath>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node_generation.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_packet.h"

namespace odj_gen1 {
namespace decode_node {
namespace {

using move_window_fn = odj_error_type_t (*)(odj_pipeline_node_t *node, double offset);

// The SDK node's own window move, the same for every node; kept when the first node is dressed.
std::atomic<move_window_fn> g_sdk_move_window{nullptr};

odj_error_type_t move_window(odj_pipeline_node_t *node, double offset) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    const move_window_fn sdk_move = g_sdk_move_window.load(std::memory_order_relaxed);
    if (!s || !sdk_move) return ODJ_ERROR_NOT_INITIALIZED;
    const odj_error_type_t moved = sdk_move(node, offset);
    // A refused move is reported as it is, and the layers are not refreshed.
    if (moved != ODJ_ERROR_OKAY) return moved;
    s->refresh_layers(node);
    return ODJ_ERROR_OKAY;
}

// Returns false for a node without a window move, since there would be nothing for the replacement
// to call.
bool dress_node(odj_pipeline_node_t *node) {
    if (!node || !node->move_window) return false;
    // A node dressed twice already carries this file's move_window; storing that as the SDK's
    // would make the function call itself without end.
    if (node->move_window != move_window) g_sdk_move_window.store(node->move_window, std::memory_order_relaxed);
    node->move_window = move_window;
    return true;
}

// Every packet under the output buffer is rendered, a packet that failed to decode too (it holds
// silence).
void accum(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    for (odj_decode_packet_t *p = layer->first_packet; p; p = p->next)
        if (p->intersects_out_buf(p, node)) p->render_to_out_buf(p, layer, node);
}

bool build_decode_profile(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_profile_t *profile) {
    // Static, so the table passed by address outlives this call.
    static constexpr odj_decode_fill_rules_t kRules = {odj_decode_layer_can_fill, odj_decode_layer_fill_packet_count,
                                                       odj_decode_layer_seek_target};
    return odj_decode_layer_build_profile_by_rules(&kRules, layer, node, profile);
}

// A layer with packets grows by this generation's rules, which measure from its packets; an empty
// one has nothing to measure from and takes the part of the window it covers, as the SDK's does.
void fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    // For an empty layer the rules would refuse both directions, as they need a first or last
    // packet, and it would never get its first one.
    if (layer->is_empty(layer))
        odj_decode_layer_fill(layer, node);
    else
        odj_decode_layer_fill_by_profiles(layer, node);
}

void dress_layer(odj_pipeline_node_t *, odj_decode_layer_t *layer) {
    if (!layer) return;
    layer->accum = accum;
    layer->fill = fill;
    layer->can_fill = odj_decode_layer_can_fill;
    layer->build_decode_profile = build_decode_profile;
}

// Dressing allocates nothing per node, so there is nothing to free.
void release_node(odj_decode_node_state_t *) {}

constexpr odj_decode_node_generation_t kGeneration{dress_node, dress_layer, release_node};

// Worked out in signed 64-bit integers, so it may fall below zero near the start: a head at 100
// with 400 samples behind gives -300. The lead-in check in odj_decode_layer_can_fill then sets the
// limit.
double win_start(const odj_decode_node_state_t *s) {
    return static_cast<double>(s->head.transport_i - static_cast<int64_t>(s->win_back_sample_count));
}
// A head at 1000 with 800 samples ahead gives 1800.
double win_end(const odj_decode_node_state_t *s) {
    return static_cast<double>(s->head.transport_i + static_cast<int64_t>(s->win_fwd_sample_count));
}

}  // namespace
}  // namespace decode_node

void odj_decode_gen1_register() { odj_decode_node_set_generation(&decode_node::kGeneration); }

void odj_decode_gen1_unregister() {
    // Leaves a generation registered by someone else alone.
    if (odj_decode_node_generation() == &decode_node::kGeneration) odj_decode_node_set_generation(nullptr);
}

// Both limits must leave room, the layer's own end and the window's edge. With the window ending
// at 1800 and the lead-out at 5000, a last packet ending at 1500 allows a forward fill, while one
// ending at exactly 1800 does not.
bool odj_decode_layer_can_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return false;
    if (dir == ODJ_DECODE_DIR_FWD) {
        const odj_decode_packet_t *last = layer->last_packet;
        if (!last) return false;
        const double end = last->end_addr.transport_d;
        return end < layer->lead_out_end.transport_d && end < decode_node::win_end(s);
    }
    // Reached for any direction but forward; an unknown one, or a layer without packets, is
    // refused.
    if (dir != ODJ_DECODE_DIR_BACK || !layer->first_packet) return false;
    const double start = layer->first_packet->start_addr.transport_d;
    return start > layer->lead_in_start.transport_d && start > decode_node::win_start(s);
}

// Counts packets from the layer's outer edge to the window's edge. The lead-in and lead-out play
// no part here; odj_decode_layer_can_fill checks those.
int32_t odj_decode_layer_fill_packet_count(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return 0;
    const double p = s->estimated_packet_sample_count;
    // Written as a negated test so that NaN is turned away along with zero and sizes below one,
    // which keeps the division below sound.
    if (!(p >= 1.0)) return 0;
    double n = 0.0;
    if (dir == ODJ_DECODE_DIR_FWD && layer->last_packet)
        n = decode_node::win_end(s) - layer->last_packet->end_addr.transport_d;
    else if (dir == ODJ_DECODE_DIR_BACK && layer->first_packet)
        n = layer->first_packet->start_addr.transport_d - decode_node::win_start(s);
    // Covers an edge already at or past the window's, and a direction without a packet to measure
    // from, where n is still 0.
    if (!(n > 0.0)) return 0;
    // Rounded up so that the last packet reaches the edge: a gap of 300 samples with packets of
    // 128 is 2.34, so 3 packets.
    return static_cast<int32_t>(std::ceil(n / p));
}

// Gives the position in origin coordinates, whereas the two rules above measure in transport
// coordinates.
int64_t odj_decode_layer_seek_target(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir,
                                     int32_t packet_count) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return 0;
    // Forward decoding carries on exactly where the last packet ended, so the packet count does
    // not matter.
    if (dir == ODJ_DECODE_DIR_FWD && layer->last_packet) return layer->last_packet->end_addr.origin_i;
    // Backward decoding has to start early enough for the whole run to lead up to the first
    // packet: from 5000.5 with 3 packets of 128 the target is 4616.5, cut to 4616.
    if (dir == ODJ_DECODE_DIR_BACK && layer->first_packet)
        return static_cast<int64_t>(
            std::trunc(layer->first_packet->start_addr.origin_d - packet_count * s->estimated_packet_sample_count));
    return 0;
}

}  // namespace odj_gen1
