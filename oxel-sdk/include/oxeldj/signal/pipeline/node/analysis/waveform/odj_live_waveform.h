// The live waveform: the recent signal of a mixer node. The audio thread pushes every 512-frame
// block of the node into a ring; the UI thread reduces the newest stretch of the ring to a short
// row of points (render_buf) for the live waveform view to draw.
//
// Threads: the push runs on the analog audio cycle thread, everything else on the UI thread. The
// ring's samples and the push head are relaxed atomics: the view may draw a block that is partly
// the newer one, which a scope shows as it would any other moment of the signal.
#pragma once

#include <atomic>
#include <cstdint>

#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_relaxed.h"

inline constexpr int ODJ_LIVE_WAVEFORM_RING_SAMPLES = 45124;
inline constexpr int ODJ_LIVE_WAVEFORM_MAX_POINTS = 128;
inline constexpr int ODJ_LIVE_WAVEFORM_BLOCK_FRAMES = 512;

struct odj_soundcard_node;

typedef struct odj_live_waveform_state odj_live_waveform_state_t;
struct odj_live_waveform_state {
    struct odj_soundcard_node *soundcard_node;  // not set
    odj_relaxed<float> *source_buf;             // owned: the ring of ODJ_LIVE_WAVEFORM_RING_SAMPLES samples
    float *render_buf;                          // owned: ODJ_LIVE_WAVEFORM_MAX_POINTS points
    float point_count;                          // 64 by default, at most ODJ_LIVE_WAVEFORM_MAX_POINTS
    float samples_per_point;                    // 60 by default
    float source_win_w;                         // span of the ring being rendered; grows to its target
    odj_relaxed<float> source_push_head;        // where the next block goes (audio thread writes)
    float source_render_head;
    float source_push_tail;  // not used
    float source_render_tail;
    odj_gaussian_t *g;  // owned; only its width is used
    // Audio thread: channel 0 of the mixer node's block into the ring (every second float of a
    // stereo buffer, every float of a mono one).
    void (*handle_soundcard_node_push)(odj_live_waveform_state_t *state, odj_pipeline_node_t *buffer_node, int stereo);
    // UI thread: fills render_buf from the newest stretch of the ring.
    void (*render)(odj_pipeline_node_t *node);
};

inline odj_live_waveform_state_t *odj_live_waveform_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_live_waveform_state_t *>(node->state) : nullptr;
}

// nullptr when memory runs out.
odj_pipeline_node_t *odj_new_live_waveform();
// samples_per_point = scale, and a gaussian of width and blur `scale` replaces the old one (the
// old one stays when the new one cannot be made).
void odj_live_waveform_set_scale(odj_pipeline_node_t *node, float scale);
// point_count = n, kept within 0 .. ODJ_LIVE_WAVEFORM_MAX_POINTS (the size of render_buf).
void odj_live_waveform_set_point_count(odj_pipeline_node_t *node, float n);
// The mixer's step: hands the block to the node's push when the node is set (audio thread).
void odj_live_waveform_push(odj_pipeline_node_t *node, odj_pipeline_node_t *buffer_node, int stereo);
