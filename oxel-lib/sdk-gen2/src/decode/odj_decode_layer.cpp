/*
 * Decides how much audio a layer decodes, in which direction and from which song sample, and sets
 * the bounds that loops and skips give it. Dressing installs the fill hooks on a layer. A fill
 * then runs through shared code that is handed the rules from here: whether a batch is wanted, how
 * many packets it takes, and where to seek. Those rules compare the layer's first and last packets
 * with its lead-in and lead-out bounds and with the window around the head, in play time.
 * Truncation moves the bounds and ties the layer to a loop state, from which further passes are
 * made.
 */
#include "oxeldj/gen2/decode/odj_decode_layer.h"

#include <algorithm>
#include <cmath>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

namespace odj_gen2 {
namespace decode_layer {
namespace {

// The window of the head, in play time (as the SDK's packet removal measures it).
double win_start(const odj_decode_node_state_t *s) {
    // The cast keeps the subtraction signed, so the window may begin before zero: a head at 1000
    // with 4000 samples behind it gives -3000.
    return static_cast<double>(s->head.transport_i - static_cast<int64_t>(s->win_back_sample_count));
}
double win_end(const odj_decode_node_state_t *s) {
    return static_cast<double>(s->head.transport_i + static_cast<int64_t>(s->win_fwd_sample_count));
}

// Where a forward batch continues: the last packet's end, or, in an empty layer, the layer's
// first frame in the window (its lead-in start when that lies inside the window).
struct FwdEdge {
    double transport;
    int64_t origin;
};

FwdEdge fwd_edge(odj_decode_layer_t *layer, const odj_decode_node_state_t *s) {
    if (const odj_decode_packet_t *last = layer->last_packet) {
        return {last->end_addr.transport_d, last->end_addr.origin_i};
    }
    const double t = std::max(win_start(s), layer->lead_in_start.transport_d);
    // The layer turns play time into its own song position, since the two differ after a loop or
    // skip. Rounding down starts at the frame that contains the position: 1234.7 gives 1234.
    const double origin = layer->origin_d_coord_for_transport_d_coord(layer, t);
    return {t, static_cast<int64_t>(std::floor(origin))};
}

bool can_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir) {
    return odj_decode_layer_can_fill(layer, node, dir);
}

bool build_decode_profile(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_profile_t *profile) {
    return odj_decode_layer_build_decode_profile(layer, node, profile);
}

}  // namespace
}  // namespace decode_layer

// The loop pointer starts out null, so a newly dressed layer spawns no loop passes until _truncate
// ties it to a loop.
void odj_decode_layer_dress(odj_pipeline_node_t *, odj_decode_layer_t *layer) {
    if (!layer) return;
    layer->fill = odj_decode_layer_fill;
    layer->can_fill = decode_layer::can_fill;
    layer->build_decode_profile = decode_layer::build_decode_profile;
    layer->generation_state = nullptr;
}

odj_deck_loop_state_t *odj_decode_layer_loop_state(const odj_decode_layer_t *layer) {
    return layer ? static_cast<odj_deck_loop_state_t *>(layer->generation_state) : nullptr;
}

// Lays new bounds on a layer. For a skip, only the end moves, to `origin`, with the node's fade
// length. For a loop, both ends come from the loop state and `origin` is ignored. The loop state
// is kept by pointer, not copied, so it must outlive the layer, and later passes read whatever
// bounds it holds by then.
void _truncate(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_deck_control_state_t *,
               odj_decode_layer_discon_type_t type, odj_deck_loop_state_t *loop_state, double origin) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return;
    // Frames already rendered fade differently now.
    s->render_all = 1;
    if (type == ODJ_DECODE_DISCON_SKIP) {
        layer->fwd_discon_type = ODJ_DECODE_DISCON_SKIP;
        odj_decode_layer_set_end_ranges(node, layer, origin, static_cast<double>(s->layer_fade_len));
        // The back edge may still be marked as a loop, but without a loop state no earlier passes
        // are put in front of this layer.
        layer->generation_state = nullptr;
        return;
    }
    if (type == ODJ_DECODE_DISCON_LOOP && loop_state) {
        const double fade = loop_state->fade_len;
        layer->back_discon_type = ODJ_DECODE_DISCON_LOOP;
        layer->fwd_discon_type = ODJ_DECODE_DISCON_LOOP;
        odj_decode_layer_set_start_ranges(node, layer, loop_state->start_origin_d, fade);
        odj_decode_layer_set_end_ranges(node, layer, loop_state->end_origin_d, fade);
    }
    layer->generation_state = loop_state;
}

// Lets the layer play on to the song's end without a fade. With the forward type back to none, no
// further pass is appended after it. The start bounds and the loop pointer stay as they were.
void odj_decode_layer_untruncate_end(odj_pipeline_node_t *node, odj_decode_layer_t *layer) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return;
    s->render_all = 1;
    layer->fwd_discon_type = ODJ_DECODE_DISCON_NONE;
    odj_decode_layer_set_end_ranges(node, layer, s->song_pcm_duration, 0.0);
}

bool odj_decode_layer_can_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return false;
    if (dir == ODJ_DECODE_DIR_FWD) {
        const double edge = decode_layer::fwd_edge(layer, s).transport;
        return edge < layer->lead_out_end.transport_d && edge < decode_layer::win_end(s);
    }
    if (dir != ODJ_DECODE_DIR_BACK) return false;
    const odj_decode_packet_t *first = layer->first_packet;
    // An empty layer has no packet to work back from, so its first batch has to be a forward one.
    if (!first) return false;
    const double start = first->start_addr.transport_d;
    const bool inside = start > layer->lead_in_start.transport_d && start > decode_layer::win_start(s);
    // An uncut start can grow back until the song's first sample. A loop start is limited just by
    // its lead-in and the window, and a layer that starts at a skip's landing never grows
    // backwards.
    switch (layer->back_discon_type) {
    case ODJ_DECODE_LAYER_DISCON_TYPE_NONE: return inside && first->start_addr.origin_d > 0.0;
    case ODJ_DECODE_LAYER_DISCON_TYPE_LOOP: return inside;
    case ODJ_DECODE_LAYER_DISCON_TYPE_SKIP: return false;
    }
    return false;
}

// Measures the gap still to decode and divides it by the packet estimate, rounding up. With a
// window from 6000 to 18000, a last packet ending at 15000 and a layer reaching 30000, the gap is
// 3000, which is 3 packets of 1000. A gap of 3001 would take 4.
int32_t odj_decode_layer_fill_packet_count(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return 0;
    const double p = s->estimated_packet_sample_count;
    // A codec without a packet estimate (or a broken one) decodes nothing.
    if (!(p >= 1.0)) return 0;
    const double S = decode_layer::win_start(s), E = decode_layer::win_end(s);
    const double lis = layer->lead_in_start.transport_d, loe = layer->lead_out_end.transport_d;
    double n = 0.0;
    if (dir == ODJ_DECODE_DIR_FWD) {
        const double edge = decode_layer::fwd_edge(layer, s).transport;
        if (E < loe) {
            n = E - edge;
        } else if (S < lis && lis < E) {
            n = E - lis;
        } else if (S < loe && loe < E) {
            n = loe - edge;
        }
    } else if (dir == ODJ_DECODE_DIR_BACK && layer->first_packet) {
        const double first = layer->first_packet->start_addr.transport_d;
        if (S > lis) {
            n = first - S;
        } else if (S < lis && lis < E) {
            n = first - lis;
        }
    }
    if (!(n > 0.0)) return 0;
    // One batch stays within a window's worth of packets plus four: a window of 12000 samples and
    // packets of 1000 allow 16, however large the gap is.
    const double cap = std::ceil(s->win_sample_count / p) + 4;
    return static_cast<int32_t>(std::min(std::ceil(n / p), cap));
}

int64_t odj_decode_layer_seek_target(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir,
                                     int32_t packet_count) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer) return 0;
    int64_t target = 0;
    if (dir == ODJ_DECODE_DIR_FWD) {
        target = decode_layer::fwd_edge(layer, s).origin;
    } else if (dir == ODJ_DECODE_DIR_BACK && layer->first_packet) {
        // The packet size is an estimate, so this start is approximate too: a first packet at 5000
        // and 3 packets of 1000 give 2000.
        target = static_cast<int64_t>(
            std::trunc(layer->first_packet->start_addr.origin_d - packet_count * s->estimated_packet_sample_count));
    }
    // A loop's lead-in (or a back batch) near the song's start would reach before it; a seek there
    // lands in the container's header.
    return std::max<int64_t>(0, target);
}

bool odj_decode_layer_build_decode_profile(odj_decode_layer_t *layer, odj_pipeline_node_t *node,
                                           odj_decode_profile_t *profile) {
    static constexpr odj_decode_fill_rules_t kRules = {odj_decode_layer_can_fill, odj_decode_layer_fill_packet_count,
                                                       odj_decode_layer_seek_target};
    return odj_decode_layer_build_profile_by_rules(&kRules, layer, node, profile);
}

void odj_decode_layer_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    odj_decode_layer_fill_by_profiles(layer, node);
}

// Builds one more run through the loop, ready to be linked in by the caller; the result is null
// without a node state or a loop state. The reference address starts as a copy of the head, is
// moved to the wanted play time, and then has its song position replaced by the loop's start. For
// a pass due at 90000 over a loop starting at 1000, play time 90000 therefore sounds song sample
// 1000.
odj_decode_layer_t *odj_new_decode_loop_pass(odj_pipeline_node_t *node, double start_transport_d,
                                             odj_deck_loop_state_t *loop_state) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !loop_state) return nullptr;
    // The pass maps play time start_transport_d onto the loop's start.
    odj_decode_addr_t ref = s->head;
    s->offset_addr_by_transport_d_coord(node, &ref, true, start_transport_d - s->head.transport_d);
    const double start = loop_state->start_origin_d;
    ref.origin_d = start;
    ref.origin_i = static_cast<int64_t>(start);
    ref.origin_bg = s->get_beatgrid_coord_for_d_coord(node, start);
    ref.has_valid_origin = 1;
    odj_decode_layer_t *layer = odj_new_decode_continuous_layer(node, &ref);
    _truncate(node, layer, nullptr, ODJ_DECODE_DISCON_LOOP, loop_state, start);
    return layer;
}

}  // namespace odj_gen2
