/*
 * Builds decode layers, which map a stretch of the song onto play time with a lead-in, a core and
 * a lead-out, and supplies the functions behind their pointers. new_layer takes a layer from the
 * node's pool and wires it; the continuous, loop and skip constructors then place its addresses.
 * Packets hang in a doubly linked list in play order, which the fill extends and trims. Buffer
 * indices must be updated for the current head before accum, which uses them to pick the packets
 * to render. deinit releases the packets and returns the layer to the pool.
 */
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_layer.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_fill.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "signal/pipeline/node/audio/decode/odj_decode_pool.h"

namespace {

// ---- Ranges -----------------------------------------------------------------------------------

double fade_len(odj_pipeline_node_t *node) { return static_cast<double>(odj_decode_node_state(node)->layer_fade_len); }

// Half the crossfade at each join of a loop; the deck's loop record carries it.
double loop_fade_len(odj_pipeline_node_t *node) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    // Without a loop record the fade is 0, so the lead-in and lead-out shrink to the core's own
    // bounds.
    return s->loop_state ? static_cast<double>(s->loop_state->fade_len) : 0.0;
}

// A layer's gain at a play time depends on its start addresses only between the earliest and the
// latest of them, and likewise for its end: moving one set of fades changes the frames between
// the earliest and the latest of the old and new addresses, and no others.
struct FadeSpan {
    double from = 0.0, to = 0.0;

    explicit FadeSpan(std::initializer_list<const odj_decode_addr_t *> addrs) {
        // Seeding from the first address keeps the initial 0.0 from stretching the span down to
        // the start of play time. The list must therefore hold at least one address.
        from = to = (*addrs.begin())->transport_d;
        add(addrs);
    }
    void add(std::initializer_list<const odj_decode_addr_t *> addrs) {
        for (const odj_decode_addr_t *a : addrs) {
            from = std::min(from, a->transport_d);
            to = std::max(to, a->transport_d);
        }
    }
};

void set_end_ranges_marking(odj_pipeline_node_t *node, odj_decode_layer_t *layer, double end, double fade) {
    // The old addresses have to be read before the setter overwrites them. If the end moves from
    // 1000 to 1500 in play time with a fade of 100, the old set covers 900 to 1100 and the new one
    // 1400 to 1600, so 900 to 1600 is marked.
    FadeSpan span{&layer->lead_out_start, &layer->core_end, &layer->lead_out_end};
    odj_decode_layer_set_end_ranges(node, layer, end, fade);
    // These are the same fields as above, now holding the new positions.
    span.add({&layer->lead_out_start, &layer->core_end, &layer->lead_out_end});
    odj_decode_node_mark_changed(node, span.from, span.to);
}

void set_start_ranges_marking(odj_pipeline_node_t *node, odj_decode_layer_t *layer, double start, double fade) {
    // As with the end, the old positions are taken first; otherwise frames that the former fade-in
    // covered would not be marked.
    FadeSpan span{&layer->lead_in_start, &layer->core_start, &layer->lead_in_end};
    odj_decode_layer_set_start_ranges(node, layer, start, fade);
    span.add({&layer->lead_in_start, &layer->core_start, &layer->lead_in_end});
    odj_decode_node_mark_changed(node, span.from, span.to);
}

// The layer becomes one pass of the loop and fades at both ends like every other pass: the pass
// next to it fades in or out over the same span, so their gains sum to 1 across the join.
void truncate_to_loop(odj_decode_layer_t *layer, odj_pipeline_node_t *node, double start_d, double end_d) {
    // The fill reads this type when an empty layer begins inside the window, and for a loop it may
    // start reading as early as the loop start.
    layer->back_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_LOOP;
    layer->fwd_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_LOOP;
    // The fade lies on both sides of each bound. With a loop from 1000 to 5000 and a fade of 64,
    // the lead-in runs from 936 to 1064 and the lead-out from 4936 to 5064. An edited loop comes
    // through here too, so all six addresses are set afresh.
    set_start_ranges_marking(node, layer, start_d, loop_fade_len(node));
    set_end_ranges_marking(node, layer, end_d, loop_fade_len(node));
}

void truncate_to_skip(odj_decode_layer_t *layer, odj_pipeline_node_t *node, double depart_d, double) {
    // The start ranges and the back type are left alone, so a layer that began as a loop pass or
    // after a skip keeps its fade-in. The destination argument plays no part.
    layer->fwd_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_SKIP;
    set_end_ranges_marking(node, layer, depart_d, fade_len(node));
}

void untruncate(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    layer->back_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_NONE;
    layer->fwd_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_NONE;
    // A fade of 0 puts the three addresses of an end on one point, so the song starts and stops
    // without a fade.
    set_start_ranges_marking(node, layer, 0.0, 0.0);
    set_end_ranges_marking(node, layer, odj_decode_node_state(node)->song_pcm_duration, 0.0);
}

// ---- Address operations -----------------------------------------------------------------------

bool between(const odj_decode_addr_t *lo, const odj_decode_addr_t *a, const odj_decode_addr_t *hi,
             odj_decode_addr_coord_t coord) {
    // Both ends are inclusive, so an address exactly on a bound shared by two ranges counts as
    // inside both.
    return (lo->less_than(lo, a, coord) || lo->equal(lo, a, coord)) &&
           (a->less_than(a, hi, coord) || a->equal(a, hi, coord));
}

bool contains_core_addr(odj_decode_layer_t *layer, const odj_decode_addr_t *addr, odj_decode_addr_coord_t coord) {
    return between(&layer->core_start, addr, &layer->core_end, coord);
}

bool contains_addr(odj_decode_layer_t *layer, const odj_decode_addr_t *addr, odj_decode_addr_coord_t coord) {
    // Unlike the core test this takes in the fades, so during a crossfade both adjoining layers
    // can contain the same play time.
    return between(&layer->lead_in_start, addr, &layer->lead_out_end, coord);
}

// Runs over every packet of the window every block: the index is set here, as each address's own
// operation sets it, instead of through a call per address.
void update_buf_coords_for_head(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    // Indices are worked out against the window's first frame, so they go stale as soon as the
    // head moves.
    const int64_t win_start = s->head.transport_i - static_cast<int64_t>(s->win_back_sample_count);
    auto place = [win_start](odj_decode_addr_t *a) {
        a->buf_i = odj_decode_buf_index(win_start, a->transport_i);
        // The fractional index is copied from the whole one, so the two agree.
        a->buf_d = a->buf_i;
    };
    for (odj_decode_addr_t *a : {&layer->core_start, &layer->core_end, &layer->lead_in_start, &layer->lead_in_end,
                                 &layer->lead_out_start, &layer->lead_out_end}) {
        place(a);
    }
    for (odj_decode_packet_t *p = layer->first_packet; p; p = p->next) {
        place(&p->start_addr);
        place(&p->end_addr);
    }
}

double origin_d_coord_for_transport_d_coord(odj_decode_layer_t *layer, double t) {
    // One frame of play time is one frame of song, anchored at init_addr. If that pairs song
    // position 1000 with play time 5000, then 5200 gives 1200 and 4900 gives 900. Nothing is
    // clamped or wrapped into the loop, so a time far enough before the anchor gives a negative
    // position.
    return layer->init_addr.origin_d + (t - layer->init_addr.transport_d);
}

// ---- Packet list ------------------------------------------------------------------------------

bool is_empty(odj_decode_layer_t *layer) { return !layer->first_packet && !layer->last_packet; }

void prepend_packet(odj_decode_layer_t *layer, odj_decode_packet_t *packet) {
    if (!layer || !packet) return;
    // The packet's old links are overwritten, so it must not be in another list. Nothing is sorted
    // here: the caller must know that the packet plays before the present first one.
    packet->prev = nullptr;
    packet->next = layer->first_packet;
    if (layer->first_packet) layer->first_packet->prev = packet;
    layer->first_packet = packet;
    // A lone packet is both first and last; is_empty relies on both pointers being set or null
    // together.
    if (!layer->last_packet) layer->last_packet = packet;
    layer->debug_packet_counter++;
}

void append_packet(odj_decode_layer_t *layer, odj_decode_packet_t *packet) {
    if (!layer || !packet) return;
    packet->next = nullptr;
    // The old last packet has to be linked before last_packet is replaced below.
    packet->prev = layer->last_packet;
    if (layer->last_packet) layer->last_packet->next = packet;
    layer->last_packet = packet;
    if (!layer->first_packet) layer->first_packet = packet;
    layer->debug_packet_counter++;
}

void insert_packet_after(odj_decode_layer_t *layer, odj_decode_packet_t *packet, odj_decode_packet_t *target) {
    if (!layer || !packet) return;
    // No target means the end of the list. This branch also ensures that target->next exists
    // further down.
    if (!target || target == layer->last_packet) {
        append_packet(layer, packet);
        return;
    }
    packet->prev = target;
    packet->next = target->next;
    // The old successor must be relinked while target->next still points to it.
    target->next->prev = packet;
    target->next = packet;
    layer->debug_packet_counter++;
}

void insert_packet_before(odj_decode_layer_t *layer, odj_decode_packet_t *packet, odj_decode_packet_t *target) {
    if (!layer || !packet) return;
    // No target means the front of the list, which the back fill uses when the layer holds no
    // packets yet. Past this branch target->prev exists.
    if (!target || target == layer->first_packet) {
        prepend_packet(layer, packet);
        return;
    }
    packet->next = target;
    packet->prev = target->prev;
    target->prev->next = packet;
    target->prev = packet;
    layer->debug_packet_counter++;
}

bool can_remove_packet(odj_decode_layer_t *layer, odj_pipeline_node_t *node, odj_decode_packet_t *packet) {
    // False for null also ends the fill's trimming loops.
    if (!layer || !packet) return false;
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    const double win_start = static_cast<double>(s->head.transport_i - s->win_back_sample_count);
    const double win_end = static_cast<double>(s->head.transport_i + s->win_fwd_sample_count);
    const double start = packet->start_addr.transport_d;
    const double end = packet->end_addr.transport_d;
    // The comparisons are strict, so a packet that just touches the window stays: with a window
    // starting at 1000, one ending at 1000 is kept and one ending at 999 may go. The lead-in side
    // is widened by back_reach_sample_count because the fill decodes that far ahead of the
    // lead-in, and would otherwise see those packets removed again.
    return start > win_end || start > layer->lead_out_end.transport_d || end < win_start ||
           end < layer->lead_in_start.transport_d - static_cast<double>(layer->back_reach_sample_count);
}

void remove_packet(odj_decode_layer_t *layer, odj_decode_packet_t *packet) {
    if (!layer || !packet) return;
    if (packet->prev) packet->prev->next = packet->next;
    if (packet->next) packet->next->prev = packet->prev;
    // The ends move on through the packet's own links, so this must come before those links are
    // cleared.
    if (layer->first_packet == packet) layer->first_packet = packet->next;
    if (layer->last_packet == packet) layer->last_packet = packet->prev;
    packet->next = packet->prev = nullptr;
    layer->debug_packet_counter--;
    // This comes last because the packet is given up here; callers must take the next one from the
    // layer, not from the removed packet.
    packet->deinit(packet);
}

void get_first_packet_addr(odj_decode_layer_t *layer, odj_decode_addr_t *addr) {
    // With no packets the caller's address is left as it was, so it needs a usable value
    // beforehand.
    if (layer->first_packet) *addr = layer->first_packet->start_addr;
}

void get_last_packet_addr(odj_decode_layer_t *layer, odj_decode_addr_t *addr) {
    // Gives where the last packet starts, not where it ends.
    if (layer->last_packet) *addr = layer->last_packet->start_addr;
}

odj_decode_packet_t *get_packet_containing_addr(odj_decode_layer_t *, const odj_decode_addr_t *) { return nullptr; }

// ---- Accumulation and teardown ----------------------------------------------------------------

void accum(odj_decode_layer_t *layer, odj_pipeline_node_t *node) {
    const odj_decode_node_state_t *s = odj_decode_node_state(node);
    for (odj_decode_packet_t *p = layer->first_packet; p; p = p->next) {
        // Most of the window's packets lie outside the frames an update renders (as the renderers
        // tell from the same addresses): they are passed over before any call.
        if (p->start_addr.buf_i >= s->render_to || p->end_addr.buf_i < s->render_from) continue;
        // A packet with a decode error stays in the list to hold its place in play time, but adds
        // no sound.
        if (!p->has_decode_error && p->intersects_out_buf(p, node) && !odj_decode_layer_packet_is_silent(layer, p)) {
            p->render_to_out_buf(p, layer, node);
        }
    }
}

void deinit(odj_decode_layer_t *layer) {
    if (!layer) return;
    odj_decode_packet_t *p = layer->first_packet;
    while (p) {
        // The link is read first because the packet may not be touched after its deinit.
        odj_decode_packet_t *next = p->next;
        p->deinit(p);
        p = next;
    }
    // The list is emptied before the layer goes back, so the pool does not receive pointers to
    // released packets.
    layer->first_packet = layer->last_packet = nullptr;
    odj_decode_pool_give_layer(layer->pool, layer);
}

odj_decode_layer_t *new_layer(odj_pipeline_node_t *node, const odj_decode_addr_t *ref) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    if (!s || !ref) return nullptr;
    odj_decode_layer_t *layer = odj_decode_pool_take_layer(s->pool);
    // Null is a normal outcome when the pool has no layer to give, and the constructors pass it on
    // to their callers.
    if (!layer) return nullptr;
    odj_decode_layer_init_addr_api(layer);
    odj_decode_layer_init_fill_api(layer);
    odj_decode_layer_init_packet_api(layer);
    layer->accum = accum;
    layer->truncate_to_loop = truncate_to_loop;
    layer->retruncate_loop = truncate_to_loop;
    layer->truncate_to_skip = truncate_to_skip;
    layer->untruncate = untruncate;
    layer->deinit = deinit;
    // The reference is copied and becomes the anchor between song position and play time, so it
    // must be in place before the constructors set the ranges.
    layer->init_addr = *ref;
    // Running after all the pointers are set lets the generation replace them; the ranges are not
    // placed yet at this point.
    if (s->generation && s->generation->dress_layer) s->generation->dress_layer(node, layer);
    return layer;
}

}  // namespace

void odj_decode_layer_init_addr_api(odj_decode_layer_t *layer) {
    layer->contains_core_addr = contains_core_addr;
    layer->contains_addr = contains_addr;
    layer->update_buf_coords_for_head = update_buf_coords_for_head;
    layer->origin_d_coord_for_transport_d_coord = origin_d_coord_for_transport_d_coord;
}

void odj_decode_layer_init_packet_api(odj_decode_layer_t *layer) {
    layer->is_empty = is_empty;
    layer->prepend_packet = prepend_packet;
    layer->append_packet = append_packet;
    layer->insert_packet_after = insert_packet_after;
    layer->insert_packet_before = insert_packet_before;
    layer->can_remove_packet = can_remove_packet;
    layer->remove_packet = remove_packet;
    layer->get_first_packet_addr = get_first_packet_addr;
    layer->get_last_packet_addr = get_last_packet_addr;
    layer->get_packet_containing_addr = get_packet_containing_addr;
}

odj_decode_layer_t *odj_new_decode_continuous_layer(odj_pipeline_node_t *node, const odj_decode_addr_t *init_addr) {
    odj_decode_layer_t *layer = new_layer(node, init_addr);
    // Untruncating also serves as the first setup: no discontinuity at either end, and a range
    // from 0 to the song's duration.
    if (layer) untruncate(layer, node);
    return layer;
}

odj_decode_layer_t *odj_new_decode_loop_layer(odj_pipeline_node_t *node, const odj_decode_addr_t *loop_start_addr) {
    odj_decode_layer_t *layer = new_layer(node, loop_start_addr);
    if (!layer) return nullptr;
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // With a length of 4000 and a fade of 64, the lead-in runs from -64 to 64 around the loop
    // start and the lead-out from 3936 to 4064. A next pass starting at 4000 has its lead-in over
    // that same span. Without a loop record both values are 0 and every address falls on the loop
    // start.
    const double len = s->loop_state ? s->loop_state->pcm_len.load() : 0.0;
    const double f = loop_fade_len(node);
    layer->back_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_LOOP;
    layer->fwd_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_LOOP;
    // The ranges are the loop start moved in play time with the loop ignored, so each keeps the
    // song position that lies the same distance from the start.
    struct {
        odj_decode_addr_t *addr;
        double offset;
    } const ranges[] = {{&layer->lead_in_start, -f},
                        {&layer->lead_in_end, f},
                        {&layer->core_end, len},
                        {&layer->lead_out_start, len - f},
                        {&layer->lead_out_end, len + f}};
    layer->core_start = *loop_start_addr;
    for (const auto &r : ranges) {
        *r.addr = *loop_start_addr;
        // Each address begins as a full copy of the loop start, so the offset is measured from
        // there and not from the address before it in the table.
        s->offset_addr_by_transport_d_coord(node, r.addr, true, r.offset);
    }
    return layer;
}

odj_decode_layer_t *odj_new_decode_skip_layer(odj_pipeline_node_t *node, const odj_decode_addr_t *depart_addr) {
    odj_decode_layer_t *layer = new_layer(node, depart_addr);
    if (!layer) return nullptr;
    const double f = fade_len(node);
    layer->back_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_SKIP;
    layer->fwd_discon_type = ODJ_DECODE_LAYER_DISCON_TYPE_NONE;
    // The layer fades in around the given address and runs to the song's end without a fade: at
    // 2000 with a fade of 50, the lead-in spans 1950 to 2050. The setters are called directly
    // here, without the marking wrappers that truncation uses.
    odj_decode_layer_set_start_ranges(node, layer, depart_addr->origin_d, f);
    odj_decode_layer_set_end_ranges(node, layer, odj_decode_node_state(node)->song_pcm_duration, 0.0);
    return layer;
}

void odj_decode_layer_set_start_ranges(odj_pipeline_node_t *node, odj_decode_layer_t *layer, double start,
                                       double fade) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    // Positions are in song frames and are not clamped: a start of 0 with a fade of 50 asks for a
    // lead-in at -50. The node's converter then works out the address within this layer.
    for (auto [addr, at] : {std::pair{&layer->lead_in_start, start - fade}, std::pair{&layer->core_start, start},
                            std::pair{&layer->lead_in_end, start + fade}}) {
        odj_decode_init_addr(addr);
        s->addr_for_origin_d_coord_in_layer(node, layer, addr, at);
    }
}

void odj_decode_layer_set_end_ranges(odj_pipeline_node_t *node, odj_decode_layer_t *layer, double end, double fade) {
    odj_decode_node_state_t *s = odj_decode_node_state(node);
    for (auto [addr, at] : {std::pair{&layer->core_end, end}, std::pair{&layer->lead_out_start, end - fade},
                            std::pair{&layer->lead_out_end, end + fade}}) {
        // A layer from the pool may carry addresses from earlier use, so each is initialised
        // before it is placed.
        odj_decode_init_addr(addr);
        s->addr_for_origin_d_coord_in_layer(node, layer, addr, at);
    }
}
