// Where a decode node of another SDK generation differs from this one's: that generation's own
// library registers a record of functions here once, at start, before any node is built. A node
// built while a record is registered keeps that record for its whole life: the record dresses the
// node (its window move, its own state beside the node's) and every layer the node makes, and frees
// what it added when the node goes. With nothing registered a node is this generation's, unchanged.
//
// Threads: registered on the program's main thread before any deck starts; read when a node is
// built (the deck manager's thread) and by the node's own pipeline thread.
#pragma once

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

struct odj_decode_node_state;

typedef struct {
    // At the end of odj_new_decode_node: sets the generation's operations and its own state
    // (odj_decode_node_state_t generation_state). False when that fails: the node is freed.
    bool (*dress_node)(odj_pipeline_node_t *node);
    // For every layer the node makes, before the layer gets the ranges of its kind.
    void (*dress_layer)(odj_pipeline_node_t *node, odj_decode_layer_t *layer);
    // When the node's state goes: frees what dress_node added (the layers are still linked).
    void (*release_node)(struct odj_decode_node_state *state);
} odj_decode_node_generation_t;

// The record must outlive every node built with it; null takes it away (nodes built before keep
// theirs).
void odj_decode_node_set_generation(const odj_decode_node_generation_t *generation);
// The registered record, or null.
const odj_decode_node_generation_t *odj_decode_node_generation();
