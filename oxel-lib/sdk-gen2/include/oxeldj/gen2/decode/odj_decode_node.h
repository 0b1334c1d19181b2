// The earlier generation's decode node: the SDK's windowed decoder, dressed as this generation's
// through the decode node's registration point. It has no separate refresh: its window move
// re-fills every layer itself and, while a discontinuity is laid in, extends a loop's chain of
// layers at both window ends. Its discontinuity operations (odj_decode_discon.h) live in a state
// of its own beside the SDK's node state.
//
// Threads: the node's owner (a deck's pipeline thread) makes every call; register and unregister
// while no node is being built.
#pragma once

#include "oxeldj/gen2/decode/odj_decode_discon.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_relaxed.h"

namespace odj_gen2 {

// What this generation keeps beside the SDK's node state (its generation_state).
typedef struct {
    odj_decode_discon_ops_t discon_ops;
    // A loop or a skip is laid in: the window move extends the loop's layers at the window's ends.
    // The pipeline thread writes it; views may read it.
    odj_relaxed<bool> discon_is_active;
} odj_decode_node_ext_t;

// Decode nodes built from now on are this generation's (odj_gen2_install calls it).
void odj_decode_gen2_register();
// Decode nodes built from now on are the current generation's again (nodes built before keep
// what they are).
void odj_decode_gen2_unregister();

// The state of a node built while this generation was registered; null for any other node.
odj_decode_node_ext_t *odj_decode_node_ext(odj_pipeline_node_t *node);

// The node's window move: the head moves by `offset` samples of play time (a loop's layers taken
// into account), then every layer re-fills (an empty list first gets a continuous layer under the
// head), a laid-in loop's layers are extended at both window ends, and the layers the window left
// behind go. The node's refresh_layers does the same without moving.
[[nodiscard]] odj_error_type_t odj_decode_move_window(odj_pipeline_node_t *node, double offset);

}  // namespace odj_gen2
