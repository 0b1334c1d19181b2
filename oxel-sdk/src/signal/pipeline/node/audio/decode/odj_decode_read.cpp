/*
 * Gives access to the output window of a decode node: where it starts, how long it is, and a copy
 * of part of it as stereo floats. Each call asks the node's own callback for the window start and
 * measures positions from there. A node lacking state, buffer or callback yields an empty result.
 */
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_read.h"

#include <algorithm>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

namespace {

bool readable(const odj_decode_node_state_t *s) { return s && s->out_buffer && s->get_win_start_addr; }

// The window's first frame: its play time is a whole number (the head's, less the back half).
int64_t window_first(odj_pipeline_node_t *node, odj_decode_node_state_t *s) {
    odj_decode_addr_t start{};
    s->get_win_start_addr(node, &start);
    return start.transport_i;
}

}  // namespace

odj_decode_window_t odj_decode_node_window(odj_pipeline_node_t *node) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!readable(s)) return {};
    return {true, window_first(node, s), int32_t(s->win_sample_count)};
}

odj_decode_read_t odj_decode_node_read_frames(odj_pipeline_node_t *node, double position, int32_t frames, float *out) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!readable(s) || !out || frames <= 0) return {0};
    const int channels = std::max(1, int(s->channel_count));
    const int64_t win_frames = int64_t(s->win_sample_count);
    // A position before the window reads from its first frame; a fraction of a frame is dropped.
    const int64_t offset = std::max<int64_t>(0, int64_t(position - double(window_first(node, s))));
    // With a window of 1000 frames, an offset of 900 and 256 frames wanted, 100 are copied. An
    // offset past the end goes negative here and becomes 0.
    const int32_t count = int32_t(std::clamp<int64_t>(win_frames - offset, 0, frames));
    const float *in = s->out_buffer + offset * channels;
    for (int32_t k = 0; k < count; ++k, in += channels) {
        out[2 * k] = in[0];
        out[2 * k + 1] = channels >= 2 ? in[1] : in[0];
    }
    return {count};
}

double odj_decode_node_head_position(odj_pipeline_node_t *node) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    return s ? s->head.transport_d : 0.0;
}
