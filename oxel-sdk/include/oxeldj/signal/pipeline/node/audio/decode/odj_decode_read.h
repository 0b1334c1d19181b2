// What the time-scale nodes read of a decode node: the window's span in play time, frames copied
// out of it from a play time on, and the head's play time. The stretchers take the decoded audio
// through these alone and never the node's state, so the window's layout stays the node's own.
//
// Threads: the deck's pipeline thread, between two updates of the node (the window moves on the
// next one). Real-time safe: no locks, no allocation.
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

// The window as it stands: its first frame's play time and its length.
typedef struct {
    bool readable;   // false: no node, or a node without a window to read
    int64_t first;   // play time of the window's first frame
    int32_t frames;  // frames in the window
} odj_decode_window_t;

// What a read gave.
typedef struct {
    int32_t frames;  // frames copied, from the first asked for on; the rest of `out` is untouched
} odj_decode_read_t;

// The window's span (readable false, all else 0, for a null node or one without a window buffer).
[[nodiscard]] odj_decode_window_t odj_decode_node_window(odj_pipeline_node_t *node);

// Copies up to `frames` frames of the window from play time `position` on into `out` as
// interleaved stereo (2 x `frames` floats; a mono song's one channel feeds both). The read starts
// at the window frame `position` falls in, counted whole frames from the window's start (a
// position before the window reads from its first frame), and stops at the window's end.
[[nodiscard]] odj_decode_read_t odj_decode_node_read_frames(odj_pipeline_node_t *node, double position, int32_t frames,
                                                            float *out);

// The head's play time (0 for a null node).
[[nodiscard]] double odj_decode_node_head_position(odj_pipeline_node_t *node);
