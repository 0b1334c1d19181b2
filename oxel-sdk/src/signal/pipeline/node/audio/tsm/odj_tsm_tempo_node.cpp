#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_read.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_rt_print.h"

namespace {

// Rates of key-locked play the stretcher is sized for up front; the deck's pitch range lies well
// inside. Within it a change of rate reconfigures the stretcher without new buffers.
constexpr double kPreparedRateLow = 0.25;
constexpr double kPreparedRateHigh = 4.0;
// A block needs a handful of rounds (one batch of input yields about one block); the bound only
// keeps a misbehaving stretcher from holding the real-time thread.
constexpr int kMaxRounds = 64;

size_t out_frames_of(const odj_tsm_tempo_node_state_t *s) { return size_t(s->sample_count); }

// The rates each generation's stretcher takes, by odj_generation_layout_t; a block at any other
// rate is skipped.
bool current_rate(double rate) { return rate >= ODJ_TSM_TEMPO_RATE_MIN && rate <= ODJ_TSM_TEMPO_RATE_MAX; }
// Any rate whose time ratio (its inverse) exceeds 0.001. Zero, and a rate so small that its inverse
// overflows, have no ratio to hand the stretcher.
constexpr double kEarlierTimeRatioMin = 0.001;
bool earlier_rate(double rate) {
    if (!(rate > 0.0)) return false;
    const double ratio = 1.0 / rate;
    return std::isfinite(ratio) && ratio > kEarlierTimeRatioMin;
}
constexpr bool (*kRateRules[])(double) = {current_rate, earlier_rate};
static_assert(std::size(kRateRules) == ODJ_GENERATION_LAYOUT_EARLIER + 1);

// The earlier generation says by how many samples its read position fell behind the window's start:
// the read takes up again at the window's first frame.
void trace_missed_samples(const odj_tsm_tempo_node_state_t *s) {
    if (!odj_generation_profile().trace.stretch_missed_samples) return;
    const double offset = std::trunc(s->decode_coord - double(odj_decode_node_window(s->decode_node).first));
    if (offset < 0.0) odj_rt_printf("TSM Missed %d decode samples\n", int(std::min(-offset, double(INT_MAX))));
}

// Channels handed to the stretcher: the node always fills two scratch channels, the stretcher
// takes as many as it was made with.
const float *const *in_ptrs(const odj_tsm_tempo_node_state_t *s) { return s->rb_in_ptrs; }

// One batch of window frames from the read position (a mono song feeds both channels).
void feed_batch(odj_tsm_tempo_node_state_t *s) {
    trace_missed_samples(s);
    const int batch = s->input_batch;
    const odj_decode_read_t got = odj_decode_node_read_frames(s->decode_node, s->decode_coord, batch, s->read_frames);
    float *l = s->rb_in_ptrs[0];
    float *r = s->rb_in_ptrs[1];
    for (int k = 0; k < got.frames; ++k) {
        l[k] = s->read_frames[2 * k];
        r[k] = s->read_frames[2 * k + 1];
        s->decode_coord += 1.0;
    }
    // Past the window's end the input is silence and the read position waits.
    for (int k = got.frames; k < batch; ++k) l[k] = r[k] = 0.0f;
    rubberband_process(s->rb, in_ptrs(s), unsigned(batch), 0);
}

void tempo_update_wait(odj_pipeline_node_t *node) {
    odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node);
    if (!s->rb || !odj_tsm_tempo_node_takes_rate(s->rate)) return;
    if (!odj_decode_node_window(s->decode_node).readable) return;
    rubberband_set_time_ratio(s->rb, 1.0 / s->rate);

    const int n_out = s->sample_count;
    const int oc = s->channel_count;
    const bool fade_out = s->fade_out && odj_generation_profile().signal.stretch_fades_out;
    int done = 0;
    for (int round = 0; done < n_out && round < kMaxRounds; ++round) {
        int avail = rubberband_available(s->rb);
        if (avail < 0) break;  // the stretcher has finished
        if (avail < n_out - done || rubberband_get_samples_required(s->rb) > 0) feed_batch(s);
        avail = rubberband_available(s->rb);
        if (avail < 0) break;
        if (avail == 0) continue;
        if (s->rb_discard_left > 0) {
            // The rest of the start delay: output that belongs to the silence before the head.
            const unsigned drop = unsigned(std::min({s->rb_discard_left, size_t(avail), out_frames_of(s)}));
            s->rb_discard_left -= rubberband_retrieve(s->rb, s->rb_out_ptrs, drop);
            continue;
        }
        const unsigned want = unsigned(std::min(avail, n_out - done));
        const int got = int(rubberband_retrieve(s->rb, s->rb_out_ptrs, want));
        for (int k = 0; k < got; ++k) {
            const int j = done + k;
            const float g = fade_out ? 1.0f - float(j) / float(n_out) : 1.0f;
            float *o = s->out_buffer + size_t(j) * oc;
            o[0] = s->rb_out_ptrs[0][k] * g;
            if (oc == 2) o[1] = s->rb_out_ptrs[1][k] * g;
        }
        done += got;
    }
}

void release_tempo(odj_tsm_tempo_node_state_t *s) {
    // The stretcher is the deck's; the buffers are the node's own.
    delete[] s->out_buffer;
    delete[] s->rb_in_ptrs[0];
}

}  // namespace

bool odj_tsm_tempo_node_takes_rate(double rate) {
    return kRateRules[odj_generation_profile().signal.stretch_rates](rate);
}

odj_pipeline_node_t *odj_new_tsm_tempo_node(bool stereo, int sample_count, odj_pipeline_node_t *decode_node) {
    return odj_new_tsm_tempo_node_batched(stereo, sample_count, decode_node, ODJ_TSM_TEMPO_INPUT_BATCH);
}

odj_pipeline_node_t *odj_new_tsm_tempo_node_batched(bool stereo, int sample_count, odj_pipeline_node_t *decode_node,
                                                    int input_batch) {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_tsm_tempo_node_state_t, release_tempo>();
    if (!node) return nullptr;
    odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node);
    s->stereo = stereo ? 1 : 0;
    s->channel_count = stereo ? 2 : 1;
    s->sample_count = std::max(0, sample_count);
    s->decode_node = decode_node;
    s->input_batch = std::max(1, input_batch);
    const size_t batch = size_t(s->input_batch);
    s->out_buffer = new (std::nothrow) float[size_t(s->sample_count) * s->channel_count]();
    // Input batch (two channels), the window's frames as read (interleaved stereo) and retrieve
    // scratch (two channels) in one allocation, made here so that no block allocates.
    const size_t out_frames = size_t(s->sample_count);
    float *scratch = new (std::nothrow) float[4 * batch + 2 * out_frames]();
    if (!s->out_buffer || !scratch) {
        delete[] scratch;
        node->deinit(node);
        return nullptr;
    }
    s->rb_in_ptrs[0] = scratch;
    s->rb_in_ptrs[1] = scratch + batch;
    s->read_frames = scratch + 2 * batch;
    s->rb_out_ptrs[0] = scratch + 4 * batch;
    s->rb_out_ptrs[1] = scratch + 4 * batch + out_frames;
    node->update_wait = tempo_update_wait;
    return node;
}

void odj_reset_tsm_tempo_node(odj_pipeline_node_t *node) {
    odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node);
    if (!s) return;
    if (s->decode_node) s->decode_coord = odj_decode_node_head_position(s->decode_node);
    if (!s->rb) return;
    rubberband_reset(s->rb);
    s->rb_discard_left = 0;
    if (!odj_tsm_tempo_node_takes_rate(s->rate)) return;
    rubberband_set_time_ratio(s->rb, 1.0 / s->rate);
    s->rb_preferred_start_pad = rubberband_get_preferred_start_pad(s->rb);
    s->rb_start_delay = rubberband_get_start_delay(s->rb);

    // Prime with silence so that the first output frame belongs to the first input frame. The
    // silence comes from the input batch, in batch-sized calls.
    std::memset(s->rb_in_ptrs[0], 0, sizeof(float) * 2 * size_t(s->input_batch));
    for (size_t left = s->rb_preferred_start_pad; left > 0;) {
        const size_t n = std::min<size_t>(left, size_t(s->input_batch));
        rubberband_process(s->rb, in_ptrs(s), unsigned(n), 0);
        left -= n;
    }
    size_t discard = s->rb_start_delay;
    while (discard > 0) {
        const int avail = rubberband_available(s->rb);
        if (avail <= 0) break;
        const size_t n = std::min({discard, size_t(avail), out_frames_of(s)});
        const size_t got = rubberband_retrieve(s->rb, s->rb_out_ptrs, unsigned(n));
        if (got == 0) break;
        discard -= got;
    }
    // The stretcher may hold the delay back until real input arrives; the first blocks drop what
    // is left, so that the output starts at the head without latency.
    s->rb_discard_left = discard;
}

void odj_tsm_tempo_node_set_stretcher(odj_pipeline_node_t *node, RubberBandState rb) {
    if (odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node)) s->rb = rb;
}

void odj_tsm_tempo_node_set_rate(odj_pipeline_node_t *node, double rate) {
    if (odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node)) s->rate = rate;
}

void odj_tsm_tempo_node_set_fade_out(odj_pipeline_node_t *node, bool fade_out) {
    if (odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node)) s->fade_out = fade_out ? 1 : 0;
}

void odj_restart_tsm_tempo_node(odj_pipeline_node_t *node, double rate, double read_coord) {
    odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node);
    if (!s) return;
    s->rate = rate;
    odj_reset_tsm_tempo_node(node);
    s->decode_coord = read_coord;
}

double odj_tsm_tempo_node_read_coord(odj_pipeline_node_t *node) {
    const odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node);
    return s ? s->decode_coord : 0.0;
}

void odj_tsm_tempo_node_clear_out_buf(odj_pipeline_node_t *node) {
    odj_tsm_tempo_node_state_t *s = odj_tsm_tempo_node_state(node);
    if (s && s->out_buffer) std::memset(s->out_buffer, 0, sizeof(float) * size_t(s->sample_count) * s->channel_count);
}

RubberBandState odj_new_tsm_tempo_stretcher() { return odj_new_tsm_tempo_stretcher_limited(ODJ_TSM_TEMPO_INPUT_BATCH); }

RubberBandState odj_new_tsm_tempo_stretcher_limited(int process_limit) {
    // Mixed transients: with crisp ones the stretcher resets phases on steady tones as well, and
    // a held note drifts off its pitch (a 440 Hz tone comes out near 434 Hz at rate 1.08).
    RubberBandState rb = rubberband_new(
        unsigned(ODJ_SIGNAL_SAMPLE_RATE), 2,
        RubberBandOptionProcessRealTime | RubberBandOptionChannelsTogether | RubberBandOptionTransientsMixed, 1.0, 1.0);
    if (!rb) return nullptr;
    // The node processes whole batches; a smaller limit would have the stretcher grow its buffers
    // during the first block.
    rubberband_set_max_process_size(rb, unsigned(std::max(1, process_limit)));
    // Visiting both ends of the rate range sizes the stretcher's buffers now, on the deck's
    // set-up thread, instead of at the first rate change while playing.
    rubberband_set_time_ratio(rb, 1.0 / kPreparedRateLow);
    rubberband_set_time_ratio(rb, 1.0 / kPreparedRateHigh);
    rubberband_set_time_ratio(rb, 1.0);
    rubberband_reset(rb);
    return rb;
}
