// The earliest generation's deck DSP node: a pass-through stage between a deck's player and its
// mixer station, with an EQ node that processes nothing yet. Blocks are 256 frames of one or two
// interleaved channels; the node's own buffer holds one such block of two channels, so no call
// takes more than two.
#pragma once

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"

namespace odj_gen1 {

inline constexpr int ODJ_DECK_DSP_NODE_FRAMES = 256;
inline constexpr int ODJ_DECK_DSP_NODE_MAX_CHANNELS = 2;

// Both left null: the EQ has no stages of its own yet.
typedef struct {
    odj_pipeline_node_t *eq_node;
    odj_pipeline_node_t *filter_node;
} odj_basic_eq_state_t;

typedef struct {
    float in_buf[ODJ_DECK_DSP_NODE_FRAMES * ODJ_DECK_DSP_NODE_MAX_CHANNELS];
    odj_pipeline_node_t *eq_node;      // a basic EQ node, owned by this state
    odj_pipeline_node_t *filter_node;  // none yet
} odj_deck_dsp_node_state_t;

// A node with an empty state and no operations. nullptr when out of memory.
odj_pipeline_node_t *odj_new_basic_eq_node();

// A node with a zeroed state holding a basic EQ node, and no operations; freeing it frees the EQ
// node too. nullptr when out of memory.
odj_pipeline_node_t *odj_new_deck_dsp_node();

// The node's state (nullptr for a null node).
odj_deck_dsp_node_state_t *odj_deck_dsp_node_state(odj_pipeline_node_t *node);

// Copies channel_count x 256 samples from `in` to `out` (the sample count is not used: a block is
// always 256 frames). ODJ_ERROR_BAD_COMMAND, copying nothing, for a channel count outside 1-2 or a
// missing node or buffer.
[[nodiscard]] odj_error_type_t odj_deck_dsp_node_process_buffer(odj_pipeline_node_t *node, const float *in, float *out,
                                                                int channel_count, int sample_count);
// Keeps channel_count x 256 samples of `in` in the node's in_buf; the same refusals.
[[nodiscard]] odj_error_type_t odj_deck_dsp_node_push_buffer(odj_pipeline_node_t *node, const float *in,
                                                             int channel_count);
// Copies channel_count x 256 samples of the node's in_buf to `out`; the same refusals.
[[nodiscard]] odj_error_type_t odj_deck_dsp_node_pull_buffer(odj_pipeline_node_t *node, float *out, int channel_count,
                                                             int sample_count);

}  // namespace odj_gen1
