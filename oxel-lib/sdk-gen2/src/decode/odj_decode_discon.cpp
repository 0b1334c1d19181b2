#include "oxeldj/gen2/decode/odj_decode_discon.h"

#include <cmath>

#include "decode/odj_decode_discon_init.h"
#include "oxeldj/gen2/decode/odj_decode_layer.h"
#include "oxeldj/gen2/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_rt_print.h"

namespace odj_gen2 {
namespace decode_discon {
namespace {

odj_decode_layer_t *layer_under_head(odj_decode_node_state_t *s, odj_pipeline_node_t *node) {
    return s->get_layer_containing_addr(node, &s->head, ODJ_ADDR_COORD_TRANSPORT);
}

// Samples per beat-grid unit when the song has a BPM and a usable grid, else 0: quantizing then
// has nothing to go by.
double grid_unit_samples(odj_decode_node_state_t *s, odj_pipeline_node_t *node) {
    const odj_library_song_t *song = s->song;
    if (!song || !song->performance || song->performance->bpm == 0.0f) return 0.0;
    const double unit = s->get_d_offset_for_beatgrid_dist(node, 1.0);
    return std::isfinite(unit) && unit > 0.0 ? unit : 0.0;
}

void move_window_by_0(odj_pipeline_node_t *node) { (void)odj_decode_move_window(node, 0.0); }

// Moves a range of the layer by `offset` song samples (and as much play time).
void shift_range(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_decode_addr_t *addr, double offset) {
    const double origin = addr->origin_d + offset;
    odj_decode_init_addr(addr);
    odj_decode_node_state(node)->addr_for_origin_d_coord_in_layer(node, layer, addr, origin);
}

void print_layer_under_head(const char *when, const odj_decode_layer_t *layer, const odj_decode_node_state_t *s) {
    odj_rt_printf("%s layer_under_head: [%1.1f - %1.1f - %1.1f]\n", when, layer->core_start.origin_d, s->head.origin_d,
                  layer->core_end.origin_d);
}

// ---- Loops ------------------------------------------------------------------------------------------

// The loop starts at the head, or, with quantize on and a song BPM, at the quantize grid point at
// or before it; it ends pcm_len later.
void _enable_loop_discon(odj_pipeline_node_t *node, odj_deck_control_state_t *controls) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !controls) return;
    odj_deck_loop_state_t &loop = controls->loop_state;
    // A loop that cannot be laid is not enabled: the deck then cuts no layer to bounds of old.
    if (!layer_under_head(s, node)) {
        odj_rt_puts("ENABLED LOOP W/O LAYER");
        loop.is_enabled = false;
        return;
    }
    double start = s->head.origin_d;
    if (controls->discon_quantize && grid_unit_samples(s, node) > 0.0) {
        const double q = controls->discon_quantize_val;
        const double b = s->head.origin_bg;
        start = s->head.origin_d + s->get_d_offset_for_beatgrid_dist(node, q * std::floor(b / q) - b);
    }
    const double end = start + loop.pcm_len;
    // A quantize step of 0 gives no grid point.
    if (!std::isfinite(start) || !std::isfinite(end)) {
        loop.is_enabled = false;
        return;
    }
    loop.start_origin_d = start;
    loop.end_origin_d = end;
    s->layer_fade_len = loop.fade_len;
}

void _release_loop_discon(odj_pipeline_node_t *node, odj_deck_control_state_t *) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_node_ext_t *ext = odj_decode_node_ext(node);
    if (!s || !ext) return;
    ext->discon_is_active = false;
    if (odj_decode_layer_t *layer = layer_under_head(s, node)) {
        odj_decode_layer_untruncate_end(node, layer);
        // The passes that would have followed it are not played any more.
        for (int n = 0; layer->next && n < ODJ_DECODE_LAYER_ITER_LIMIT; n++) s->remove_layer(node, layer->next);
    }
    move_window_by_0(node);
}

void _move_loop_discon(odj_pipeline_node_t *, odj_deck_control_state_t *controls) {
    if (!controls) return;
    odj_deck_loop_state_t &loop = controls->loop_state;
    const double old_start = loop.start_origin_d, old_end = loop.end_origin_d;
    const double start = old_start + loop.move_req_len;
    const double end = start + loop.pcm_len;
    if (!std::isfinite(start) || !std::isfinite(end)) return;
    odj_rt_printf("_move_loop_discon: %1.1f>%1.1f -> %1.1f>%1.1f\n", old_start, old_end, start, end);
    loop.start_origin_d = start;
    loop.end_origin_d = end;
    loop.move_req_len = 0.0;
}

bool _move_loop_discon_will_move_head(odj_pipeline_node_t *node, odj_deck_control_state_t *controls) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !controls) return false;
    const double head = s->head.origin_d;
    return head < controls->loop_state.start_origin_d || head > controls->loop_state.end_origin_d;
}

void _resize_loop_discon(odj_pipeline_node_t *, odj_deck_control_state_t *controls) {
    if (!controls) return;
    odj_deck_loop_state_t &loop = controls->loop_state;
    const double end = loop.end_origin_d + loop.length_change_req_len;
    if (!std::isfinite(end)) return;
    loop.end_origin_d = end;
    loop.length_change_req_len = 0.0;
    loop.pcm_len = end - loop.start_origin_d;
}

// Makes the layer under the head the loop's one pass, whatever the head's place against the loop:
// a head past the loop's end plays on to a quarter beat past itself (quantize on), then the loop
// starts over; a head before the loop's start plays from where it is.
void _refresh_loop_discon_layers(odj_pipeline_node_t *node, odj_deck_control_state_t *controls) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_node_ext_t *ext = odj_decode_node_ext(node);
    if (!s || !ext || !controls) return;
    if (!s->head.has_valid_origin) {
        odj_rt_puts("REFRESH LOOP CALLED W/O VALID ORIGIN bugging out");
        return;
    }
    odj_deck_loop_state_t &loop = controls->loop_state;
    odj_decode_layer_t *layer = layer_under_head(s, node);
    if (!layer || !std::isfinite(loop.start_origin_d) || !std::isfinite(loop.end_origin_d)) return;
    print_layer_under_head("pre", layer, s);
    _truncate(node, layer, controls, ODJ_DECODE_DISCON_LOOP, &loop, loop.start_origin_d);

    const double head = s->head.origin_d;
    const bool outside = head < loop.start_origin_d || head > loop.end_origin_d;
    if (outside && controls->discon_quantize && grid_unit_samples(s, node) > 0.0) {
        odj_rt_puts("re-quantizing loop start");
        const double q = s->get_quantized_head_origin_bg(node, 0.25);
        const double offset = s->get_d_offset_for_beatgrid_dist(node, q + 0.25 - layer->core_end.origin_bg);
        if (std::isfinite(offset)) {
            shift_range(node, layer, &layer->core_end, offset);
            shift_range(node, layer, &layer->lead_out_start, offset);
            shift_range(node, layer, &layer->lead_out_end, offset);
        }
    }
    if (layer->core_start.transport_d > s->head.transport_d) {
        const double m = 2 * s->estimated_packet_sample_count + (layer->core_start.transport_d - s->head.transport_d);
        odj_rt_printf("moving layer start by:%1.0f from:%1.0f to:%1.0f\n", m, layer->core_start.origin_d,
                      layer->core_start.origin_d - m);
        shift_range(node, layer, &layer->core_start, -m);
        shift_range(node, layer, &layer->lead_in_start, -m);
        shift_range(node, layer, &layer->lead_in_end, -m);
    }
    print_layer_under_head("post", layer, s);
    s->remove_all_layers_except(node, layer);
    ext->discon_is_active = true;
    move_window_by_0(node);
    odj_rt_puts("_refresh_loop_discon_layers done");
}

// ---- Skips ------------------------------------------------------------------------------------------

// The layer under the head ends at the departure; a layer that starts at the destination follows
// it in play time.
void _add_skip_discon(odj_pipeline_node_t *node, odj_deck_control_state_t *controls) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_node_ext_t *ext = odj_decode_node_ext(node);
    if (!s || !ext || !controls) return;
    odj_decode_layer_t *layer = layer_under_head(s, node);
    if (!layer) return;
    odj_deck_skip_state_t &skip = controls->skip_state;
    const double head = s->head.origin_d;
    double depart = NAN;
    switch (skip.skip_req_type.load()) {
    case ODJ_DECK_SKIP_TYPE_QUANT:
        // The next grid point after the head; without a BPM there is none.
        if (grid_unit_samples(s, node) > 0.0) {
            const double q = controls->discon_quantize_val;
            const double b = s->head.origin_bg;
            depart = head + s->get_d_offset_for_beatgrid_dist(node, q * (std::floor(b / q) + 1) - b);
        }
        break;
    case ODJ_DECK_SKIP_TYPE_UNQUANT: depart = head + s->win_fwd_sample_count + 10; break;
    case ODJ_DECK_SKIP_TYPE_SCRUB: depart = head + s->win_fwd_sample_count; break;
    }
    const double dest = depart + skip.skip_req_len;
    if (!std::isfinite(depart) || !std::isfinite(dest)) return;
    if (depart < 0.0 || depart > s->song_pcm_duration) return;

    _truncate(node, layer, controls, ODJ_DECODE_DISCON_SKIP, nullptr, depart);
    ext->discon_is_active = true;
    odj_decode_addr_t ref = s->last_layer->core_end;
    ref.origin_d = dest;
    ref.origin_i = static_cast<int64_t>(dest);
    ref.origin_bg = s->get_beatgrid_coord_for_d_coord(node, dest);
    if (odj_decode_layer_t *landing = odj_new_decode_skip_layer(node, &ref)) {
        s->append_layer(node, landing);
        landing->update_buf_coords_for_head(landing, node);
        landing->fill(landing, node);
    }
    move_window_by_0(node);
    skip.current_offset += skip.skip_req_len;
}

// The layer under the head ends at the window's forward edge. The layer that would follow it has
// no maker in this generation (no request reaches this operation).
void _add_hyperscrub_discon(odj_pipeline_node_t *node, odj_deck_control_state_t *controls) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return;
    odj_decode_layer_t *layer = layer_under_head(s, node);
    if (!layer) return;
    _truncate(node, layer, controls, ODJ_DECODE_DISCON_SKIP, nullptr, s->head.origin_d + s->win_fwd_sample_count);
}

}  // namespace
}  // namespace decode_discon

void odj_decode_discon_init_ops(odj_decode_discon_ops_t *ops) {
    ops->enable_loop_discon = decode_discon::_enable_loop_discon;
    ops->release_loop_discon = decode_discon::_release_loop_discon;
    ops->move_loop_discon = decode_discon::_move_loop_discon;
    ops->move_loop_discon_will_move_head = decode_discon::_move_loop_discon_will_move_head;
    ops->resize_loop_discon = decode_discon::_resize_loop_discon;
    ops->refresh_loop_discon_layers = decode_discon::_refresh_loop_discon_layers;
    ops->add_skip_discon = decode_discon::_add_skip_discon;
    ops->add_hyperscrub_discon = decode_discon::_add_hyperscrub_discon;
}

}  // namespace odj_gen2
