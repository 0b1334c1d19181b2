/*
 * Makes a deck pipeline node that carries audio through unchanged. Processing copies input
 * straight to output, while push stores a block in the node's in_buf and pull copies it back out.
 * Each copy moves a full block of ODJ_DECK_DSP_NODE_FRAMES per channel, whatever sample count the
 * caller passes. The node also owns an EQ node, which none of these copies go through.
 */
#include "oxeldj/gen1/signal/odj_deck_dsp_node.h"

#include <cstring>

namespace odj_gen1 {

namespace {

// The null check matters for a half-built node: odj_new_deck_dsp_node tears one down when its EQ
// node cannot be made.
void dsp_node_release(odj_deck_dsp_node_state_t *state) {
    if (state->eq_node) state->eq_node->deinit(state->eq_node);
}

// The floats of one block of `channel_count` channels; 0 for a count the node cannot hold (three
// channels would run past in_buf).
size_t dsp_node_block_samples(int channel_count) {
    if (channel_count < 1 || channel_count > ODJ_DECK_DSP_NODE_MAX_CHANNELS) return 0;
    return size_t(channel_count) * ODJ_DECK_DSP_NODE_FRAMES;
}

odj_error_type_t dsp_node_copy(const float *from, float *to, int channel_count) {
    const size_t samples = dsp_node_block_samples(channel_count);
    if (!from || !to || samples == 0) return ODJ_ERROR_BAD_COMMAND;
    // Tolerates overlapping buffers, so input and output may be the same block.
    std::memmove(to, from, samples * sizeof(float));
    return ODJ_ERROR_OKAY;
}

}  // namespace

odj_pipeline_node_t *odj_new_basic_eq_node() { return odj_new_pipeline_node_with_state<odj_basic_eq_state_t>(); }

odj_pipeline_node_t *odj_new_deck_dsp_node() {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_deck_dsp_node_state_t, dsp_node_release>();
    if (!node) return nullptr;
    odj_deck_dsp_node_state_t *state = odj_deck_dsp_node_state(node);
    state->eq_node = odj_new_basic_eq_node();
    if (!state->eq_node) {
        node->deinit(node);
        return nullptr;
    }
    return node;
}

odj_deck_dsp_node_state_t *odj_deck_dsp_node_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_deck_dsp_node_state_t *>(node->state) : nullptr;
}

odj_error_type_t odj_deck_dsp_node_process_buffer(odj_pipeline_node_t *node, const float *in, float *out,
                                                  int channel_count, int /*sample_count*/) {
    if (!odj_deck_dsp_node_state(node)) return ODJ_ERROR_BAD_COMMAND;
    return dsp_node_copy(in, out, channel_count);
}

odj_error_type_t odj_deck_dsp_node_push_buffer(odj_pipeline_node_t *node, const float *in, int channel_count) {
    odj_deck_dsp_node_state_t *state = odj_deck_dsp_node_state(node);
    return state ? dsp_node_copy(in, state->in_buf, channel_count) : ODJ_ERROR_BAD_COMMAND;
}

odj_error_type_t odj_deck_dsp_node_pull_buffer(odj_pipeline_node_t *node, float *out, int channel_count,
                                               int /*sample_count*/) {
    // A pull leaves in_buf as it was, so a second pull gives the same block until a push replaces
    // it.
    odj_deck_dsp_node_state_t *state = odj_deck_dsp_node_state(node);
    return state ? dsp_node_copy(state->in_buf, out, channel_count) : ODJ_ERROR_BAD_COMMAND;
}

}  // namespace odj_gen1
