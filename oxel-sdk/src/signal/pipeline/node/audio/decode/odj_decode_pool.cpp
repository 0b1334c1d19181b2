/*
 * Two singly linked free lists, one of layers and one of packets, let records be reused instead of
 * going back to the heap. A take pops the head of a list, or allocates when the list is empty or
 * there is no pool; a give pushes the record in front, so the last one given is the next one
 * taken. Nothing here locks. Freeing a pool releases just the records lying in its lists, so one
 * that is still taken stays allocated and keeps a pointer to the freed pool.
 */
#include "signal/pipeline/node/audio/decode/odj_decode_pool.h"

#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

odj_decode_layer_t *alloc_layer(odj_decode_pool_t *pool) {
    // Counted before the allocation, so a failed attempt counts too. The pre-filling passes a null
    // pool and leaves the count at zero.
    if (pool) pool->fresh_allocs++;
    return static_cast<odj_decode_layer_t *>(std::calloc(1, sizeof(odj_decode_layer_t)));
}

odj_decode_packet_t *alloc_packet(odj_decode_pool_t *pool) {
    if (pool) pool->fresh_allocs++;
    auto *p = static_cast<odj_decode_packet_t *>(std::calloc(1, sizeof(odj_decode_packet_t)));
    if (!p) return nullptr;
    p->av_packet = av_packet_alloc();
    p->av_frame = av_frame_alloc();
    // One of the two may exist without the other. FFmpeg's free functions accept a pointer to
    // null, so one path cleans up every combination.
    if (!p->av_packet || !p->av_frame) {
        av_packet_free(&p->av_packet);
        av_frame_free(&p->av_frame);
        std::free(p);
        return nullptr;
    }
    return p;
}

void destroy_packet(odj_decode_packet_t *p) {
    av_packet_free(&p->av_packet);
    av_frame_free(&p->av_frame);
    std::free(p);
}

}  // namespace

odj_decode_pool_t *odj_decode_pool_new(int layer_count, int packet_count) {
    auto *pool = static_cast<odj_decode_pool_t *>(std::calloc(1, sizeof(odj_decode_pool_t)));
    if (!pool) return nullptr;
    for (int i = 0; i < layer_count; i++) {
        // A record that cannot be allocated is skipped: the pool then starts with fewer, and later
        // takes allocate what is lacking.
        if (odj_decode_layer_t *l = alloc_layer(nullptr)) odj_decode_pool_give_layer(pool, l);
    }
    for (int i = 0; i < packet_count; i++) {
        if (odj_decode_packet_t *p = alloc_packet(nullptr)) odj_decode_pool_give_packet(pool, p);
    }
    return pool;
}

void odj_decode_pool_free(odj_decode_pool_t *pool) {
    if (!pool) return;
    while (odj_decode_layer_t *l = pool->free_layers) {
        pool->free_layers = l->next;
        std::free(l);
    }
    while (odj_decode_packet_t *p = pool->free_packets) {
        pool->free_packets = p->next;
        destroy_packet(p);
    }
    std::free(pool);
}

odj_decode_layer_t *odj_decode_pool_take_layer(odj_decode_pool_t *pool) {
    odj_decode_layer_t *l = pool ? pool->free_layers : nullptr;
    if (!l) {
        l = alloc_layer(pool);
        if (l) l->pool = pool;
        return l;
    }
    pool->free_layers = l->next;
    *l = odj_decode_layer_t{};
    l->pool = pool;
    return l;
}

void odj_decode_pool_give_layer(odj_decode_pool_t *pool, odj_decode_layer_t *layer) {
    if (!layer) return;
    if (!pool) {
        std::free(layer);
        return;
    }
    layer->prev = nullptr;
    layer->next = pool->free_layers;
    pool->free_layers = layer;
}

odj_decode_packet_t *odj_decode_pool_take_packet(odj_decode_pool_t *pool) {
    odj_decode_packet_t *p = pool ? pool->free_packets : nullptr;
    if (!p) {
        p = alloc_packet(pool);
        if (p) p->pool = pool;
        return p;
    }
    pool->free_packets = p->next;
    // The reset below would wipe both FFmpeg pointers and leak what they own, so they are carried
    // across it.
    AVPacket *pkt = p->av_packet;
    AVFrame *frame = p->av_frame;
    *p = odj_decode_packet_t{};
    p->av_packet = pkt;
    p->av_frame = frame;
    p->pool = pool;
    return p;
}

void odj_decode_pool_give_packet(odj_decode_pool_t *pool, odj_decode_packet_t *packet) {
    if (!packet) return;
    if (!pool) {
        destroy_packet(packet);
        return;
    }
    // Dropping the references returns the data to FFmpeg's own buffer pools; the structures stay.
    av_packet_unref(packet->av_packet);
    av_frame_unref(packet->av_frame);
    packet->prev = nullptr;
    packet->next = pool->free_packets;
    pool->free_packets = packet;
}
