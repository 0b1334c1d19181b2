/*
 * Keeps the latest audio in a ring and reduces it to a row of averaged points for drawing. The
 * push handler copies one channel of each mixer block in at the push head; render then works back
 * from that head and fills render_buf. The two sides share the ring and the push head, while
 * scale, point count and kernel belong to the render side.
 */
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "oxeldj/system/odj_generation.h"

namespace {

constexpr int kRing = ODJ_LIVE_WAVEFORM_RING_SAMPLES;
constexpr int kBlock = ODJ_LIVE_WAVEFORM_BLOCK_FRAMES;

// C++ remainders keep the sign of the dividend, so a negative index is shifted up: -1 becomes
// kRing - 1.
int ring_index(int64_t i) {
    const int64_t r = i % kRing;
    return int(r < 0 ? r + kRing : r);
}

// A tiny negative v can round up to kRing itself; ring_index folds that back to 0 when render uses
// the position.
float ring_pos(float v) {
    const float r = std::fmod(v, float(kRing));
    return r < 0.0f ? r + float(kRing) : r;
}

// Audio thread: a fixed copy into memory made at construction.
void push(odj_live_waveform_state_t *s, odj_pipeline_node_t *buffer_node, int stereo) {
    const float *data = buffer_node ? odj_pipeline_node_get_data(buffer_node) : nullptr;
    if (!s || !data) return;
    // Interleaved stereo is read every second float, so only the first channel reaches the ring.
    const int stride = stereo > 0 ? 2 : 1;
    // The mixer's block of the process's generation (the earlier one's is shorter than the buffer).
    const int block = odj_sdk_audio_block_frames();
    const float head = s->source_push_head.load();
    int at = ring_index(int64_t(std::ceil(head)));
    for (int i = 0; i < block; ++i) {
        s->source_buf[at].store(data[i * stride]);
        if (++at == kRing) at = 0;
    }
    // The head moves only after the samples are stored. One subtraction is enough to wrap it as
    // long as a block is no longer than the ring.
    const float next = head + float(block);
    s->source_push_head.store(next >= float(kRing) ? next - float(kRing) : next);
}

void render(odj_pipeline_node_t *node) {
    odj_live_waveform_state_t *s = odj_live_waveform_state(node);
    if (!s) return;
    const float g_width = s->g ? float(s->g->width) : 0.0f;
    // The span widens by a block per render, so a new view fills in rather than showing a jump.
    s->source_win_w = std::min(s->samples_per_point * s->point_count + g_width, s->source_win_w + float(kBlock));
    // The newest point shown stays half a kernel width behind the push head, which leaves room for
    // the samples averaged on its right.
    s->source_render_head = ring_pos(s->source_push_head.load() - g_width / 2.0f);
    s->source_render_tail = ring_pos(s->source_render_head - s->source_win_w);
    const float spp = s->samples_per_point;
    const int count = std::min(int(std::ceil(s->point_count)), ODJ_LIVE_WAVEFORM_MAX_POINTS);
    // At 60 samples per point the reach is floor(33.3) = 33, so k runs from 1 to 32 and 65 samples
    // are summed, overlapping the neighbouring points slightly. Below 3.6 samples per point the
    // reach is at most 1 and a point uses its own sample alone.
    const int reach = int(std::floor(spp / 1.8f));
    for (int i = 0; i < count; ++i) {
        const int j = ring_index(int64_t(std::trunc(s->source_render_tail + float(i) * spp)));
        float sum = s->source_buf[j].load();
        if (reach > 1)
            for (int k = 1; k < reach; ++k) sum += s->source_buf[ring_index(j + k)] + s->source_buf[ring_index(j - k)];
        s->render_buf[i] = sum / spp;
    }
}

// Must cope with a partly built state, because the constructor calls deinit when any one of its
// three allocations fails.
void release(odj_live_waveform_state_t *s) {
    delete[] s->source_buf;
    delete[] s->render_buf;
    odj_gaussian_free(s->g);
}

}  // namespace

odj_pipeline_node_t *odj_new_live_waveform() {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_live_waveform_state_t, release>();
    if (!node) return nullptr;
    odj_live_waveform_state_t *s = odj_live_waveform_state(node);
    s->source_buf = new (std::nothrow) odj_relaxed<float>[kRing]();
    s->render_buf = new (std::nothrow) float[ODJ_LIVE_WAVEFORM_MAX_POINTS]();
    s->g = odj_new_gaussian(64, 1.0);
    if (!s->source_buf || !s->render_buf || !s->g) {
        node->deinit(node);
        return nullptr;
    }
    s->point_count = 64.0f;
    s->samples_per_point = 60.0f;
    s->handle_soundcard_node_push = push;
    s->render = render;
    return node;
}

void odj_live_waveform_set_scale(odj_pipeline_node_t *node, float scale) {
    odj_live_waveform_state_t *s = odj_live_waveform_state(node);
    // A point wider than the ring would read the same samples over and over.
    if (!s || !(scale > 0.0f && scale <= float(kRing))) return;
    s->samples_per_point = scale;
    // The old kernel is freed only once its replacement exists, so a failed allocation keeps it
    // while the new scale already applies. Since render reads the kernel's width, this must not
    // run at the same time as render.
    if (odj_gaussian_t *g = odj_new_gaussian(int(scale), scale)) {
        odj_gaussian_free(s->g);
        s->g = g;
    }
}

// A negative or NaN count becomes 0 and draws nothing. A fraction is kept, and render rounds it
// up: 10.5 gives 11 points.
void odj_live_waveform_set_point_count(odj_pipeline_node_t *node, float n) {
    odj_live_waveform_state_t *s = odj_live_waveform_state(node);
    if (!s) return;
    s->point_count = n > 0.0f ? std::min(n, float(ODJ_LIVE_WAVEFORM_MAX_POINTS)) : 0.0f;
}

void odj_live_waveform_push(odj_pipeline_node_t *node, odj_pipeline_node_t *buffer_node, int stereo) {
    odj_live_waveform_state_t *s = odj_live_waveform_state(node);
    if (s && s->handle_soundcard_node_push) s->handle_soundcard_node_push(s, buffer_node, stereo);
}
