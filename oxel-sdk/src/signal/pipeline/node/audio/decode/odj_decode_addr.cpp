/*
 * Computes and moves address records, each holding one position as an origin, a transport and an
 * output buffer coordinate. Transport leads: setting it also derives the buffer index from the
 * head and the window's back count, and the layer found under it supplies the origin. Where no
 * layer lies there, has_valid_origin is cleared. The functions are reached through pointers that
 * the two init functions at the end install on a record and on the node state, so those must run
 * first.
 */
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_addr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_rt_print.h"

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The value must be finite and fit
// int64_t, as the cast is undefined otherwise.
int64_t odj_decode_round(double v) { return static_cast<int64_t>(std::round(v)); }

namespace {

// ---- Address record operations ----------------------------------------------------------------

void addr_copy(const odj_decode_addr_t *src, odj_decode_addr_t *dst) {
    // Copies the whole record, function pointers and validity flags included. A null on either
    // side, or a record copied onto itself, changes nothing.
    if (src && dst && src != dst) *dst = *src;
}

bool addr_equal(const odj_decode_addr_t *a, const odj_decode_addr_t *b, odj_decode_addr_coord_t coord) {
    switch (coord) {
    case ODJ_ADDR_COORD_ORIGIN:
        // Origins also match when they round to the same sample, so 10.2 and 10.4 are equal here
        // although addr_less_than still orders them. The other two coordinates get only the
        // tolerance test.
        return std::fabs(a->origin_d - b->origin_d) < odj_eps ||
               odj_decode_round(a->origin_d) == odj_decode_round(b->origin_d);
    case ODJ_ADDR_COORD_TRANSPORT: return std::fabs(a->transport_d - b->transport_d) < odj_eps;
    case ODJ_ADDR_COORD_OUT_BUF: return std::fabs(a->buf_d - b->buf_d) < odj_eps;
    }
    return false;
}

bool addr_less_than(const odj_decode_addr_t *a, const odj_decode_addr_t *b, odj_decode_addr_coord_t coord) {
    switch (coord) {
    case ODJ_ADDR_COORD_ORIGIN: return a->origin_d < b->origin_d;
    case ODJ_ADDR_COORD_TRANSPORT: return a->transport_d < b->transport_d;
    case ODJ_ADDR_COORD_OUT_BUF: return a->buf_d < b->buf_d;
    }
    return false;
}

bool addr_greater_than(const odj_decode_addr_t *a, const odj_decode_addr_t *b, odj_decode_addr_coord_t coord) {
    return addr_less_than(b, a, coord);
}

// Frames from the window start (the head's play time minus the back count) to `transport_i`.
int32_t buf_index_for(odj_decode_node_state_t *s, int64_t transport_i) {
    // With the head at 1000 and a back count of 200 the window starts at 800, so transport 850
    // lies 50 frames in.
    return odj_decode_buf_index(s->head.transport_i - static_cast<int64_t>(s->win_back_sample_count), transport_i);
}

// A buffer index is relative to the head, so one computed earlier goes stale when the head moves.
// This recomputes it from the unchanged transport_i and leaves has_valid_buf as it was.
void addr_update_buf_i_for_node_head(odj_decode_addr_t *addr, odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!addr || !s) return;
    addr->buf_i = buf_index_for(s, addr->transport_i);
    addr->buf_d = addr->buf_i;
}

// ---- Node address operations ------------------------------------------------------------------

void set_buf(odj_decode_node_state_t *s, odj_decode_addr_t *addr) {
    addr->buf_i = buf_index_for(s, addr->transport_i);
    addr->buf_d = addr->buf_i;
    // The flag records that an index was computed; whether the position lies inside the window is
    // a separate question, answered by win_contains_addr.
    addr->has_valid_buf = 1;
}

// Samples per beat-grid unit of the song, or 0 when the song has no usable grid (no records, no
// beat grid, BPM 0): the callers then treat every beat-grid value as 0 instead of dividing by 0.
double unit_samples(const odj_library_song_t *song) {
    if (!song || !song->performance || !song->audio) return 0.0;
    const odj_library_performance_t *p = song->performance;
    if (!p->has_beat_grid) return 0.0;
    return odj_signal_pcm_count_for_beatgrid_count(song->audio->av_sample_rate, 1.0, p->bpm);
}

double get_beatgrid_coord_for_d_coord(odj_pipeline_node_t *node, double d) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    const double u = s ? unit_samples(s->song) : 0.0;
    if (u <= 0.0) return 0.0;
    // With a grid start of 1000 and 20000 samples per unit, sample 41000 is at 2.0. Positions
    // before the grid start come out negative.
    return (d - s->song->performance->beat_grid_start_sample) / u;
}

// Converts a distance, not a position, so the grid start is not subtracted. Without a usable grid
// the result is 0.
double get_d_offset_for_beatgrid_dist(odj_pipeline_node_t *node, double dist) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    return s ? dist * unit_samples(s->song) : 0.0;
}

// Keeps the three origin fields in step. For 10.6, rounding stores 11.0 in origin_d and bases
// origin_bg on it; without rounding origin_d stays 10.6 while origin_i is 11. The validity flag is
// left to the caller, which knows whether a layer supplied the value.
void set_origin(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double origin_d, bool round_to_integer) {
    if (round_to_integer) origin_d = static_cast<double>(odj_decode_round(origin_d));
    addr->origin_d = origin_d;
    addr->origin_i = odj_decode_round(origin_d);
    addr->origin_bg = get_beatgrid_coord_for_d_coord(node, origin_d);
}

// Updates the transport and buffer fields only; callers must bring the origin into line
// themselves. The node must have a state, since set_buf reads the head through it.
void set_transport(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double t) {
    addr->transport_d = t;
    addr->transport_i = odj_decode_round(t);
    addr->transport_bg = get_beatgrid_coord_for_d_coord(node, t);
    // Must follow the transport_i assignment, from which the buffer index is computed.
    set_buf(odj_decode_node_state(node), addr);
}

odj_decode_layer_t *get_layer_containing_core_addr(odj_pipeline_node_t *node, const odj_decode_addr_t *addr,
                                                   odj_decode_addr_coord_t coord) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !addr) return nullptr;
    int n = 0;
    for (odj_decode_layer_t *l = s->first_layer; l; l = l->next) {
        // Bounds the walk so that a list linked into a cycle cannot hang the caller; hitting the
        // limit reads as no layer found.
        if (++n > ODJ_DECODE_LAYER_ITER_LIMIT) {
            odj_rt_puts("HIT ITER LIMIT (_get_layer_containing_core_addr)");
            return nullptr;
        }
        // The first match in list order wins where layers overlap.
        if (l->contains_core_addr(l, addr, coord)) return l;
    }
    return nullptr;
}

odj_decode_layer_t *layer_under(odj_pipeline_node_t *node, const odj_decode_addr_t *addr) {
    return get_layer_containing_core_addr(node, addr, ODJ_ADDR_COORD_TRANSPORT);
}

void set_addr_transport_d_coord(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double t) {
    set_transport(node, addr, t);
    // The lookup reads the transport just set, so set_transport has to come first.
    if (odj_decode_layer_t *l = layer_under(node, addr)) {
        set_origin(node, addr, l->origin_d_coord_for_transport_d_coord(l, t), false);
        addr->has_valid_origin = 1;
    } else {
        // The origin fields keep their previous values here, so readers must check this flag
        // before using them.
        addr->has_valid_origin = 0;
    }
}

// Shared body of the two whole-frame setters below, which differ only in whether a layer's
// fractional origin is kept in origin_d or rounded to a whole sample.
void transport_i_coord(odj_pipeline_node_t *node, odj_decode_addr_t *addr, int64_t n, bool round_origin) {
    set_transport(node, addr, static_cast<double>(n));
    if (odj_decode_layer_t *l = layer_under(node, addr)) {
        set_origin(node, addr, l->origin_d_coord_for_transport_d_coord(l, addr->transport_d), round_origin);
        addr->has_valid_origin = 1;
    } else {
        addr->has_valid_origin = 0;
    }
}

void set_addr_transport_i_coord(odj_pipeline_node_t *node, odj_decode_addr_t *addr, int64_t n) {
    transport_i_coord(node, addr, n, false);
}

void addr_for_transport_i_coord(odj_pipeline_node_t *node, odj_decode_addr_t *addr, int64_t n) {
    transport_i_coord(node, addr, n, true);
}

void offset_addr_by_transport_i_coord(odj_pipeline_node_t *node, odj_decode_addr_t *addr, int64_t n) {
    // Moves from transport_i, so any fraction in transport_d is dropped.
    set_transport(node, addr, static_cast<double>(addr->transport_i + n));
    bool in_layer = false;
    // The layer under the new transport decides the origin; outside any layer the old origin moves
    // by the same n. From transport 1000 and origin 500, n of -200 gives transport 800 and, with
    // no layer there, origin 300 marked invalid.
    addr->origin_i = odj_decode_origin_i_at_play_time(node, addr, addr->origin_i + n, &in_layer);
    addr->has_valid_origin = in_layer ? 1 : 0;
    // Taken from the integer, so origin_d is always whole after this call, unlike in the
    // fractional version below.
    addr->origin_d = static_cast<double>(addr->origin_i);
    addr->origin_bg = get_beatgrid_coord_for_d_coord(node, addr->origin_d);
}

void offset_addr_by_transport_d_coord(odj_pipeline_node_t *node, odj_decode_addr_t *addr, bool ignore_loop,
                                      double offset) {
    set_transport(node, addr, addr->transport_d + offset);
    // Ignoring the loop skips the lookup altogether: the origin then moves in a straight line by
    // the offset and is marked invalid, even if a layer lies at the new transport.
    odj_decode_layer_t *l = ignore_loop ? nullptr : layer_under(node, addr);
    if (l) {
        set_origin(node, addr, l->origin_d_coord_for_transport_d_coord(l, addr->transport_d), false);
        addr->has_valid_origin = 1;
    } else {
        set_origin(node, addr, addr->origin_d + offset, false);
        addr->has_valid_origin = 0;
    }
}

void offset_addr_by_transport_bg_coord(odj_pipeline_node_t *node, odj_decode_addr_t *addr, double bg_offset) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    const double u = s ? unit_samples(s->song) : 0.0;
    // Without a grid there is no length to convert the offset with, so the address stays
    // unchanged.
    if (u <= 0.0) {
        odj_rt_puts("_offset_addr_by_transport_bg_coord w/o song data");
        return;
    }
    offset_addr_by_transport_d_coord(node, addr, false, bg_offset * u);
}

void set_addr_transport_bg_coord(odj_pipeline_node_t *, odj_decode_addr_t *, double) {}

void addr_for_transport_bg_coord(odj_pipeline_node_t *, odj_decode_addr_t *, double) {
    odj_rt_puts("_addr_for_transport_bg_coord called with no implementation!!!");
}

void addr_for_origin_bg_coord_in_layer(odj_pipeline_node_t *, odj_decode_layer_t *, odj_decode_addr_t *, double) {
    odj_rt_puts("_addr_for_origin_bg_coord_in_layer called with no implementation!!!");
}

void addr_for_origin_d_coord_in_layer(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_decode_addr_t *addr,
                                      double s) {
    set_origin(node, addr, s, false);
    addr->has_valid_origin = 1;
    // Origin and transport advance one for one from the layer's initial address. If that pairs
    // origin 5000 with transport 20000, origin 5300 lands at transport 20300. The caller must
    // choose a position that belongs to the layer, as no lookup is done.
    set_transport(node, addr, layer->init_addr.transport_d + (s - layer->init_addr.origin_d));
}

void addr_for_origin_i_coord_in_layer(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_decode_addr_t *addr,
                                      int64_t n) {
    addr_for_origin_d_coord_in_layer(node, layer, addr, static_cast<double>(n));
    // Stores the integer exactly, since the trip through double can alter values beyond 2^53.
    addr->origin_i = n;
}

// Works on a copy of the head. The output must not be the head record itself: the copy would then
// do nothing and the offset would move the head.
void get_win_start_addr(odj_pipeline_node_t *node, odj_decode_addr_t *addr) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    addr_copy(&s->head, addr);
    offset_addr_by_transport_i_coord(node, addr, -static_cast<int64_t>(s->win_back_sample_count));
}

void get_win_end_addr(odj_pipeline_node_t *node, odj_decode_addr_t *addr) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    addr_copy(&s->head, addr);
    // With the head at 1000, a back count of 200 and a forward count of 300, the window's ends are
    // at transport 800 and 1300.
    offset_addr_by_transport_i_coord(node, addr, static_cast<int64_t>(s->win_fwd_sample_count));
}

// Only the play times of the window's ends count, which are the head's whole play time moved by
// the window's halves (as its end addresses have them): no addresses are made for them.
bool win_contains_addr(odj_pipeline_node_t *node, const odj_decode_addr_t *addr, odj_decode_addr_coord_t) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    const int64_t head = s->head.transport_i;
    const double start = static_cast<double>(head - static_cast<int64_t>(s->win_back_sample_count));
    const double end = static_cast<double>(head + static_cast<int64_t>(s->win_fwd_sample_count));
    // Both ends are excluded: for a window from 800 to 1300, 800 is outside and 800.5 inside. The
    // comparison uses transport whatever coordinate is asked for.
    return start < addr->transport_d && addr->transport_d < end;
}

double get_head_percent(odj_pipeline_node_t *) { return 0.0; }
double get_head_sec(odj_pipeline_node_t *) { return 0.0; }

double get_quantized_head_origin_bg(odj_pipeline_node_t *node, double quant_val) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // The negated comparison turns away a zero, negative or NaN step before the division below.
    if (unit_samples(s->song) <= 0.0 || !(quant_val > 0.0)) {
        odj_rt_puts("get_quantized_head_origin_bg CALLED W/O BPM");
        return s->head.origin_d;
    }
    // Snaps to the nearest multiple of the step: 3.4 with a step of 0.25 is 13.6 steps, rounded to
    // 14, giving 3.5.
    return std::round(s->head.origin_bg / quant_val) * quant_val;
}

void get_earliest_core_addr(odj_pipeline_node_t *node, odj_decode_addr_t *addr) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s->first_layer) {
        odj_rt_puts("_get_latest_core_addr missing first_layer");
        return;
    }
    // Takes the first layer as the earliest without comparing layers, so the list has to be kept
    // in play order. With no layers the output is left untouched.
    addr_copy(&s->first_layer->core_start, addr);
}

void get_latest_core_addr(odj_pipeline_node_t *node, odj_decode_addr_t *addr) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s->last_layer) {
        odj_rt_puts("_get_latest_core_addr missing last_layer");
        return;
    }
    // Relies on the same ordering, and on last_layer being kept at the tail of the list.
    addr_copy(&s->last_layer->core_end, addr);
}

void get_earliest_lead_in_addr(odj_pipeline_node_t *node, odj_decode_addr_t *addr) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // An empty list leaves the output as it was, without a message, so the caller should
    // initialise it beforehand.
    if (s->first_layer) addr_copy(&s->first_layer->lead_in_start, addr);
}

void get_latest_lead_out_addr(odj_pipeline_node_t *node, odj_decode_addr_t *addr) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (s->last_layer) addr_copy(&s->last_layer->lead_out_end, addr);
}

}  // namespace

// Maps the address's transport to a whole origin sample through the layer under it, or returns the
// fallback when there is none. The optional flag tells the two apart, as the fallback may equal a
// real origin.
int64_t odj_decode_origin_i_at_play_time(odj_pipeline_node_t *node, const odj_decode_addr_t *addr, int64_t otherwise,
                                         bool *in_layer) {
    odj_decode_layer_t *l = layer_under(node, addr);
    if (in_layer) *in_layer = l != nullptr;
    return l ? odj_decode_round(l->origin_d_coord_for_transport_d_coord(l, addr->transport_d)) : otherwise;
}

void odj_decode_init_addr(odj_decode_addr_t *addr) {
    if (!addr) return;
    *addr = odj_decode_addr_t{};
    // Set after the reset above, which clears the pointers too. Records filled by addr_copy take
    // over the source's pointers.
    addr->copy = addr_copy;
    addr->equal = addr_equal;
    addr->less_than = addr_less_than;
    addr->greater_than = addr_greater_than;
    addr->update_buf_i_for_node_head = addr_update_buf_i_for_node_head;
}

void odj_decode_init_node_addr_api(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // A node without a state is left alone, and none of its pointers are set.
    if (!s) return;
    s->get_win_start_addr = get_win_start_addr;
    s->get_win_end_addr = get_win_end_addr;
    s->win_contains_addr = win_contains_addr;
    s->get_head_percent = get_head_percent;
    s->get_head_sec = get_head_sec;
    s->get_quantized_head_origin_bg = get_quantized_head_origin_bg;
    s->set_addr_transport_d_coord = set_addr_transport_d_coord;
    // Both fractional names share one function, whereas the whole-frame pair below differs in
    // origin rounding.
    s->addr_for_transport_d_coord = set_addr_transport_d_coord;
    s->set_addr_transport_i_coord = set_addr_transport_i_coord;
    s->addr_for_transport_i_coord = addr_for_transport_i_coord;
    s->offset_addr_by_transport_i_coord = offset_addr_by_transport_i_coord;
    s->offset_addr_by_transport_d_coord = offset_addr_by_transport_d_coord;
    s->offset_addr_by_transport_bg_coord = offset_addr_by_transport_bg_coord;
    s->set_addr_transport_bg_coord = set_addr_transport_bg_coord;
    s->addr_for_transport_bg_coord = addr_for_transport_bg_coord;
    s->addr_for_origin_d_coord_in_layer = addr_for_origin_d_coord_in_layer;
    s->addr_for_origin_i_coord_in_layer = addr_for_origin_i_coord_in_layer;
    s->addr_for_origin_bg_coord_in_layer = addr_for_origin_bg_coord_in_layer;
    s->get_earliest_core_addr = get_earliest_core_addr;
    s->get_latest_core_addr = get_latest_core_addr;
    s->get_earliest_lead_in_addr = get_earliest_lead_in_addr;
    s->get_latest_lead_out_addr = get_latest_lead_out_addr;
    // Both lookups use the layer's core test, so this one gives the same answer as the next.
    s->get_layer_containing_addr = get_layer_containing_core_addr;
    s->get_layer_containing_core_addr = get_layer_containing_core_addr;
    s->get_beatgrid_coord_for_d_coord = get_beatgrid_coord_for_d_coord;
    s->get_d_offset_for_beatgrid_dist = get_d_offset_for_beatgrid_dist;
}
