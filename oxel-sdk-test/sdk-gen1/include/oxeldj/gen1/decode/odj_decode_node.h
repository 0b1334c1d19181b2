// The earliest generation's decode node: the SDK's windowed decoder, dressed through the decode
// node's registration point. Its window move refreshes every layer itself (the deck's cycle moves
// the window or, with the head at rest, refreshes it); a layer with packets decides its batches by
// this generation's rules below; and a layer accumulates every packet that intersects the output
// buffer, without the current generation's test of a packet's decode error.
//
// Threads: the node's owner (a deck's pipeline thread) makes every call; register and unregister
// while no node is being built.
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_fill.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

namespace odj_gen1 {

// Decode nodes built from now on are this generation's (odj_gen1_install).
void odj_decode_gen1_register();
// Decode nodes built from now on are the current generation's again (tests).
void odj_decode_gen1_unregister();

// This generation's layer rules for a fill in direction `dir`. Positions are play time; the window
// is the node head's, from its play time minus the back count to plus the forward count.
// Forward: the last packet ends before the layer's lead-out end and before the window end. Back:
// the first packet starts after both the lead-in start and the window start, whatever the
// discontinuity. Any other direction, or a layer without the packet asked about: false.
bool odj_decode_layer_can_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir);
// Packets to decode, ceil(n / estimated_packet_sample_count): forward n = window end - last packet
// end, back n = first packet start - window start; 0 when n is not positive or there is no packet
// estimate of at least one sample.
int32_t odj_decode_layer_fill_packet_count(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir);
// Forward: the last packet's end (song samples); back: the first packet's start minus
// `packet_count` estimated packets, truncated; 0 for any other direction.
int64_t odj_decode_layer_seek_target(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir,
                                     int32_t packet_count);

}  // namespace odj_gen1
