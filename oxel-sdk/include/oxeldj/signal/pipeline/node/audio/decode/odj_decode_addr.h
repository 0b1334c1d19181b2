// Decode addresses: one point of the decoder expressed at once as play time since the last window
// reset (transport), song position (origin) and index in the window buffer (buffer), each as an
// integer and a double, plus beat-grid values (one unit is a bar of four beats).
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

// Tolerance of coordinate equality and of the test whether the play head moved.
inline constexpr double odj_eps = 1e-5;

typedef enum {
    ODJ_ADDR_COORD_ORIGIN = 0,
    ODJ_ADDR_COORD_TRANSPORT = 1,
    ODJ_ADDR_COORD_OUT_BUF = 2,
} odj_decode_addr_coord_t;

typedef enum {
    ODJ_ADDR_SUBSPACE_D = 0,
    ODJ_ADDR_SUBSPACE_I = 1,
    ODJ_ADDR_SUBSPACE_BG = 2,
} odj_decode_addr_subspace_t;

typedef struct odj_decode_addr odj_decode_addr_t;
typedef struct odj_decode_layer odj_decode_layer_t;

// The coordinates every block reads of every packet (play time and window index) come first, in
// one stretch of memory.
struct odj_decode_addr {
    int64_t transport_i;
    double transport_d;
    int32_t buf_i;
    uint8_t has_valid_buf;
    uint8_t has_valid_origin;
    double buf_d;
    double transport_bg;
    int64_t origin_i;
    double origin_d;
    double origin_bg;
    void (*copy)(const odj_decode_addr_t *src, odj_decode_addr_t *dst);
    bool (*equal)(const odj_decode_addr_t *a, const odj_decode_addr_t *b, odj_decode_addr_coord_t coord);
    bool (*less_than)(const odj_decode_addr_t *a, const odj_decode_addr_t *b, odj_decode_addr_coord_t coord);
    bool (*greater_than)(const odj_decode_addr_t *a, const odj_decode_addr_t *b, odj_decode_addr_coord_t coord);
    void (*update_buf_i_for_node_head)(odj_decode_addr_t *addr, odj_pipeline_node_t *node);
};

// Every coordinate and flag zero, the five operations set.
void odj_decode_init_addr(odj_decode_addr_t *addr);

// Installs the node's address operations (get_win_start_addr ... get_d_offset_for_beatgrid_dist)
// into the decode node's state.
void odj_decode_init_node_addr_api(odj_pipeline_node_t *node);

// Rounding of every coordinate: to nearest, halves away from zero.
int64_t odj_decode_round(double v);

// The song position at the address's play time, rounded to a frame, from the layer whose core holds
// that play time; `otherwise` where no layer does, and then `*in_layer` (when given) is false.
int64_t odj_decode_origin_i_at_play_time(odj_pipeline_node_t *node, const odj_decode_addr_t *addr, int64_t otherwise,
                                         bool *in_layer = nullptr);

// The frame of a window starting at play time `win_start` that play time `transport_i` falls on;
// beyond the range of the index it is held at its ends, far outside the window either way.
inline int32_t odj_decode_buf_index(int64_t win_start, int64_t transport_i) {
    const int64_t d = transport_i - win_start;
    return static_cast<int32_t>(d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : d);
}
