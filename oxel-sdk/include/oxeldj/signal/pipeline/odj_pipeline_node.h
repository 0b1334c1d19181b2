// Pipeline node: one record of state plus a fixed set of operations, so decks, the mixer and the
// views drive every audio producer and consumer through the same calls. There is no graph object:
// a node that needs upstream data keeps a pointer to the upstream node; the owner calls
// update_wait once per cycle on its own thread. An operation a kind does not provide stays null.
#pragma once

#include <pthread.h>
#include <cstdint>
#include <memory>
#include <new>

#include "oxeldj/system/odj_error.h"

typedef enum {
    ODJ_PIPELINE_ADDRESS_GLOBAL_PCM = 0,
    ODJ_PIPELINE_ADDRESS_GLOBAL_BEATGRID = 1,
    ODJ_PIPELINE_ADDRESS_DECODE_BUF = 2,
    ODJ_PIPELINE_ADDRESS_DECODE = 3,
    ODJ_PIPELINE_ADDRESS_DECODE_BEATGRID = 4,
    ODJ_PIPELINE_ADDRESS_SOURCE_PCM = 5,
    ODJ_PIPELINE_ADDRESS_FILE_SEEK = 6,
} odj_pipeline_address_space_t;

typedef enum {
    ODJ_PIPELINE_TIMEBASE_PCM_44100 = 0,
    ODJ_PIPELINE_TIMEBASE_PCM_48000 = 1,
    ODJ_PIPELINE_TIMEBASE_PCM_96000 = 2,
    ODJ_PIPELINE_TIMEBASE_SECONDS = 3,
    ODJ_PIPELINE_TIMEBASE_BEATS = 4,
} odj_pipeline_timebase_t;

typedef struct {
    odj_pipeline_address_space_t space;
    int64_t i_val;
    uint64_t u_val;
    double d_val;
} odj_pipeline_addr_t;

typedef struct {
    double d_val;
    uint32_t u_val;
    int32_t i_val;
    odj_pipeline_timebase_t timebase;
} odj_pipeline_mark_t;

// Per-node window bookkeeping. Every node has one; no node kind relies on it after construction
// (the decoder keeps its window in its own state).
typedef struct {
    odj_pipeline_addr_t addr;
    uint64_t ext_ref_addr;
    odj_pipeline_mark_t source_mark;
    uint32_t int_ref_addr_index;
    uint32_t source_mark_index;
    int32_t len;
    int32_t fwd_len;
    int32_t back_len;
    int32_t fwd_valid_index;
    int32_t back_valid_index;
} odj_pipeline_window_state_t;

typedef struct {
    int32_t data_start;
    int32_t data_end;
} odj_pipeline_window_state_valid_data_t;

typedef struct odj_pipeline_node odj_pipeline_node_t;

// Operations in slot order.
struct odj_pipeline_node {
    void *state;
    void (*deinit)(odj_pipeline_node_t *node);
    void (*deinit_state)(odj_pipeline_node_t *node);
    odj_pipeline_window_state_t *window_state;
    odj_error_type_t (*move_window)(odj_pipeline_node_t *node, double offset);
    odj_error_type_t (*reset_window)(odj_pipeline_node_t *node, double coord);
    odj_error_type_t (*resize_window)(odj_pipeline_node_t *node, double coord, uint32_t len);
    float *(*get_data)(odj_pipeline_node_t *node);
    void (*update_wait)(odj_pipeline_node_t *node);
    void (*update_cb)(odj_pipeline_node_t *node);
    pthread_t *thread;
    odj_error_type_t (*open)(odj_pipeline_node_t *node);
    odj_error_type_t (*close)(odj_pipeline_node_t *node);
};

typedef enum {
    ODJ_AUDIO_BUFFER_MONO = 1,
    ODJ_AUDIO_BUFFER_STEREO = 2,
} odj_audio_buffer_stereo_mode_t;

// The buffer always holds 2 x sample_count floats whatever the mode; stereo is interleaved L, R.
typedef struct {
    int32_t sample_count;
    odj_audio_buffer_stereo_mode_t stereo_mode;
    float *buffer;
} odj_audio_buffer_node_state_t;

// A zeroed node with a fresh window state (both valid indexes -1) and the generic deinit.
// nullptr when out of memory. Node kinds build theirs with odj_new_pipeline_node_with_state.
odj_pipeline_node_t *odj_new_pipeline_node();

// The generic deinit: deinit_state when set, then the window state and the node itself.
void odj_pipeline_node_deinit(odj_pipeline_node_t *node);

// ---- Owning a node --------------------------------------------------------------------------------
// A node that is freed (its kind's deinit, state and all) when its owner goes.
struct odj_pipeline_node_deleter {
    void operator()(odj_pipeline_node_t *node) const { node->deinit(node); }
};
using odj_pipeline_node_ptr = std::unique_ptr<odj_pipeline_node_t, odj_pipeline_node_deleter>;

// ---- Calling a node's operations ------------------------------------------------------------------
// Each skips an operation the node's kind does not provide.
inline void odj_pipeline_node_deinit_state(odj_pipeline_node_t *node) {
    if (node->deinit_state) node->deinit_state(node);
}
inline void odj_pipeline_node_update_wait(odj_pipeline_node_t *node) {
    if (node->update_wait) node->update_wait(node);
}
// nullptr from a kind without data.
inline float *odj_pipeline_node_get_data(odj_pipeline_node_t *node) {
    return node->get_data ? node->get_data(node) : nullptr;
}

// ---- Building a node kind -------------------------------------------------------------------------
template <typename S>
void odj_pipeline_state_keeps_nothing(S *) {}

// A node carrying a value-initialised state of type S, whose deinit_state calls `release` (the
// kind's clean-up of what the state points to) and then destroys the state. nullptr, with nothing
// left allocated, when the node or the state cannot be allocated. The kind then sets its own fields
// and operations; when one of its own allocations fails, node->deinit(node) frees everything made
// so far, so `release` must accept a state that is only partly filled.
template <typename S, void (*release)(S *) = odj_pipeline_state_keeps_nothing<S>>
[[nodiscard]] odj_pipeline_node_t *odj_new_pipeline_node_with_state() {
    odj_pipeline_node_t *node = odj_new_pipeline_node();
    if (!node) return nullptr;
    S *state = new (std::nothrow) S{};
    if (!state) {
        odj_pipeline_node_deinit(node);
        return nullptr;
    }
    node->state = state;
    node->deinit_state = [](odj_pipeline_node_t *n) {
        S *s = static_cast<S *>(n->state);
        if (!s) return;
        release(s);
        delete s;
        n->state = nullptr;
    };
    return node;
}

// A node whose get_data returns the buffer; its owner writes the buffer directly (no update_wait).
odj_pipeline_node_t *odj_new_audio_buffer_node(int buffer_sample_count, odj_audio_buffer_stereo_mode_t stereo_mode);

// Window-state helpers, kept in the interface for tools.
bool odj_pipeline_window_state_get_valid_indexes(const odj_pipeline_window_state_t *window_state,
                                                 odj_pipeline_window_state_valid_data_t *valid_data);
[[nodiscard]] odj_error_type_t odj_pipeline_window_state_move(odj_pipeline_window_state_t *window_state,
                                                              int32_t offset);
[[nodiscard]] odj_error_type_t odj_pipeline_window_state_reset(odj_pipeline_window_state_t *window_state, double coord);
[[nodiscard]] odj_error_type_t odj_pipeline_window_state_resize(odj_pipeline_window_state_t *window_state, double coord,
                                                                uint32_t len);
bool odj_pipeline_window_contains_address_range(const odj_pipeline_window_state_t *window_state, double start,
                                                double end);
void odj_pipeline_window_print(const odj_pipeline_window_state_t *window_state);
