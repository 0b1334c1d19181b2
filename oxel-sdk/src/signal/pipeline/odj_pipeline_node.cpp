/*
 * Builds and frees pipeline nodes, each owning a window state, and adds an audio buffer node whose
 * state owns its samples. Nodes are freed through their deinit pointer, which releases state,
 * window and node together. The window functions track which part of a window holds valid data as
 * it moves.
 */
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

#include <algorithm>
#include <cstdlib>

odj_pipeline_node_t *odj_new_pipeline_node() {
    auto *node = static_cast<odj_pipeline_node_t *>(std::calloc(1, sizeof(odj_pipeline_node_t)));
    if (!node) return nullptr;
    auto *ws = static_cast<odj_pipeline_window_state_t *>(std::calloc(1, sizeof(odj_pipeline_window_state_t)));
    if (!ws) {
        std::free(node);
        return nullptr;
    }
    // calloc leaves zeros, but 0 is a real index; -1 marks that nothing is valid yet.
    ws->fwd_valid_index = -1;
    ws->back_valid_index = -1;
    node->window_state = ws;
    node->deinit = odj_pipeline_node_deinit;
    return node;
}

// Also the cleanup for half-built nodes. The state goes first because its teardown still needs the
// node; the caller's pointer is dead afterwards.
void odj_pipeline_node_deinit(odj_pipeline_node_t *node) {
    if (!node) return;
    odj_pipeline_node_deinit_state(node);
    std::free(node->window_state);
    std::free(node);
}

namespace {

float *audio_buffer_get_data(odj_pipeline_node_t *node) {
    auto *s = static_cast<odj_audio_buffer_node_state_t *>(node->state);
    return s ? s->buffer : nullptr;
}

// May meet a state whose buffer was never allocated; freeing null does nothing.
void release_audio_buffer(odj_audio_buffer_node_state_t *s) { std::free(s->buffer); }

}  // namespace

odj_pipeline_node_t *odj_new_audio_buffer_node(int buffer_sample_count, odj_audio_buffer_stereo_mode_t stereo_mode) {
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_audio_buffer_node_state_t, release_audio_buffer>();
    if (!node) return nullptr;
    auto *s = static_cast<odj_audio_buffer_node_state_t *>(node->state);
    // Clamped before the cast to size_t below, where a negative count would become huge. With 0
    // the extra float still makes the request non-empty, so a null result means out of memory.
    s->sample_count = std::max(buffer_sample_count, 0);
    s->stereo_mode = stereo_mode;
    // Two floats per frame whatever the mode, so a mono buffer can be read as stereo safely.
    s->buffer = static_cast<float *>(std::calloc(2 * static_cast<size_t>(s->sample_count) + 1, sizeof(float)));
    node->get_data = audio_buffer_get_data;
    if (!s->buffer) {
        node->deinit(node);
        return nullptr;
    }
    return node;
}

// False leaves the output untouched: both indexes at -1 or both at len mean no valid data. With
// len 100, back -1 and forward 100, the range is 0 to 99, both ends included.
bool odj_pipeline_window_state_get_valid_indexes(const odj_pipeline_window_state_t *ws,
                                                 odj_pipeline_window_state_valid_data_t *valid) {
    if (!ws || !valid) return false;
    if (ws->fwd_valid_index == -1 && ws->back_valid_index == -1) return false;
    if (ws->fwd_valid_index == ws->len && ws->fwd_valid_index == ws->back_valid_index) return false;
    valid->data_start = ws->back_valid_index == -1 ? 0 : ws->back_valid_index;
    valid->data_end = ws->fwd_valid_index == ws->len ? ws->len - 1 : ws->fwd_valid_index;
    return true;
}

// Subtracts in 64 bits so extreme offsets can't overflow, then clamps to -1..len. With len 100,
// back 10 and forward 90, an offset of 30 gives -1 and 60, which reads as the range 0 to 60.
odj_error_type_t odj_pipeline_window_state_move(odj_pipeline_window_state_t *ws, int32_t offset) {
    if (!ws) return ODJ_ERROR_OKAY;
    auto clamp = [ws](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -1, ws->len)); };
    ws->fwd_valid_index = clamp(static_cast<int64_t>(ws->fwd_valid_index) - offset);
    ws->back_valid_index = clamp(static_cast<int64_t>(ws->back_valid_index) - offset);
    return ODJ_ERROR_OKAY;
}

odj_error_type_t odj_pipeline_window_state_reset(odj_pipeline_window_state_t *, double) { return ODJ_ERROR_OKAY; }

odj_error_type_t odj_pipeline_window_state_resize(odj_pipeline_window_state_t *, double, uint32_t) {
    return ODJ_ERROR_OKAY;
}

bool odj_pipeline_window_contains_address_range(const odj_pipeline_window_state_t *, double, double) { return false; }

void odj_pipeline_window_print(const odj_pipeline_window_state_t *) {}
