/*
 * Turns requests for loops and skips, and their removal, into changes to the decode layer under
 * the play head. The node calls in through the two hooks that odj_decode_init_node_discon_api
 * installs. A handler first finds the layer to keep, then removes the others, then has the kept
 * layer move its own ranges. Except for a loop edit, it finishes by setting the refresh mode in
 * the shared node state.
 */
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_discon.h"

#include <cstdio>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

odj_decode_layer_t *layer_under_head(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // The lookup goes by play time, because inside a loop the same song position comes round once
    // per pass. It can find nothing, so callers test the result.
    return s->get_layer_containing_addr(node, &s->head, ODJ_ADDR_COORD_TRANSPORT);
}

void request_discon(odj_pipeline_node_t *node, odj_decode_discon_request_t *request) {
    // A null node or request is dropped here, since the handlers below dereference both without a
    // test.
    if (!node || !request) return;
    switch (request->type) {
    case ODJ_DECODE_DISCON_REQUEST_NEW_LOOP: odj_decode_discon_install_loop(node, request); break;
    case ODJ_DECODE_DISCON_REQUEST_EDIT_LOOP: odj_decode_discon_edit_loop(node, request); break;
    case ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_PLAY: odj_decode_discon_install_skip(node, request); break;
    case ODJ_DECODE_DISCON_REQUEST_SKIP_PLAY_TO_RESET: odj_decode_discon_install_skip_to_reset(node, request); break;
    case ODJ_DECODE_DISCON_REQUEST_SKIP_RESET_TO_PLAY: odj_decode_discon_reset_and_play(node, request); break;
    case ODJ_DECODE_DISCON_REQUEST_RESET: odj_decode_discon_reset(node, request); break;
    }
}

// Leaving a loop: the layer under the head spans the whole song again.
void remove_under_head(odj_pipeline_node_t *node, const char *missing_text) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_layer_t *layer = layer_under_head(node);
    if (!layer) {
        odj_rt_puts(missing_text);
        return;
    }
    // The layer must be found before this call, as it is the one spared; untruncate then clears
    // its loop or skip types and both fades.
    s->remove_all_layers_except(node, layer);
    layer->untruncate(layer, node);
    s->refresh_mode = ODJ_DECODE_REFRESH_CONTIGUOUS;
}

void remove_discon(odj_pipeline_node_t *node) { remove_under_head(node, "remove_discon missing layer!"); }

}  // namespace

void odj_decode_init_node_discon_api(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return;
    s->request_discon = request_discon;
    s->remove_discon = remove_discon;
}

namespace {

// Cuts the layer under the head to the loop; a new loop also switches the refresh to loop mode.
void truncate_under_head_to_loop(odj_pipeline_node_t *node, const odj_decode_discon_request_t *request, bool new_loop) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_layer_t *layer = layer_under_head(node);
    if (!layer) {
        odj_rt_puts(new_loop ? "install_loop missing layer!" : "edit_loop missing layer!");
        return;
    }
    s->remove_all_layers_except(node, layer);
    // Both pointers take the same arguments. They are read from the layer because new_layer lets
    // the generation's dress_layer run after setting them, so they may differ from one layer to
    // another.
    auto truncate = new_loop ? layer->truncate_to_loop : layer->retruncate_loop;
    truncate(layer, node, request->loop_start_origin_d, request->loop_end_origin_d);
    if (new_loop) s->refresh_mode = ODJ_DECODE_REFRESH_DISCON_LOOP;
}

}  // namespace

void odj_decode_discon_install_loop(odj_pipeline_node_t *node, odj_decode_discon_request_t *request) {
    truncate_under_head_to_loop(node, request, true);
}

void odj_decode_discon_edit_loop(odj_pipeline_node_t *node, odj_decode_discon_request_t *request) {
    truncate_under_head_to_loop(node, request, false);
}

void odj_decode_discon_remove_loop(odj_pipeline_node_t *node) { remove_under_head(node, "remove_loop missing layer!"); }

void odj_decode_discon_install_skip(odj_pipeline_node_t *node, odj_decode_discon_request_t *request) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_layer_t *layer = nullptr;
    if (s->head.origin_d > 0.1) {
        layer = layer_under_head(node);
    } else {
        layer = s->head.origin_d > s->song_pcm_duration ? s->last_layer : s->first_layer;
    }
    // When the head lies in no layer the last one stands in; a node without layers keeps its
    // refresh mode.
    if (!layer) layer = s->last_layer;
    if (!layer) return;
    s->remove_all_layers_except(node, layer);
    // The layer keeps its start and now ends at the departure point.
    layer->truncate_to_skip(layer, node, request->skip_depart_origin_d, request->skip_dest_origin_d);
    s->refresh_mode = request->enable_loop == 1 ? ODJ_DECODE_REFRESH_DISCON_LOOP : ODJ_DECODE_REFRESH_DISCON_SKIP;
}

void odj_decode_discon_install_skip_to_reset(odj_pipeline_node_t *, odj_decode_discon_request_t *) {}
void odj_decode_discon_reset_and_play(odj_pipeline_node_t *, odj_decode_discon_request_t *) {}
void odj_decode_discon_reset(odj_pipeline_node_t *, odj_decode_discon_request_t *) {}
