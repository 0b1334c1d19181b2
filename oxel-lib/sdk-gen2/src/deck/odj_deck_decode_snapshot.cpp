/*
 * Copies a deck's decode window, read head and layer list into a fixed-size record that another
 * caller picks up later. The atomic flag `requested` hands that record back and forth: while it is
 * non-zero the publishing side may fill the record, and storing 0 passes it on; while it is 0 the
 * taking side may copy it, and storing 1 asks for the next one. With one caller on each side, the
 * record is never written and read at once. Packets of all kept layers share one array, in which
 * each layer has a start index and a count.
 */
#include "oxeldj/gen2/deck/odj_deck_decode_snapshot.h"

#include <cmath>

#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"

namespace odj_gen2 {
namespace decode_snapshot {
namespace {

void take_points(const odj_decode_layer_t &layer, odj_decode_snapshot_layer_t *out) {
    out->points[ODJ_DECODE_SNAPSHOT_CORE_START] = layer.core_start.transport_d;
    out->points[ODJ_DECODE_SNAPSHOT_LEAD_IN_START] = layer.lead_in_start.transport_d;
    out->points[ODJ_DECODE_SNAPSHOT_LEAD_IN_END] = layer.lead_in_end.transport_d;
    out->points[ODJ_DECODE_SNAPSHOT_CORE_END] = layer.core_end.transport_d;
    out->points[ODJ_DECODE_SNAPSHOT_LEAD_OUT_START] = layer.lead_out_start.transport_d;
    out->points[ODJ_DECODE_SNAPSHOT_LEAD_OUT_END] = layer.lead_out_end.transport_d;
}

// The layer's packets from the still's first free place on; the walk ends where the room does.
void take_packets(const odj_decode_layer_t &layer, odj_decode_snapshot_t *still, odj_decode_snapshot_layer_t *out) {
    // Layers fill the shared array back to back: if the first layer stored 3 packets, the second
    // gets first_packet 3.
    out->first_packet = still->packet_count;
    out->packet_count = 0;
    out->more_packets = false;
    for (const odj_decode_packet_t *p = layer.first_packet; p; p = p->next) {
        // Tested before storing, so a list that exactly fills the array is not marked as cut. Once
        // the array is full, a later layer that has packets keeps a count of 0 with more_packets
        // set.
        if (still->packet_count == ODJ_DECODE_SNAPSHOT_PACKET_MAX) {
            out->more_packets = true;
            return;
        }
        still->packets[still->packet_count++] = {p->start_addr.transport_d, p->end_addr.transport_d};
        ++out->packet_count;
    }
}

}  // namespace
}  // namespace decode_snapshot

void odj_decode_snapshot_fill(odj_pipeline_node_t *node, odj_decode_snapshot_t *out) {
    if (!out) return;
    // Cleared before the early return below, which leaves the remaining fields as they were; they
    // mean something only when has_decode_node is true.
    out->has_decode_node = false;
    out->layer_count = 0;
    out->more_layers = false;
    out->packet_count = 0;
    odj_decode_node_state_t *d = odj_decode_node_state(node);
    if (!d || !d->get_win_start_addr || !d->get_win_end_addr) return;
    odj_decode_addr_t start{}, end{};
    d->get_win_start_addr(node, &start);
    d->get_win_end_addr(node, &end);
    out->win_start = start.transport_d;
    out->win_end = end.transport_d;
    out->head_transport = d->head.transport_d;
    out->head_origin = d->head.origin_d;
    out->head_origin_i = d->head.origin_i;
    out->win_start_bg = start.transport_bg;
    const double unit = d->get_d_offset_for_beatgrid_dist ? d->get_d_offset_for_beatgrid_dist(node, 1.0) : 0.0;
    // A missing callback, NaN, infinity, zero or a negative distance all end up as 0.0.
    out->grid_unit_samples = std::isfinite(unit) && unit > 0.0 ? unit : 0.0;
    const odj_decode_layer_t *layer = d->first_layer;
    for (; layer && out->layer_count < ODJ_DECODE_SNAPSHOT_LAYER_MAX; layer = layer->next) {
        odj_decode_snapshot_layer_t &kept = out->layers[out->layer_count++];
        decode_snapshot::take_points(*layer, &kept);
        decode_snapshot::take_packets(*layer, out, &kept);
    }
    // Non-null only when the loop stopped at the layer limit with layers still to go.
    out->more_layers = layer != nullptr;
    out->has_decode_node = true;
}

void odj_deck_publish_decode_snapshot(odj_deck_t *deck) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext || ext->decode_snapshot.requested.load(std::memory_order_acquire) == 0) return;
    const odj_dj_deck_state_t *s = odj_dj_deck_state(deck);
    // A deck without a state still gets an answer, with has_decode_node false, so the request does
    // not stay pending.
    odj_decode_snapshot_fill(s ? s->decode_node : nullptr, &ext->decode_snapshot.record);
    // The release store comes after the fill, so a taker that reads 0 with acquire sees the whole
    // record.
    ext->decode_snapshot.requested.store(0, std::memory_order_release);
}

bool odj_deck_take_decode_snapshot(odj_deck_t *deck, odj_decode_snapshot_t *out) {
    odj_deck_extension_t *ext = odj_deck_extension(deck);
    if (!ext || !out || ext->decode_snapshot.requested.load(std::memory_order_acquire) != 0) return false;
    *out = ext->decode_snapshot.record;
    // Stored only after the copy, because the publisher may overwrite the record as soon as it
    // sees 1.
    ext->decode_snapshot.requested.store(1, std::memory_order_release);
    return true;
}

}  // namespace odj_gen2
