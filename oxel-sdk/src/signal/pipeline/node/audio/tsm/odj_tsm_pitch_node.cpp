#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_read.h"

namespace {

// Frames the node copies beyond its range's last: a read position that rounding carries past the
// range reads silence, as it would past the window.
constexpr int32_t kReadSlack = 2;

void pitch_update_wait(odj_pipeline_node_t *node) {
    odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node);
    const odj_decode_window_t win = odj_decode_node_window(s->decode_node);
    if (!win.readable || win.frames <= 0 || !s->in_frames) return;
    const double ref = double(win.first);
    // The deck keeps its coordinates inside the window; clamping them as well keeps every
    // interpolated read inside the window's frames even when it does not.
    const double last = ref + double(win.frames - 1);
    const double start = std::clamp(s->decode_start_coord, ref, last);
    const double end = std::clamp(s->decode_end_coord, ref, last);
    // Only the frames the range touches are copied out of the window.
    const int64_t lo = int64_t(std::floor(std::min(start, end)));
    const int64_t hi = int64_t(std::ceil(std::max(start, end)));
    const int32_t want = int32_t(std::min<int64_t>(hi - lo + kReadSlack, s->in_capacity));
    const odj_decode_read_t got = odj_decode_node_read_frames(s->decode_node, double(lo), want, s->in_frames);
    std::fill(s->in_frames + 2 * size_t(got.frames), s->in_frames + 2 * size_t(want), 0.0f);
    odj_signal_naive_resample_audio_from(s->in_frames, long(lo - win.first), 2, s->out_buffer, s->sample_count,
                                         s->channel_count, start, end, ref, s->start_fade_val, s->end_fade_val);
}

void release_pitch(odj_tsm_pitch_node_state_t *s) {
    delete[] s->out_buffer;
    delete[] s->in_frames;
}

}  // namespace

odj_pipeline_node_t *odj_new_tsm_pitch_node(bool stereo, int sample_count, odj_pipeline_node_t *decode_node) {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_tsm_pitch_node_state_t, release_pitch>();
    if (!node) return nullptr;
    odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node);
    s->stereo = stereo ? 1 : 0;
    s->channel_count = stereo ? 2 : 1;
    s->sample_count = std::max(0, sample_count);
    s->decode_node = decode_node;
    s->out_buffer = new (std::nothrow) float[size_t(s->sample_count) * s->channel_count]();
    // Room for the whole window, so that no block allocates: the window's length is fixed when the
    // decode node is made.
    const odj_decode_window_t win = odj_decode_node_window(decode_node);
    const int32_t capacity = win.readable && win.frames > 0 ? win.frames + kReadSlack : 0;
    if (capacity > 0) {
        s->in_frames = new (std::nothrow) float[2 * size_t(capacity)]();
        s->in_capacity = s->in_frames ? capacity : 0;
    }
    if ((!s->out_buffer && s->sample_count > 0) || (capacity > 0 && !s->in_frames)) {
        node->deinit(node);
        return nullptr;
    }
    node->update_wait = pitch_update_wait;
    return node;
}

void odj_tsm_pitch_node_clear_out_buf(odj_pipeline_node_t *node) {
    odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node);
    if (s && s->out_buffer) std::memset(s->out_buffer, 0, sizeof(float) * size_t(s->sample_count) * s->channel_count);
}

void odj_tsm_pitch_node_set_span(odj_pipeline_node_t *node, double start, double end, float start_fade,
                                 float end_fade) {
    odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node);
    if (!s) return;
    s->decode_start_coord = start;
    s->decode_end_coord = end;
    s->start_fade_val = start_fade;
    s->end_fade_val = end_fade;
}

void odj_tsm_pitch_node_set_start(odj_pipeline_node_t *node, double start) {
    if (odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node)) s->decode_start_coord = start;
}

void odj_reset_tsm_pitch_node(odj_pipeline_node_t *node, double coord) {
    if (odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node))
        s->decode_start_coord = s->decode_end_coord = coord;
}

double odj_tsm_pitch_node_span_start(odj_pipeline_node_t *node) {
    const odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node);
    return s ? s->decode_start_coord : 0.0;
}

double odj_tsm_pitch_node_span_end(odj_pipeline_node_t *node) {
    const odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node);
    return s ? s->decode_end_coord : 0.0;
}
