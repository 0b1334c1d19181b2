#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_packet.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

// FFmpeg's frame-seek flag, which every profile carries.
constexpr int32_t kAvSeekFlagFrame = 8;
// Packets decoded and thrown away after a seek before the batch starts, at most.
constexpr int kMaxPrimingPackets = 32;

int64_t ceil_div(double span, double p) { return static_cast<int64_t>(std::ceil(span / p)); }

double floor_to(double v, double p) { return p * std::floor(v / p); }

struct Batch {
    odj_decode_dir_t dir;
    double target;
    int64_t count;
};

// The fill tests that need a packet, each with its report and its bit in the layer's record of
// reports made.
struct PacketTest {
    const char *what;
    uint8_t bit;
};
constexpr PacketTest kLastInsideWin{"_layer_last_packet_inside_win", 1};
constexpr PacketTest kLastLtLayerEnd{"_layer_last_packet_lt_layer_end", 2};
constexpr PacketTest kFirstLtWinStart{"_layer_first_packet_lt_win_start", 4};
constexpr PacketTest kFirstGtLayerStart{"_layer_first_packet_gt_layer_start", 8};

// True when the packet may serve a fill test. A missing packet, or one that carries a decode
// error, is reported and the test cannot be judged; except that a last packet whose decode failed
// before the end of the file keeps the layer's extent moving, so play goes on past it.
// The fill runs on the deck's real-time thread every block and such a packet can stay for many
// (the read that met the end of the file, while the window passes the song's end): each test
// reports it once per layer, and again only once it could be judged in between.
bool usable(odj_decode_layer_t *layer, const odj_decode_packet_t *p, bool for_last, const PacketTest &test) {
    if (p && (!p->has_decode_error || (for_last && !p->is_eof))) {
        layer->unjudged_reported &= static_cast<uint8_t>(~test.bit);
        return true;
    }
    if (!(layer->unjudged_reported & test.bit)) {
        odj_rt_printf("%s UNDEFINED!!!\n", test.what);
        layer->unjudged_reported |= test.bit;
    }
    return false;
}

bool decide_empty(odj_decode_layer_t *layer, odj_pipeline_node_t *node, double S, double E, Batch *b) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    const double P = s->estimated_packet_sample_count;
    const double lis = layer->lead_in_start.transport_d, loe = layer->lead_out_end.transport_d;
    const double Ss = layer->origin_d_coord_for_transport_d_coord(layer, S);
    const double Es = layer->origin_d_coord_for_transport_d_coord(layer, E);
    b->dir = ODJ_DECODE_DIR_FWD;
    if (lis < S && E < loe) {
        b->target = floor_to(Ss, P);
        b->count = ceil_div(Es - b->target, P);
        return true;
    }
    if (S < lis && lis < E) {
        if (layer->back_discon_type == ODJ_DECODE_LAYER_DISCON_TYPE_NONE) {
            b->target = 0.0;
            b->count = ceil_div(Es, P);
            return true;
        }
        double o = layer->lead_in_start.origin_d;
        if (layer->back_reach_sample_count > 0) {
            o = std::max(0.0, o - static_cast<double>(layer->back_reach_sample_count));
        }
        if (layer->back_discon_type == ODJ_DECODE_LAYER_DISCON_TYPE_LOOP && s->loop_state) {
            // From the loop start, or from the fade-in before it when that lies earlier: the
            // crossfade into each pass needs those samples too.
            o = std::min(o, s->loop_state->start_origin_d.load());
        }
        b->target = floor_to(o, P);
        b->count = ceil_div(Es - o, P);
        return true;
    }
    if (S < loe && loe < E) {
        b->target = floor_to(Ss, P);
        b->count = ceil_div(layer->lead_out_end.origin_d - Ss, P);
        return true;
    }
    if (!(lis < S) && !(E < loe)) {
        odj_rt_printf("%p (empty) UNDEFINED!!! %1.0f[ ]%1.0f %1.0f|_|%1.0f\n", static_cast<void *>(layer), S, E, lis,
                      loe);
    }
    return false;
}

bool decide_filled(odj_decode_layer_t *layer, odj_pipeline_node_t *node, double S, double E, Batch *b) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    const double P = s->estimated_packet_sample_count;
    const double lis = layer->lead_in_start.transport_d, loe = layer->lead_out_end.transport_d;
    odj_decode_packet_t *first = layer->first_packet, *last = layer->last_packet;

    auto forward_from_last = [&](double until) {
        b->dir = ODJ_DECODE_DIR_FWD;
        b->target = static_cast<double>(last->end_addr.origin_i);
        b->count = ceil_div(until - last->end_addr.transport_d, P);
        return true;
    };
    auto back_from_first = [&](double from) {
        b->dir = ODJ_DECODE_DIR_BACK;
        b->count = ceil_div(std::trunc(first->start_addr.transport_d - from), P);
        b->target = std::max(0.0, std::trunc(first->start_addr.origin_d - b->count * P));
        return true;
    };

    if (lis < S && S < loe && loe < E && usable(layer, last, true, kLastInsideWin)) {
        const double ls = last->start_addr.transport_d, le = last->end_addr.transport_d;
        if (le > S && ls < E && le < loe) return forward_from_last(loe);
    }
    if (lis < S && E < loe && usable(layer, last, true, kLastLtLayerEnd)) {
        if (last->end_addr.transport_d < E) return forward_from_last(E);
    }
    if (S < lis && lis < E && usable(layer, last, true, kLastLtLayerEnd)) {
        if (last->end_addr.transport_d < E) return forward_from_last(E);
    }
    if (lis < S && usable(layer, first, false, kFirstLtWinStart)) {
        const double fs = first->start_addr.transport_d;
        if (S < fs && fs < E) return back_from_first(S);
    }
    if (S < lis && lis < E && usable(layer, first, false, kFirstGtLayerStart)) {
        const double fs = first->start_addr.transport_d;
        if (fs > lis && fs < E) return back_from_first(layer->core_start.transport_d);
    }
    return false;
}

void fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // A codec the profile table does not know has no packet size: nothing is decoded.
    if (!(s->estimated_packet_sample_count >= 1.0)) return;

    while (layer->first_packet && layer->can_remove_packet(layer, node, layer->first_packet)) {
        layer->remove_packet(layer, layer->first_packet);
    }
    while (layer->last_packet && layer->can_remove_packet(layer, node, layer->last_packet)) {
        layer->remove_packet(layer, layer->last_packet);
    }

    const double S = static_cast<double>(s->head.transport_i - s->win_back_sample_count);
    const double E = static_cast<double>(s->head.transport_i + s->win_fwd_sample_count);
    Batch b{};
    const bool found =
        layer->is_empty(layer) ? decide_empty(layer, node, S, E, &b) : decide_filled(layer, node, S, E, &b);
    if (!found || b.count < 1) return;

    // A batch never needs more packets than span the window (plus the edges).
    const int64_t cap = ceil_div(s->win_sample_count, s->estimated_packet_sample_count) + 4;
    odj_decode_profile_t profile{};
    profile.is_valid = 1;
    profile.seek_target = static_cast<int64_t>(b.target);
    profile.packet_count = static_cast<int32_t>(std::min(b.count, cap));
    profile.dir = b.dir;
    profile.av_seek_flag = kAvSeekFlagFrame;
    profile.requires_garbage = s->requires_garbage;
    profile.seek_has_discontinuity = 1;
    layer->seek_and_decode(layer, node, &profile);
}

odj_decode_packet_t *decode(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_packet_justify_t justify) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    return odj_decode_packet(node, layer, s->fmt_ctx, s->codec_ctx, s->av_timebase_factor, justify);
}

void place_after(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_decode_packet_t *p, int64_t start) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    s->addr_for_origin_i_coord_in_layer(node, layer, &p->start_addr, start);
    s->addr_for_origin_i_coord_in_layer(node, layer, &p->end_addr, start + p->sample_count);
}

void seek_and_decode(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_profile_t *profile) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    const double P = s->estimated_packet_sample_count;
    const int64_t target = profile->seek_target;
    // A forward batch that starts where the decoder stands reads on without a seek: the decoder's
    // state is already continuous there, so it needs no priming either.
    const bool contiguous =
        profile->dir == ODJ_DECODE_DIR_FWD && s->decoder_next_origin >= 0 && s->decoder_next_origin == target;
    const double primed = profile->requires_garbage ? std::trunc(target - 3 * P) : target;
    if (profile->requires_garbage) {
        profile->seek_target = std::max<int64_t>(0, static_cast<int64_t>(primed));
    }
    if (!contiguous && s->fmt_ctx && s->codec_ctx && s->audio_stream_index >= 0) {
        // Land at or before the target so priming and the batch cover it (without it an AAC
        // seek may land a frame late, and a back fill then leaves a gap); near the song start
        // aim before 0, so a stream whose first packets carry negative timestamps (the encoder
        // delay of an AAC track) is read from its very first packet. The decoder's state from
        // before the seek is overwritten by the priming.
        const int flags = profile->av_seek_flag | AVSEEK_FLAG_BACKWARD;
        const int64_t ts = static_cast<int64_t>(std::min<double>(primed, profile->seek_target));
        if (av_seek_frame(s->fmt_ctx, s->audio_stream_index, ts * s->av_timebase_factor, flags) < 0) {
            av_seek_frame(s->fmt_ctx, s->audio_stream_index, profile->seek_target * s->av_timebase_factor, flags);
        }
        s->decoder_next_origin = -1;
    }

    // Priming: decode and throw away what ends at or before the target, so the decoder's state
    // (bit reservoir, overlap) is warm when the first kept packet comes out.
    const bool prime = !contiguous && profile->requires_garbage && profile->seek_target > 0;
    auto next = [&](odj_decode_packet_justify_t justify) {
        odj_decode_packet_t *p = decode(layer, node, justify);
        for (int i = 0; prime && p && i < kMaxPrimingPackets && !p->has_decode_error && p->end_addr.origin_i <= target;
             i++) {
            p->deinit(p);
            p = decode(layer, node, justify);
        }
        return p;
    };

    if (profile->dir == ODJ_DECODE_DIR_FWD) {
        // The batch covers `packet_count` estimated packets; codecs whose frames are longer than
        // the estimate (FLAC, AAC) get there in fewer packets, and the batch stops there. After
        // `packet_count` reads it stops too, unless its packets were shorter than the estimate (PCM
        // of 32 bits a sample, for one) and span less: stopped there, it would leave the first block
        // after a seek silent.
        const int64_t span = static_cast<int64_t>(profile->packet_count * P);
        const int64_t covered = target + span;
        const int64_t max_reads = 4 * static_cast<int64_t>(profile->packet_count) + 8;
        int64_t batch_start = 0;
        for (int64_t i = 0; i < max_reads; i++) {
            odj_decode_packet_t *p = next(i == 0 ? ODJ_DECODE_JUSTIFY_RIGHT : ODJ_DECODE_JUSTIFY_LEFT);
            if (!p) return;
            odj_decode_packet_t *last = layer->last_packet;
            if (p->has_decode_error) {
                if (last) {
                    place_after(node, layer, p, last->end_addr.origin_i);
                } else {
                    const int64_t end = layer->core_end.origin_i;
                    place_after(node, layer, p, end - p->sample_count);
                }
                layer->append_packet(layer, p);
                return;  // nothing more can be read from here on this pass
            }
            layer->append_packet(layer, p);
            if (i == 0) batch_start = p->start_addr.origin_i;
            if (p->end_addr.origin_i >= covered) return;
            if (i + 1 >= profile->packet_count && p->end_addr.origin_i - batch_start >= span) return;
        }
        return;
    }

    // Backward: the batch goes in front of the layer's first packet, in decode order, and reaches
    // it: packets shorter than the estimate (24-bit PCM, for one) take more reads than
    // `packet_count`, and a batch that stopped short would leave a gap inside the window that no
    // later fill closes.
    odj_decode_packet_t *stop = layer->first_packet;
    const int64_t stop_at = stop ? stop->start_addr.origin_i : INT64_MAX;
    odj_decode_packet_t *prev = nullptr;
    const int64_t max_reads = 4 * static_cast<int64_t>(profile->packet_count) + 8;
    for (int64_t i = 0; i < max_reads; i++) {
        if (prev && prev->end_addr.origin_i >= stop_at) return;
        if (i >= profile->packet_count && stop_at == INT64_MAX) return;
        odj_decode_packet_t *p = next(i == 0 ? ODJ_DECODE_JUSTIFY_RIGHT : ODJ_DECODE_JUSTIFY_LEFT);
        if (!p) return;
        if (p->has_decode_error) {
            odj_rt_puts("BACK_FILL PACKET HAS DECODE ERROR!!!");
            place_after(node, layer, p, stop_at == INT64_MAX ? 0 : stop_at - p->sample_count);
            layer->insert_packet_before(layer, p, stop);
            return;
        }
        if (p->start_addr.origin_i >= stop_at) {
            p->deinit(p);
            return;
        }
        // Packets need not fall on the first packet's grid: the overlap would sound twice.
        odj_decode_packet_trim_end(node, layer, p, stop_at);
        if (!prev)
            layer->prepend_packet(layer, p);
        else
            layer->insert_packet_after(layer, p, prev);
        prev = p;
    }
}

}  // namespace

void odj_decode_layer_init_fill_api(odj_decode_layer_t *layer) {
    layer->fill = fill;
    layer->seek_and_decode = seek_and_decode;
}

void odj_decode_layer_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node) { fill(layer, node); }

void odj_decode_layer_seek_and_decode(odj_decode_layer_t *layer, odj_pipeline_node_t *node,
                                      odj_decode_profile_t *profile) {
    seek_and_decode(layer, node, profile);
}

bool odj_decode_layer_build_profile_by_rules(const odj_decode_fill_rules_t *rules, odj_decode_layer_t *layer,
                                             odj_pipeline_node_t *node, odj_decode_profile_t *profile) {
    // FFmpeg's frame-seek flag, which every such profile carries.
    constexpr int32_t kAvSeekFlagFrame = 8;
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!profile) return false;
    profile->is_valid = 0;
    if (!s || !layer || !rules || !rules->can_fill(layer, node, profile->dir)) return false;
    const int32_t count = rules->fill_packet_count(layer, node, profile->dir);
    if (count < 1) return false;
    profile->is_valid = 1;
    profile->packet_count = count;
    profile->seek_target = rules->seek_target(layer, node, profile->dir, count);
    profile->av_seek_flag = kAvSeekFlagFrame;
    profile->requires_garbage = s->requires_garbage;
    profile->seek_has_discontinuity = 1;
    return true;
}

void odj_decode_layer_fill_by_profiles(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !layer || !layer->build_decode_profile || !(s->estimated_packet_sample_count >= 1.0)) return;
    while (layer->first_packet && layer->can_remove_packet(layer, node, layer->first_packet)) {
        layer->remove_packet(layer, layer->first_packet);
    }
    while (layer->last_packet && layer->can_remove_packet(layer, node, layer->last_packet)) {
        layer->remove_packet(layer, layer->last_packet);
    }
    for (odj_decode_dir_t dir : {ODJ_DECODE_DIR_FWD, ODJ_DECODE_DIR_BACK}) {
        odj_decode_profile_t profile{};
        profile.dir = dir;
        if (layer->build_decode_profile(layer, node, &profile)) layer->seek_and_decode(layer, node, &profile);
    }
}
