#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_packet.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/system/odj_rt_print.h"
#include "signal/pipeline/node/audio/decode/odj_decode_input.h"
#include "signal/pipeline/node/audio/decode/odj_decode_pool.h"

namespace {

// Per-codec decode constants: the packet size that sizes seeks and fills, the divisor from the
// stream's timestamps to 44100 Hz samples, and whether a seek needs decoder priming.
struct CodecProfile {
    AVCodecID id;
    double packet_samples;
    int32_t timebase_factor;
    bool requires_garbage;
};

constexpr std::array<CodecProfile, 17> kCodecProfiles{{
    {AV_CODEC_ID_PCM_S16LE, 1024, 1, false},
    {AV_CODEC_ID_PCM_S16BE, 1024, 1, false},
    {AV_CODEC_ID_PCM_U16LE, 1024, 1, false},
    {AV_CODEC_ID_PCM_U16BE, 1024, 1, false},
    {AV_CODEC_ID_PCM_S24LE, 1024, 1, false},
    {AV_CODEC_ID_PCM_S24BE, 1024, 1, false},
    {AV_CODEC_ID_PCM_U24LE, 1024, 1, false},
    {AV_CODEC_ID_PCM_U24BE, 1024, 1, false},
    {AV_CODEC_ID_PCM_S32LE, 1024, 1, false},
    {AV_CODEC_ID_PCM_S32BE, 1024, 1, false},
    {AV_CODEC_ID_PCM_U32LE, 1024, 1, false},
    {AV_CODEC_ID_PCM_U32BE, 1024, 1, false},
    {AV_CODEC_ID_PCM_F32BE, 1024, 1, false},
    {AV_CODEC_ID_PCM_F32LE, 1024, 1, false},
    {AV_CODEC_ID_MP3, 1152, 320, true},
    // One sample short of the AAC frame on purpose: fills size their batches from it.
    {AV_CODEC_ID_AAC, 511, 1, true},
    // A FLAC frame decodes on its own: a seek needs no priming.
    {AV_CODEC_ID_FLAC, 1152, 1, false},
}};

constexpr bool profiles_valid() {
    for (const CodecProfile &p : kCodecProfiles) {
        if (p.packet_samples < 1 || p.timebase_factor < 1) return false;
    }
    return true;
}
static_assert(profiles_valid(), "every known codec needs a packet size and a timebase factor");

const CodecProfile *profile_for(int codec_id) {
    for (const CodecProfile &p : kCodecProfiles) {
        if (p.id == codec_id) return &p;
    }
    return nullptr;
}

void set_marker(odj_error_marker_t m) { odj_error_state()->marker.store(m, std::memory_order_relaxed); }

// ---- Buffers ----------------------------------------------------------------------------------

size_t buffer_floats(const odj_decode_node_state_t *s) { return 4 * static_cast<size_t>(s->win_sample_count); }

// A large calloc maps its pages on first write: written now, so that the window sliding into
// storage it has not used yet takes no page faults on the pipeline thread.
void touch_pages(float *storage, size_t floats) {
    if (!storage) return;
    constexpr size_t kPageFloats = 4096 / sizeof(float);
    volatile float *v = storage;
    for (size_t i = 0; i < floats; i += kPageFloats) v[i] = 0.0f;
}

void clear_out_buffer(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    std::memset(s->out_buffer, 0, buffer_floats(s) * sizeof(float));
    s->render_all = 1;
}

void install_ui_buffer(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return;
    if (!s->ui_buffer) {
        s->ui_buffer = static_cast<float *>(std::calloc(buffer_floats(s), sizeof(float)));
        if (!s->ui_buffer) return;
    }
    // Publishes the buffer together with the request.
    s->ui_buffer_req.store(1, std::memory_order_release);
}

float *get_data(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    return s ? s->out_buffer : nullptr;
}

// ---- Layer list -------------------------------------------------------------------------------

// Links a layer at the front or the back of the list. Exactly one missing end means the list is
// broken: it is reported and left alone.
void link_layer(odj_pipeline_node_t *node, odj_decode_layer_t *layer, bool at_front) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!layer) return;
    if (!s->first_layer && !s->last_layer) {
        layer->next = layer->prev = nullptr;
        s->first_layer = s->last_layer = layer;
        return;
    }
    if (!s->first_layer) {
        odj_rt_puts("empty first layer!!!");
        return;
    }
    if (!s->last_layer) {
        odj_rt_puts("empty last layer!!!");
        return;
    }
    if (at_front) {
        layer->prev = nullptr;
        layer->next = s->first_layer;
        s->first_layer->prev = layer;
        s->first_layer = layer;
    } else {
        layer->next = nullptr;
        layer->prev = s->last_layer;
        s->last_layer->next = layer;
        s->last_layer = layer;
    }
}

void prepend_layer(odj_pipeline_node_t *node, odj_decode_layer_t *layer) { link_layer(node, layer, true); }

void append_layer(odj_pipeline_node_t *node, odj_decode_layer_t *layer) { link_layer(node, layer, false); }

// A layer that goes leaves the frames its rendered packets covered to render anew.
void mark_layer_changed(odj_pipeline_node_t *node, odj_decode_layer_t *layer) {
    double from_t = 0.0, to_t = 0.0;
    bool any = false;
    for (odj_decode_packet_t *p = layer->first_packet; p; p = p->next) {
        if (!p->in_out_buf) continue;
        int64_t from, to;
        odj_decode_packet_out_buf_span(p, node, &from, &to);
        // Buffer indices are relative to the window the packet was placed for; its play time is not.
        const double t0 = static_cast<double>(p->start_addr.transport_i + (from - p->start_addr.buf_i));
        const double t1 = t0 + static_cast<double>(to - from);
        from_t = any ? std::min(from_t, t0) : t0;
        to_t = any ? std::max(to_t, t1) : t1;
        any = true;
    }
    if (any) odj_decode_node_mark_changed(node, from_t, to_t);
}

bool can_remove_layer(odj_decode_layer_t *layer) { return layer && layer->is_empty(layer); }

void remove_layer(odj_pipeline_node_t *node, odj_decode_layer_t *layer) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!layer) return;
    mark_layer_changed(node, layer);
    if (layer->prev) layer->prev->next = layer->next;
    if (layer->next) layer->next->prev = layer->prev;
    if (s->first_layer == layer) s->first_layer = layer->next;
    if (s->last_layer == layer) s->last_layer = layer->prev;
    if (!s->first_layer && s->last_layer) s->first_layer = s->last_layer;
    if (!s->last_layer && s->first_layer) s->last_layer = s->first_layer;
    layer->next = layer->prev = nullptr;
    layer->deinit(layer);
}

// Every other layer goes, empty or not: a non-empty neighbour left linked would be unreachable
// once the kept layer is the whole list.
void remove_all_layers_except(odj_pipeline_node_t *node, odj_decode_layer_t *layer) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!layer) return;
    int n = 0;
    for (odj_decode_layer_t *l = layer->prev; l;) {
        if (++n > ODJ_DECODE_LAYER_ITER_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (remove_all_layers_except)");
            break;
        }
        odj_decode_layer_t *prev = l->prev;
        mark_layer_changed(node, l);
        l->deinit(l);
        l = prev;
    }
    n = 0;
    for (odj_decode_layer_t *l = layer->next; l;) {
        if (++n > ODJ_DECODE_LAYER_ITER_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (remove_all_layers_except)");
            break;
        }
        odj_decode_layer_t *next = l->next;
        mark_layer_changed(node, l);
        l->deinit(l);
        l = next;
    }
    layer->prev = layer->next = nullptr;
    s->first_layer = s->last_layer = layer;
}

void free_all_layers(odj_decode_node_state_t *s, const char *limit_text) {
    int n = 0;
    for (odj_decode_layer_t *l = s->first_layer; l;) {
        if (++n > ODJ_DECODE_LAYER_ITER_LIMIT) {
            odj_rt_puts(limit_text);
            break;
        }
        odj_decode_layer_t *next = l->next;
        l->deinit(l);
        l = next;
    }
    s->first_layer = s->last_layer = nullptr;
}

// ---- Window -----------------------------------------------------------------------------------

void set_head_buf_to_center(odj_decode_node_state_t *s) {
    s->head.buf_i = static_cast<int32_t>(s->win_sample_count / 2);
    s->head.buf_d = s->head.buf_i;
    s->head.has_valid_buf = 1;
}

odj_error_type_t move_window(odj_pipeline_node_t *node, double offset) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return ODJ_ERROR_NOT_INITIALIZED;
    set_marker(ODJ_ERROR_MARKER_DECODE_WINDOW);
    s->prev_head_transport_d = s->head.transport_d;
    s->offset_addr_by_transport_d_coord(node, &s->head, false, offset);
    set_head_buf_to_center(s);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t reset_window(odj_pipeline_node_t *node, double origin) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return ODJ_ERROR_NOT_INITIALIZED;
    odj_decode_init_addr(&s->head);
    s->prev_head_transport_d = 0.0;
    s->head.origin_d = origin;
    s->head.origin_i = static_cast<int64_t>(origin);
    s->head.origin_bg = s->get_beatgrid_coord_for_d_coord(node, origin);
    set_head_buf_to_center(s);
    free_all_layers(s, "HIT ITER LIMIT (reset_window)");
    s->render_all = 1;
    return ODJ_ERROR_OKAY;
}

void time_layer_accum(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    odj_perf_tag_t *tag = odj_perf_enabled()
                              ? odj_perf_cycle_begin(ODJ_SYSTEM_THREAD_DECK_AUDIO_CYCLE, ODJ_PERF_TAG_DECK_UPDATE)
                              : nullptr;
    layer->accum(layer, node);
    odj_perf_cycle_end(tag);
}

// Calls fn(packet, should_be_in_window) for every packet of every layer.
template <class Fn>
void for_each_packet(odj_decode_node_state_t *s, odj_pipeline_node_t *node, Fn fn) {
    int n = 0;
    for (odj_decode_layer_t *l = s->first_layer; l && n < ODJ_DECODE_LAYER_ITER_LIMIT; l = l->next, n++) {
        for (odj_decode_packet_t *p = l->first_packet; p; p = p->next) {
            fn(p, !p->has_decode_error && p->intersects_out_buf(p, node) && !odj_decode_layer_packet_is_silent(l, p));
        }
    }
}

// The spans of the window one update renders: a few disjoint stretches (typically the frames the
// slide exposed at the end, and the packet that left at the start).
struct RenderSpans {
    static constexpr int kMax = 8;
    int64_t from[kMax], to[kMax];
    int count = 0;

    // The spans stay disjoint, or frames in two of them would be rendered twice: a span takes in
    // every one it overlaps or touches, and what it took in may reach further ones still.
    void add(int64_t f, int64_t t) {
        if (f >= t) return;
        for (;;) {
            int i = 0;
            while (i < count && !(f <= to[i] && from[i] <= t)) i++;
            if (i == count) {
                if (count < kMax) break;
                i = count - 1;  // too many pieces: one span over the last and the new one
            }
            f = std::min(f, from[i]);
            t = std::max(t, to[i]);
            from[i] = from[count - 1];
            to[i] = to[count - 1];
            count--;
        }
        from[count] = f;
        to[count] = t;
        count++;
    }
};

// Slides the window by `delta` frames (0 < |delta| < W): frame k of the new window is frame
// k + delta of the old one. The window moves its start along the storage instead of moving the
// frames; only when it runs out of room are the kept frames copied to the other end of it.
// True when the frames the slide exposed read zero already: a forward slide along the storage
// exposes floats from past the old end, which are kept zero.
bool slide_window(odj_decode_node_state_t *s, int64_t delta) {
    const int64_t cw = static_cast<int64_t>(s->channel_count) * s->win_sample_count;
    const int64_t shift = delta * s->channel_count;
    const int64_t slack = static_cast<int64_t>(s->out_slack_floats);
    float *base = s->out_storage;
    const int64_t off = s->out_buffer - base;
    int64_t next = off + shift;
    const bool moved_along = next >= 0 && next <= slack;
    if (!moved_along) {
        next = delta > 0 ? 0 : slack;
        const int64_t kept = cw - (shift > 0 ? shift : -shift);
        const int64_t from = off + (shift > 0 ? shift : 0);
        const int64_t to = next + (shift > 0 ? 0 : -shift);
        std::memmove(base + to, base + from, static_cast<size_t>(kept) * sizeof(float));
    }
    s->out_buffer = base + next;
    // What lay in the window and now lies past its end goes back to zero.
    const size_t end = static_cast<size_t>(next + cw);
    if (s->out_dirty_end > end) {
        std::memset(base + end, 0, (s->out_dirty_end - end) * sizeof(float));
    }
    s->out_dirty_end = end;
    return moved_along && delta > 0;
}

// Decides which frames of the window this update renders: all of them, or (when the layers only
// slid with the head) the frames the slide exposed plus those of packets that came or went. The
// kept frames are moved to their new place and the frames to render are cleared. Every packet
// notes whether its frames are in the window from this update on.
void prepare_render(odj_pipeline_node_t *node, RenderSpans *spans) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    const int64_t w = s->win_sample_count;
    const int c = s->channel_count;
    const int64_t delta = s->head.transport_i - s->rendered_head_i;
    // Only the first channel_count x W floats are ever rendered; the rest of the 4 x W stays
    // zero.
    const bool whole = s->render_all || s->head.transport_i != s->groomed_head_i || delta >= w || -delta >= w;
    // The frames a slide exposed, when they read zero already and need no clearing.
    int64_t zero_from = 0, zero_to = 0;
    if (whole) {
        std::memset(s->out_buffer, 0, static_cast<size_t>(c * w) * sizeof(float));
        spans->add(0, w);
    } else if (delta != 0) {
        const int64_t from = delta > 0 ? w - delta : 0, to = delta > 0 ? w : -delta;
        if (slide_window(s, delta)) {
            zero_from = from;
            zero_to = to;
        }
        spans->add(from, to);
    }
    if (!whole) {
        // One frame of margin each side: play times and buffer indices round separately.
        const int64_t win_start = s->head.transport_i - static_cast<int64_t>(s->win_back_sample_count);
        for (int i = 0; i < s->changed_count; i++) {
            const int64_t from = static_cast<int64_t>(std::floor(s->changed_from_t[i])) - win_start - 1;
            const int64_t to = static_cast<int64_t>(std::ceil(s->changed_to_t[i])) - win_start + 2;
            spans->add(std::max<int64_t>(from, 0), std::min<int64_t>(to, w));
        }
    }
    s->changed_count = 0;
    for_each_packet(s, node, [&](odj_decode_packet_t *p, bool should) {
        if (!whole && should != static_cast<bool>(p->in_out_buf)) {
            int64_t from, to;
            odj_decode_packet_out_buf_span(p, node, &from, &to);
            spans->add(std::max<int64_t>(from, 0), std::min<int64_t>(to, w));
        }
        p->in_out_buf = should;
    });
    if (whole) return;
    float *out = s->out_buffer;
    for (int i = 0; i < spans->count; i++) {
        if (spans->from[i] >= zero_from && spans->to[i] <= zero_to) continue;
        std::memset(out + spans->from[i] * c, 0,
                    static_cast<size_t>((spans->to[i] - spans->from[i]) * c) * sizeof(float));
    }
}

void update_wait(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return;
    set_marker(ODJ_ERROR_MARKER_DECODE_UPDATE);
    RenderSpans spans;
    prepare_render(node, &spans);
    for (int i = 0; i < spans.count; i++) {
        s->render_from = static_cast<int32_t>(spans.from[i]);
        s->render_to = static_cast<int32_t>(spans.to[i]);
        int n = 0;
        for (odj_decode_layer_t *l = s->first_layer; l && n < ODJ_DECODE_LAYER_ITER_LIMIT; l = l->next, n++) {
            time_layer_accum(l, node);
        }
    }
    s->rendered_head_i = s->head.transport_i;
    s->render_all = 0;
    // Outside an update a layer's accum renders the whole window.
    s->render_from = 0;
    s->render_to = static_cast<int32_t>(s->win_sample_count);
    if (s->ui_buffer_req.load(std::memory_order_acquire) == 1 && s->ui_buffer) {
        std::memcpy(s->ui_buffer, s->out_buffer, buffer_floats(s) * sizeof(float));
        s->ui_head = s->head;  // the song position at the copy's centre
        s->ui_buffer_req.store(0, std::memory_order_release);
    }
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

// ---- Refresh ----------------------------------------------------------------------------------

void refresh_and_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    layer->update_buf_coords_for_head(layer, node);
    layer->fill(layer, node);
}

// A reference address at play time `t` whose song position is forced to `origin`.
odj_decode_addr_t forced_addr(odj_pipeline_node_t *node, const odj_decode_addr_t &at, double origin) {
    odj_decode_addr_t a = at;
    a.origin_d = origin;
    a.origin_i = static_cast<int64_t>(origin);
    a.origin_bg = odj_decode_node_state(node)->get_beatgrid_coord_for_d_coord(node, origin);
    return a;
}

// Sets `addr` to the play time t of `layer`, its song position from the layer's own mapping.
void layer_addr_at(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_decode_addr_t *addr, double t) {
    odj_decode_init_addr(addr);
    odj_decode_node_state(node)->addr_for_origin_d_coord_in_layer(
        node, layer, addr, layer->origin_d_coord_for_transport_d_coord(layer, t));
}

// The two layers of a join fade over one span, so their gains sum to 1 across it; the layer new to
// the list takes the span of the one it joins (a skip's hard cut gives it none).
void fade_in_after(odj_pipeline_node_t *node, odj_decode_layer_t *layer, const odj_decode_layer_t *before) {
    layer_addr_at(node, layer, &layer->lead_in_start, before->lead_out_start.transport_d);
    layer_addr_at(node, layer, &layer->lead_in_end, before->lead_out_end.transport_d);
}

void fade_out_before(odj_pipeline_node_t *node, odj_decode_layer_t *layer, const odj_decode_layer_t *after) {
    layer_addr_at(node, layer, &layer->lead_out_start, after->lead_in_start.transport_d);
    layer_addr_at(node, layer, &layer->lead_out_end, after->lead_in_end.transport_d);
}

bool loop_usable(const odj_decode_node_state_t *s) {
    // A loop shorter than a sample would stack layers without end.
    return s->loop_state && s->loop_state->pcm_len >= 1.0;
}

bool refresh_empty(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_layer_t *layer = nullptr;
    switch (s->refresh_mode) {
    case ODJ_DECODE_REFRESH_CONTIGUOUS:
        layer = odj_new_decode_continuous_layer(node, &s->head);
        s->append_layer(node, layer);
        return true;
    case ODJ_DECODE_REFRESH_DISCON_LOOP: {
        odj_rt_puts("empty node @discon: loop");
        if (!loop_usable(s)) return true;
        odj_decode_addr_t ref = forced_addr(node, s->head, s->loop_state->start_origin_d);
        layer = odj_new_decode_loop_layer(node, &ref);
        s->prepend_layer(node, layer);
        if (layer) refresh_and_fill(layer, node);
        return true;
    }
    case ODJ_DECODE_REFRESH_DISCON_SKIP: {
        odj_rt_puts("empty node @discon: skip");
        const double dest = s->skip_state ? s->skip_state->dest_origin_d : s->head.origin_d;
        odj_decode_addr_t ref = forced_addr(node, s->head, dest);
        layer = odj_new_decode_continuous_layer(node, &ref);
        s->prepend_layer(node, layer);
        if (layer) refresh_and_fill(layer, node);
        return true;
    }
    case ODJ_DECODE_REFRESH_NOOP_HYPERSCRUB:
    case ODJ_DECODE_REFRESH_NOOP_ON_EMPTY: return false;
    case ODJ_DECODE_REFRESH_DEINIT_ON_EMPTY: return true;
    }
    return true;
}

void land(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_layer_t *layer = s->get_layer_containing_addr(node, &s->head, ODJ_ADDR_COORD_TRANSPORT);
    if (!layer || layer->back_discon_type != ODJ_DECODE_LAYER_DISCON_TYPE_SKIP) return;
    // The block that just moved the head over the cut still plays the layer before it.
    odj_decode_addr_t block_start = s->head;
    block_start.transport_d = s->prev_head_transport_d;
    block_start.transport_i = odj_decode_round(s->prev_head_transport_d);
    if (s->get_layer_containing_addr(node, &block_start, ODJ_ADDR_COORD_TRANSPORT) != layer) return;
    s->remove_all_layers_except(node, layer);
    if (s->refresh_mode == ODJ_DECODE_REFRESH_DISCON_SKIP) {
        if (s->skip_state) s->skip_state->locked = false;
        layer->untruncate(layer, node);
        refresh_and_fill(layer, node);
        s->refresh_mode = ODJ_DECODE_REFRESH_CONTIGUOUS;
    } else if (s->refresh_mode == ODJ_DECODE_REFRESH_DISCON_LOOP) {
        if (s->skip_state) s->skip_state->locked = false;
        if (s->loop_state) {
            // The pass ends at the loop's end from now on, but it still starts where the skip cut
            // into it: what plays from the head on stays as it was.
            const odj_decode_addr_t lead_in_start = layer->lead_in_start;
            const odj_decode_addr_t core_start = layer->core_start;
            const odj_decode_addr_t lead_in_end = layer->lead_in_end;
            layer->retruncate_loop(layer, node, s->loop_state->start_origin_d, s->loop_state->end_origin_d);
            layer->lead_in_start = lead_in_start;
            layer->core_start = core_start;
            layer->lead_in_end = lead_in_end;
        }
        refresh_and_fill(layer, node);
    }
}

void extend_back(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_addr_t earliest = s->first_layer->core_start;
    int round = 0;
    while (s->win_contains_addr(node, &earliest, ODJ_ADDR_COORD_TRANSPORT)) {
        if (++round > ODJ_DECODE_DISCON_ROUND_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (Add Back Discon Layers)");
            break;
        }
        odj_decode_layer_t *first = s->first_layer;
        if (first->back_discon_type != ODJ_DECODE_LAYER_DISCON_TYPE_LOOP || !loop_usable(s)) {
            break;  // nothing comes before this layer
        }
        odj_decode_addr_t at = first->core_start;
        s->offset_addr_by_transport_d_coord(node, &at, true, -s->loop_state->pcm_len);
        odj_decode_addr_t ref = forced_addr(node, at, s->loop_state->start_origin_d);
        odj_decode_layer_t *layer = odj_new_decode_loop_layer(node, &ref);
        if (!layer) break;
        fade_out_before(node, layer, first);
        s->prepend_layer(node, layer);
        refresh_and_fill(layer, node);
        earliest = s->first_layer->lead_in_start;
    }
}

void extend_fwd(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_addr_t latest = s->last_layer->core_end;
    int round = 0;
    while (s->win_contains_addr(node, &latest, ODJ_ADDR_COORD_TRANSPORT)) {
        if (++round > ODJ_DECODE_DISCON_ROUND_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (Add Fwd Discon Layers)");
            break;
        }
        odj_decode_layer_t *last = s->last_layer;
        odj_decode_layer_t *layer = nullptr;
        if (last->fwd_discon_type == ODJ_DECODE_LAYER_DISCON_TYPE_SKIP) {
            const double dest = s->skip_state ? s->skip_state->dest_origin_d : last->core_end.origin_d;
            odj_decode_addr_t ref = forced_addr(node, last->core_end, dest);
            if (s->refresh_mode == ODJ_DECODE_REFRESH_DISCON_SKIP) {
                // Once it lands, the window behind the head shows what precedes the destination:
                // its first batch reads that too, from the same seek.
                layer = odj_new_decode_skip_layer(node, &ref);
                if (layer) layer->back_reach_sample_count = s->win_back_sample_count;
            } else if (loop_usable(s)) {
                layer = odj_new_decode_loop_layer(node, &ref);
            }
            if (layer) layer->back_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_SKIP;
        } else if (last->fwd_discon_type == ODJ_DECODE_LAYER_DISCON_TYPE_LOOP && loop_usable(s)) {
            odj_decode_addr_t ref = forced_addr(node, last->core_end, s->loop_state->start_origin_d);
            layer = odj_new_decode_loop_layer(node, &ref);
        }
        if (!layer) break;  // nothing follows this layer
        fade_in_after(node, layer, last);
        s->append_layer(node, layer);
        refresh_and_fill(layer, node);
        latest = s->last_layer->lead_out_end;
    }
}

// The song position of the window's edge `offset` frames from the head, as the edge's address has
// it (get_win_start_addr, get_win_end_addr), without making the whole address: only its play time.
double win_edge_origin(odj_pipeline_node_t *node, int64_t offset) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    odj_decode_addr_t edge = s->head;
    edge.transport_i = s->head.transport_i + offset;
    edge.transport_d = static_cast<double>(edge.transport_i);
    return static_cast<double>(odj_decode_origin_i_at_play_time(node, &edge, s->head.origin_i + offset));
}

void refresh_layers(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s) return;
    set_marker(ODJ_ERROR_MARKER_DECODE_WINDOW);
    if (!s->first_layer && !refresh_empty(node)) {
        set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
        return;
    }

    land(node);

    int n = 0;
    for (odj_decode_layer_t *l = s->first_layer; l; l = l->next) {
        if (++n > ODJ_DECODE_LAYER_ITER_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (Groom Existing Layers)");
            break;
        }
        refresh_and_fill(l, node);
    }
    s->groomed_head_i = s->head.transport_i;

    const bool past_song =
        win_edge_origin(node, -static_cast<int64_t>(s->win_back_sample_count)) > s->song_pcm_duration ||
        win_edge_origin(node, static_cast<int64_t>(s->win_fwd_sample_count)) < 0.0;

    if (!past_song && s->first_layer &&
        (s->refresh_mode == ODJ_DECODE_REFRESH_DISCON_LOOP || s->refresh_mode == ODJ_DECODE_REFRESH_DISCON_SKIP)) {
        extend_back(node);
        extend_fwd(node);
    }

    if (!past_song) {
        n = 0;
        for (odj_decode_layer_t *l = s->first_layer; l;) {
            if (++n > ODJ_DECODE_LAYER_ITER_LIMIT) {
                odj_rt_puts("HIT ITER LIMIT (Delete Empty Layers)");
                break;
            }
            odj_decode_layer_t *next = l->next;
            if (s->can_remove_layer(l)) s->remove_layer(node, l);
            l = next;
        }
        s->set_addr_transport_d_coord(node, &s->head, s->head.transport_d);
        set_head_buf_to_center(s);
    }
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

// ---- Construction -----------------------------------------------------------------------------

void release_state(odj_decode_node_state_t *s) {
    if (s->generation && s->generation->release_node) s->generation->release_node(s);
    s->generation_state = nullptr;
    free_all_layers(s, "HIT ITER LIMIT (reset_window)");
    avcodec_free_context(&s->codec_ctx);
    avformat_close_input(&s->fmt_ctx);
    odj_decode_pool_free(s->pool);
    std::free(s->out_storage);
    std::free(s->ui_buffer);
}

void open_song(odj_decode_node_state_t *s) {
    odj_library_song_t *song = s->song;
    if (!song || !song->audio) return;
    odj_library_audio_t *audio = song->audio;
    s->audio_stream_index = odj_decode_open_audio_stream(song, &s->fmt_ctx);
    if (s->audio_stream_index < 0) return;
    AVStream *st = s->fmt_ctx->streams[s->audio_stream_index];

    const int codec_id = audio->av_codec_id != AV_CODEC_ID_NONE ? audio->av_codec_id : st->codecpar->codec_id;
    const CodecProfile *profile = profile_for(codec_id);
    const AVCodec *decoder = profile ? avcodec_find_decoder(profile->id) : nullptr;
    if (!profile || !decoder) {
        odj_decode_mark_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_BAD_FORMAT, 0);
        return;
    }
    s->codec_ctx = avcodec_alloc_context3(decoder);
    if (!s->codec_ctx) return;
    // The stream's parameters carry what the decoders need beyond the codec id (the AAC and FLAC
    // configuration, the PCM layout).
    avcodec_parameters_to_context(s->codec_ctx, st->codecpar);
    s->codec_ctx->thread_count = 0;
    // Frame threading would hold frames back behind packets; the fill decodes packet by packet.
    s->codec_ctx->thread_type = FF_THREAD_SLICE;
    s->codec_ctx->time_base = AVRational{1, 44100};
    s->codec_ctx->request_sample_fmt = AV_SAMPLE_FMT_FLT;
    if (s->codec_ctx->ch_layout.nb_channels <= 0 && audio->av_channel_count > 0) {
        av_channel_layout_default(&s->codec_ctx->ch_layout, audio->av_channel_count);
    }
    const int r = avcodec_open2(s->codec_ctx, decoder, nullptr);
    if (r < 0) {
        avcodec_free_context(&s->codec_ctx);
        odj_decode_mark_song(song, ODJ_LIBRARY_SONG_ERROR_FLAG_DECODE_FAILED, r);
        return;
    }
    s->estimated_packet_sample_count = profile->packet_samples;
    s->av_timebase_factor = profile->timebase_factor;
    s->requires_garbage = profile->requires_garbage;
    s->pcm_packet_format = odj_decode_pcm_packet_format(s->codec_ctx);
}

}  // namespace

void odj_decode_node_mark_changed(odj_pipeline_node_t *node, double from_t, double to_t) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !(from_t <= to_t)) return;
    constexpr int kMax = static_cast<int>(std::extent_v<decltype(odj_decode_node_state_t::changed_from_t)>);
    // Ends far off (a fade at the song's start or end) are held where their frame numbers still fit
    // in 64 bits; a full list widens its last span.
    from_t = std::max(from_t, -1e15);
    to_t = std::min(to_t, 1e15);
    if (s->changed_count == kMax) {
        s->changed_from_t[kMax - 1] = std::min(s->changed_from_t[kMax - 1], from_t);
        s->changed_to_t[kMax - 1] = std::max(s->changed_to_t[kMax - 1], to_t);
        return;
    }
    s->changed_from_t[s->changed_count] = from_t;
    s->changed_to_t[s->changed_count] = to_t;
    s->changed_count++;
}

odj_pipeline_node_t *odj_new_decode_node(odj_library_song_t *song, uint32_t back_sample_count,
                                         uint32_t fwd_sample_count) {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_decode_node_state_t, release_state>();
    if (!node) return nullptr;
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    node->move_window = move_window;
    node->reset_window = reset_window;
    node->get_data = get_data;
    node->update_wait = update_wait;

    s->song = song;
    s->audio_stream_index = -1;
    s->pcm_packet_format = AV_SAMPLE_FMT_NONE;
    s->decoder_next_origin = -1;
    s->render_all = 1;
    s->status = ODJ_DECODE_NODE_STATUS_INIT;
    if (song && song->audio) {
        s->song_pcm_duration = static_cast<double>(song->audio->duration_pcm);
        s->channel_count = song->audio->av_channel_count;
    }
    // The window holds at most two channels; an unknown count plays as stereo.
    s->channel_count = odj_decode_buffer_channels(s->channel_count);
    s->win_back_sample_count = back_sample_count;
    s->win_fwd_sample_count = fwd_sample_count;
    s->win_sample_count = back_sample_count + fwd_sample_count;
    s->render_to = static_cast<int32_t>(s->win_sample_count);
    // Room for the window to slide two windows' length before its frames are copied back.
    s->out_slack_floats = 2 * static_cast<size_t>(s->channel_count) * s->win_sample_count;
    s->out_storage = static_cast<float *>(std::calloc(s->out_slack_floats + buffer_floats(s) + 1, sizeof(float)));
    touch_pages(s->out_storage, s->out_slack_floats + buffer_floats(s) + 1);
    s->out_buffer = s->out_storage;
    s->out_dirty_end = static_cast<size_t>(s->channel_count) * s->win_sample_count;
    s->pool = odj_decode_pool_new(16, 64);
    if (!s->out_buffer || !s->pool) {
        node->deinit(node);
        return nullptr;
    }
    s->clear_out_buffer = clear_out_buffer;
    s->install_ui_buffer = install_ui_buffer;
    s->refresh_layers = refresh_layers;
    s->prepend_layer = prepend_layer;
    s->append_layer = append_layer;
    s->can_remove_layer = can_remove_layer;
    s->remove_layer = remove_layer;
    s->remove_all_layers_except = remove_all_layers_except;
    odj_decode_init_addr(&s->head);
    odj_decode_init_addr(&s->ui_head);
    odj_decode_init_node_addr_api(node);
    odj_decode_init_node_discon_api(node);

    open_song(s);
    reset_window(node, 0.0);
    s->refresh_mode = ODJ_DECODE_REFRESH_CONTIGUOUS;
    // Another SDK generation's node: that generation dresses it (and, through the record kept here,
    // every layer it makes).
    if (const odj_decode_node_generation_t *generation = odj_decode_node_generation()) {
        s->generation = generation;
        if (generation->dress_node && !generation->dress_node(node)) {
            node->deinit(node);
            return nullptr;
        }
    }
    return node;
}

double odj_decode_guantize_origin_d_for_beatgrid(const odj_library_song_t *song, odj_decode_quantize_type_t type,
                                                 double origin_d, double quant_val) {
    if (!song || !song->performance || !song->performance->has_beat_grid || !(song->performance->bpm > 0.0f) ||
        !(quant_val > 0.0)) {
        return origin_d;
    }
    const double rate =
        song->audio && song->audio->av_sample_rate > 0 ? song->audio->av_sample_rate : ODJ_SIGNAL_SAMPLE_RATE;
    const double bpm = song->performance->bpm;
    const double q = odj_signal_beatgrid_count_for_pcm_count(rate, origin_d, bpm) / quant_val;
    double r;
    switch (type) {
    case ODJ_DECODE_QUANTIZE_FLOOR: r = std::floor(q); break;
    case ODJ_DECODE_QUANTIZE_CEIL: r = std::ceil(q); break;
    default: r = std::round(q); break;
    }
    return odj_signal_pcm_count_for_beatgrid_count(rate, r * quant_val, bpm);
}
