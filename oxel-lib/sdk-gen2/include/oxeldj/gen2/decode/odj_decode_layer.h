// The earlier generation's layer operations: cutting a layer to a loop or at a skip's departure,
// and the fill, which decides each direction through can_fill, fill_packet_count and seek_target
// (the layer's can_fill and build_decode_profile), then decodes with the SDK's seek_and_decode.
// A loop layer carries the loop record it was cut to.
//
// Positions are song samples (origin) unless said to be play time (transport). "Before the
// window" and "after the window" use the window of the node's head: from the head's play time
// minus the back count to the head's play time plus the forward count.
#pragma once

#include <cstdint>

#include "oxeldj/gen2/deck/odj_deck_control_state.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_fill.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace odj_gen2 {

// The discontinuity types of a layer's ends, as this generation names them.
inline constexpr odj_decode_layer_discon_type_t ODJ_DECODE_DISCON_NONE = ODJ_DECODE_LAYER_DISCON_TYPE_NONE;
inline constexpr odj_decode_layer_discon_type_t ODJ_DECODE_DISCON_SKIP = ODJ_DECODE_LAYER_DISCON_TYPE_SKIP;
inline constexpr odj_decode_layer_discon_type_t ODJ_DECODE_DISCON_LOOP = ODJ_DECODE_LAYER_DISCON_TYPE_LOOP;

// Sets this generation's operations on a layer the node just made.
void odj_decode_layer_dress(odj_pipeline_node_t *node, odj_decode_layer_t *layer);

// The loop record the layer carries (`_loop_state`): the one it was last cut to, null for a skip's
// cut or a layer never cut.
odj_deck_loop_state_t *odj_decode_layer_loop_state(const odj_decode_layer_t *layer);

// The layer operation `truncate`. SKIP: the core ends at `origin`, the lead-out runs from origin - the node's
// layer_fade_len to origin + it, and the forward discontinuity becomes SKIP. LOOP with a loop
// record: both discontinuities LOOP, the core from the loop's start to its end, each join faded
// over the loop's fade_len on both sides. The layer remembers the loop record (none for a skip).
void _truncate(odj_pipeline_node_t *node, odj_decode_layer_t *layer, odj_deck_control_state_t *controls,
               odj_decode_layer_discon_type_t type, odj_deck_loop_state_t *loop_state, double origin);

// The layer's end goes back to the song's end (core end and lead-out at its duration) and nothing
// follows it any more; its start stays.
void odj_decode_layer_untruncate_end(odj_pipeline_node_t *node, odj_decode_layer_t *layer);

// Forward: the last packet (or, in an empty layer, the layer's first frame in the window) ends
// before the lead-out end and before the window end. Back: with no back discontinuity, a first
// packet that starts after the lead-in start and after the window start, at a song position above
// 0; with a LOOP back discontinuity the same whatever its song position; after a SKIP never.
bool odj_decode_layer_can_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir);

// Packets to decode in the direction, ceil(n / estimated_packet_sample_count) for the play time n
// the window still needs there; 0 when nothing is needed or the node has no packet estimate of at
// least 1 sample. A batch never spans more than the window.
int32_t odj_decode_layer_fill_packet_count(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir);

// Where the batch starts: forward at the last packet's end (in an empty layer, the layer's first
// frame in the window); back `packet_count` estimated packets before the first packet's start;
// never before the song's start.
int64_t odj_decode_layer_seek_target(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir,
                                     int32_t packet_count);

// The batch for profile->dir, or false (profile->is_valid 0) when there is none.
bool odj_decode_layer_build_decode_profile(odj_decode_layer_t *layer, odj_pipeline_node_t *node,
                                           odj_decode_profile_t *profile);

// Drops the packets outside the window and the layer, then decodes a forward and a back batch
// where the window needs them.
void odj_decode_layer_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node);

// One pass of the loop: a layer cut to `loop_state` whose loop start plays at play time
// `start_transport_d`. Null when the node has no layer record left.
odj_decode_layer_t *odj_new_decode_loop_pass(odj_pipeline_node_t *node, double start_transport_d,
                                             odj_deck_loop_state_t *loop_state);

}  // namespace odj_gen2
