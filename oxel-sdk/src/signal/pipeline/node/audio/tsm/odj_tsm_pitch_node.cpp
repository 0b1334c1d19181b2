#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_pitch_node.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

namespace {

void pitch_update_wait(odj_pipeline_node_t *node) {
    odj_tsm_pitch_node_state_t *s = odj_tsm_pitch_node_state(node);
    odj_decode_node_state_t *dec = odj_decode_node_state(s->decode_node);
    if (!dec || !dec->out_buffer || !dec->get_win_start_addr || dec->win_sample_count == 0) return;
    odj_decode_addr_t win_start{};
    dec->get_win_start_addr(s->decode_node, &win_start);
    const double ref = win_start.transport_d;
    // The deck keeps its coordinates inside the window; clamping them as well keeps every
    // interpolated read inside the window's frames even when it does not.
    const double last = ref + double(dec->win_sample_count - 1);
    const double start = std::clamp(s->decode_start_coord, ref, last);
    const double end = std::clamp(s->decode_end_coord, ref, last);
    odj_signal_naive_resample_audio(dec->out_buffer, std::max(1, int(dec->channel_count)), s->out_buffer,
                                    s->sample_count, s->channel_count, start, end, ref, s->start_fade_val,
                                    s->end_fade_val);
}

void release_pitch(odj_tsm_pitch_node_state_t *s) { delete[] s->out_buffer; }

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
    if (!s->out_buffer && s->sample_count > 0) {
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
