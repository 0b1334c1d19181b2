/*
 * Moves the decode window along with the play head and keeps the node's layers filled to match. A
 * move shifts the head in play time, puts it at the buffer's centre and then refills: existing
 * layers are filled first, loop passes are added in front and behind while a loop or skip is
 * active, and emptied layers behind the window are dropped. The same refill serves a refresh that
 * leaves the head in place. Dressing a node attaches the per-node state that the loop and skip
 * operations use, and the generation record's address tells such nodes from others.
 */
#include "oxeldj/gen2/decode/odj_decode_node.h"

#include <cmath>
#include <new>

#include "decode/odj_decode_discon_init.h"
#include "oxeldj/gen2/decode/odj_decode_layer.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node_generation.h"
#include "oxeldj/system/odj_rt_print.h"

namespace odj_gen2 {

namespace decode_node {
namespace {

// Relaxed order is enough for a lone marker, but it means that no other data may be assumed
// visible to a thread that reads it.
void set_marker(odj_error_marker_t m) { odj_error_state()->marker.store(m, std::memory_order_relaxed); }

void set_head_buf_to_center(odj_decode_node_state_t *s) {
    s->head.buf_i = static_cast<int32_t>(s->win_sample_count / 2);
    s->head.buf_d = s->head.buf_i;
    s->head.has_valid_buf = 1;
}

void refresh_and_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    layer->update_buf_coords_for_head(layer, node);
    layer->fill(layer, node);
}

// A loop whose layers can follow each other: one pass at least a sample long. (Shorter passes
// would stack without end.)
bool loop_usable(const odj_deck_loop_state_t *loop) {
    // Callers depend on this check before loop_len, which reads the state without a null test. A
    // loop from 1000 to 1000.5 is refused, as is one with an infinite or NaN bound.
    if (!loop) return false;
    const double start = loop->start_origin_d, end = loop->end_origin_d;
    return std::isfinite(start) && std::isfinite(end) && end - start >= 1.0;
}

double loop_len(const odj_deck_loop_state_t *loop) { return loop->end_origin_d - loop->start_origin_d; }

// Earlier passes of the loop in front of the first layer while the window reaches before it.
void extend_back(odj_pipeline_node_t *node, int *layer_count) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // This is a copy, so it has to be taken again after each prepend. The first test uses the core
    // start, the later ones the lead-in start of the newest pass.
    odj_decode_addr_t earliest = s->first_layer->core_start;
    int round = 0;
    while (*layer_count < ODJ_DECODE_LAYER_ITER_LIMIT &&
           s->win_contains_addr(node, &earliest, ODJ_ADDR_COORD_TRANSPORT)) {
        if (++round > ODJ_DECODE_DISCON_ROUND_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (Add Back Discon Layers)");
            break;
        }
        odj_decode_layer_t *first = s->first_layer;
        odj_deck_loop_state_t *loop = odj_decode_layer_loop_state(first);
        if (first->back_discon_type != ODJ_DECODE_DISCON_LOOP || !loop_usable(loop)) break;
        // The new pass begins one loop length earlier, so its end meets the old first layer's
        // start. With that start at play time 48000 and a loop from 1000 to 25000, passes are laid
        // at 24000, then at 0, until the window no longer reaches them.
        odj_decode_layer_t *layer =
            odj_new_decode_loop_pass(node, first->core_start.transport_d - loop_len(loop), loop);
        if (!layer) break;
        s->prepend_layer(node, layer);
        ++*layer_count;
        refresh_and_fill(layer, node);
        earliest = s->first_layer->lead_in_start;
    }
}

// Further passes of the loop after the last layer while the window reaches past it.
void extend_fwd(odj_pipeline_node_t *node, int *layer_count) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_addr_t latest = s->last_layer->core_end;
    int round = 0;
    while (*layer_count < ODJ_DECODE_LAYER_ITER_LIMIT &&
           s->win_contains_addr(node, &latest, ODJ_ADDR_COORD_TRANSPORT)) {
        if (++round > ODJ_DECODE_DISCON_ROUND_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (Add Fwd Discon Layers)");
            break;
        }
        odj_decode_layer_t *last = s->last_layer;
        odj_deck_loop_state_t *loop = odj_decode_layer_loop_state(last);
        if (last->fwd_discon_type != ODJ_DECODE_DISCON_LOOP || !loop_usable(loop)) break;
        // Starting at the previous core's end joins the passes without a gap in play time. The
        // loop's current bounds are read here, so a loop that has been moved or resized takes
        // effect from the next pass made.
        odj_decode_layer_t *layer = odj_new_decode_loop_pass(node, last->core_end.transport_d, loop);
        if (!layer) break;
        s->append_layer(node, layer);
        ++*layer_count;
        refresh_and_fill(layer, node);
        latest = s->last_layer->lead_out_end;
    }
}

// Everything the window move does after moving the head.
void refill(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_node_ext_t *ext = odj_decode_node_ext(node);
    // The steps below work from an existing list, so an empty one is given a plain layer starting
    // at the head.
    if (!s->first_layer) {
        odj_rt_puts("===> Found Missing first_layer!");
        s->append_layer(node, odj_new_decode_continuous_layer(node, &s->head));
    }

    // The count carries on into both extension steps, so groomed and added layers share one limit.
    int layer_count = 0;
    for (odj_decode_layer_t *l = s->first_layer; l; l = l->next) {
        if (++layer_count > ODJ_DECODE_LAYER_ITER_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (Groom Existing Layers)");
            break;
        }
        refresh_and_fill(l, node);
    }
    s->groomed_head_i = s->head.transport_i;

    // The extension steps read the first and last layer without checking them, hence the test
    // here. After a skip the flag is set as well, but those steps stop at once at an edge that is
    // not a loop.
    if (ext && ext->discon_is_active && s->first_layer) {
        extend_back(node, &layer_count);
        extend_fwd(node, &layer_count);
    }

    // The layers the window has left behind (their packets went with it) are done.
    const double win_start = static_cast<double>(s->head.transport_i - static_cast<int64_t>(s->win_back_sample_count));
    int n = 0;
    for (odj_decode_layer_t *l = s->first_layer; l;) {
        if (++n > ODJ_DECODE_LAYER_ITER_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (Delete Empty Layers)");
            break;
        }
        // The successor is read before the removal, because the layer must not be touched
        // afterwards. With the window starting at 6000, an empty layer whose lead-out ends at 5999
        // goes and one ending at 6000 stays.
        odj_decode_layer_t *next = l->next;
        if (l->is_empty(l) && l->lead_out_end.transport_d < win_start) s->remove_layer(node, l);
        l = next;
    }
    // The play time is unchanged; the head is set again because layers may have come and gone
    // since it was moved. Centring comes last so that the buffer place holds whatever that call
    // did.
    s->set_addr_transport_d_coord(node, &s->head, s->head.transport_d);
    set_head_buf_to_center(s);
}

void refresh_layers(odj_pipeline_node_t *node) {
    if (!odj_decode_node_state(node)) return;
    set_marker(ODJ_ERROR_MARKER_DECODE_WINDOW);
    refill(node);
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

// ---- Dressing -----------------------------------------------------------------------------------------

bool dress_node(odj_pipeline_node_t *node) {
    // Both checks come before anything is written, so a failed dressing leaves the node as it was.
    // On success the node state owns the new object until release_node deletes it.
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    auto *ext = new (std::nothrow) odj_decode_node_ext_t{};
    if (!s || !ext) {
        delete ext;
        return false;
    }
    odj_decode_discon_init_ops(&ext->discon_ops);
    s->generation_state = ext;
    node->move_window = odj_decode_move_window;
    s->refresh_layers = refresh_layers;
    return true;
}

void release_node(odj_decode_node_state_t *s) {
    delete static_cast<odj_decode_node_ext_t *>(s->generation_state);
    s->generation_state = nullptr;
}

constexpr odj_decode_node_generation_t kGeneration{dress_node, odj_decode_layer_dress, release_node};

}  // namespace
}  // namespace decode_node

void odj_decode_gen2_register() { odj_decode_node_set_generation(&decode_node::kGeneration); }

void odj_decode_gen2_unregister() {
    // Another generation registered in the meantime is left in place.
    if (odj_decode_node_generation() == &decode_node::kGeneration) odj_decode_node_set_generation(nullptr);
}

odj_decode_node_ext_t *odj_decode_node_ext(odj_pipeline_node_t *node) {
    // Only a decode node dressed here moves its window this way; any other node's state is not a
    // decode node's.
    if (!node || node->move_window != odj_decode_move_window) return nullptr;
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || s->generation != &decode_node::kGeneration) return nullptr;
    return static_cast<odj_decode_node_ext_t *>(s->generation_state);
}

// The returned table lives inside the node's extension, so it must not be used after the node is
// released.
odj_decode_discon_ops_t *odj_decode_discon_ops(odj_pipeline_node_t *node) {
    odj_decode_node_ext_t *ext = odj_decode_node_ext(node);
    return ext ? &ext->discon_ops : nullptr;
}

// Moves the head by `offset` samples of play time, backwards if negative, and refills around it.
// An offset of 0 is useful too: the loop and skip operations pass it to have their changed layers
// filled at once. The previous play time is saved before the move, so after such a call it equals
// the current one.
odj_error_type_t odj_decode_move_window(odj_pipeline_node_t *node, double offset) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return ODJ_ERROR_NOT_INITIALIZED;
    decode_node::set_marker(ODJ_ERROR_MARKER_DECODE_WINDOW);
    s->prev_head_transport_d = s->head.transport_d;
    s->offset_addr_by_transport_d_coord(node, &s->head, false, offset);
    decode_node::set_head_buf_to_center(s);
    decode_node::refill(node);
    decode_node::set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
    return ODJ_ERROR_OKAY;
}

}  // namespace odj_gen2
