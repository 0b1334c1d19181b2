// Recycled layer and packet records of one decode node. Layers and packets come and go at the
// window edges many times a second; taking them from free lists keeps the deck's pipeline thread
// from allocating in steady play. Only the owning pipeline thread touches a pool.
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"

struct odj_decode_pool {
    odj_decode_layer_t *free_layers;
    odj_decode_packet_t *free_packets;
    // Records the pool had to allocate because its free lists were empty.
    int64_t fresh_allocs;
};

odj_decode_pool_t *odj_decode_pool_new(int layer_count, int packet_count);
void odj_decode_pool_free(odj_decode_pool_t *pool);

// A zeroed layer (nullptr only when memory runs out). Without a pool it is allocated.
odj_decode_layer_t *odj_decode_pool_take_layer(odj_decode_pool_t *pool);
void odj_decode_pool_give_layer(odj_decode_pool_t *pool, odj_decode_layer_t *layer);

// A zeroed packet record that owns an empty FFmpeg packet and frame (nullptr only when memory
// runs out).
odj_decode_packet_t *odj_decode_pool_take_packet(odj_decode_pool_t *pool);
void odj_decode_pool_give_packet(odj_decode_pool_t *pool, odj_decode_packet_t *packet);
