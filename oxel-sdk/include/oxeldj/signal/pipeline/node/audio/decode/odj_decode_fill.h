// Layer fill: each refresh a layer drops the packets that left the window or its own range,
// decides at most one batch to decode (forward after its last packet, backward before its first,
// or, when empty, the part the window covers), seeks there, primes the decoder when the codec
// needs it and decodes the batch into packet records.
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"

struct odj_decode_profile {
    uint8_t is_valid;
    int64_t seek_target;  // song position in samples
    int32_t packet_count;
    odj_decode_dir_t dir;
    int32_t av_seek_flag;
    odj_decode_packet_justify_t justify;  // not used
    uint8_t requires_garbage;
    uint8_t seek_has_discontinuity;
};

// Installs fill and seek_and_decode.
void odj_decode_layer_init_fill_api(odj_decode_layer_t *layer);

void odj_decode_layer_fill(odj_decode_layer_t *layer, odj_pipeline_node_t *node);
void odj_decode_layer_seek_and_decode(odj_decode_layer_t *layer, odj_pipeline_node_t *node,
                                      odj_decode_profile_t *profile);

// ---- Another generation's fill (odj_decode_node_generation.h) ---------------------------------------
// The rules by which such a generation decides a batch in a direction.
typedef struct {
    bool (*can_fill)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir);
    int32_t (*fill_packet_count)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir);
    int64_t (*seek_target)(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_dir_t dir,
                           int32_t packet_count);
} odj_decode_fill_rules_t;

// The batch for profile->dir by `rules`: a frame seek to the rules' target, marked as a
// discontinuity, when the direction can fill and needs at least one packet; otherwise false with
// profile->is_valid 0.
bool odj_decode_layer_build_profile_by_rules(const odj_decode_fill_rules_t *rules, odj_decode_layer_t *layer,
                                             odj_pipeline_node_t *node, odj_decode_profile_t *profile);
// Drops the packets outside the window and the layer, then decodes a forward and a back batch as
// the layer's build_decode_profile decides (nothing without a packet estimate of a sample at least).
void odj_decode_layer_fill_by_profiles(odj_decode_layer_t *layer, odj_pipeline_node_t *node);
