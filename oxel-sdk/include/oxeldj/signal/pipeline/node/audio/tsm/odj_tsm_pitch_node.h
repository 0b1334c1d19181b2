// Varispeed node: with key lock off a deck plays at a new speed by resampling its decode window,
// so pitch and tempo change together like a turntable. Each block reads the window between the
// two play-time coordinates the deck's platter chose (they may run backwards or stand still, for
// scratching and nudging) with linear interpolation and a gain ramp for the anti-pop fades. The
// window's frames come through the decode node's read (odj_decode_read.h).
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

typedef struct {
    uint8_t stereo;
    int32_t channel_count;             // 2 when stereo, else 1
    int32_t sample_count;              // frames per block
    double rate;                       // not used by this node
    float *out_buffer;                 // owned: sample_count x channel_count floats, interleaved
    odj_pipeline_node_t *decode_node;  // the deck's decode node, not owned
    double decode_start_coord;         // play time of the block's first position (set by the deck)
    double decode_end_coord;           // play time of the block's end position (set by the deck)
    double decode_buf_ref_coord;       // not used
    float start_fade_val;              // gain at the block's start
    float end_fade_val;                // gain the block ramps towards
    // The window frames a block reads, copied out of the decode node as interleaved stereo
    // (owned): room for the whole window, made with the node.
    float *in_frames;
    int32_t in_capacity;  // frames
} odj_tsm_pitch_node_state_t;

// The node with a zeroed output buffer, update_wait and deinit_state. A mono window feeds both
// channels of a stereo node. nullptr when out of memory.
odj_pipeline_node_t *odj_new_tsm_pitch_node(bool stereo, int sample_count, odj_pipeline_node_t *decode_node);

// Zeroes channel_count x sample_count floats of the output.
void odj_tsm_pitch_node_clear_out_buf(odj_pipeline_node_t *node);

// The deck's side: the node is driven only through these (a null node is ignored).
// The next block reads from `start` to `end` (play time), its gain ramping from `start_fade` to
// `end_fade`.
void odj_tsm_pitch_node_set_span(odj_pipeline_node_t *node, double start, double end, float start_fade, float end_fade);
// Only the span's start: where the next block takes over.
void odj_tsm_pitch_node_set_start(odj_pipeline_node_t *node, double start);
// The span collapsed to `coord`: the head stands there with nothing played yet.
void odj_reset_tsm_pitch_node(odj_pipeline_node_t *node, double coord);
// The span's ends as last set (0 for a null node).
double odj_tsm_pitch_node_span_start(odj_pipeline_node_t *node);
double odj_tsm_pitch_node_span_end(odj_pipeline_node_t *node);

// The node's state (nullptr for a null node).
inline odj_tsm_pitch_node_state_t *odj_tsm_pitch_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_tsm_pitch_node_state_t *>(node->state) : nullptr;
}
