// Decode layers: the ranges of each kind, truncation, the crossfade coefficient and the packet
// list.
#include <gtest/gtest.h>

#include "signal/decode_test_support.h"

namespace odj_decode_test {

namespace {

// Builds single decode layers against a real decode node and checks their ranges, fades and packet
// links directly, without decoding audio. Each test first moves the node's window to choose the
// head, then creates a layer from that head address, since transport positions count from it while
// origin positions count from the song's start. Packets carry only addresses and a length, which
// is enough for the list and for the removal rule. Each test ends by calling deinit on its layer
// while the node still exists.
class DecodeLayerTest : public OdjRootTest {
protected:
    odj_library_song_t song{};
    odj_library_audio_t audio{};
    odj_pipeline_node_ptr node;
    odj_decode_node_state_t *s = nullptr;
    odj_deck_control_loop_state_t loop{};

    void SetUp() override {
        OdjRootTest::SetUp();
        audio.av_sample_rate = 44100;
        audio.duration_pcm = 44100 * 60;
        song.audio = &audio;
        node.reset(odj_new_decode_node(&song, 5120, 5120));
        s = odj_decode_node_state(node.get());
        // The loop layer takes its length and fade from this struct through the node's state. It
        // starts zeroed, so a test that needs a loop must fill it before creating the layer.
        s->loop_state = &loop;
    }
    // Returns a copy of the head, so a test can pass its address on without pointing into the
    // node's state.
    odj_decode_addr_t head_at(double origin) {
        node->reset_window(node.get(), origin);
        return s->head;
    }
    // The coefficient is reached through the first packet, so the layer must hold at least one
    // packet before this is called.
    double coeff(odj_decode_layer_t *l, double t) {
        return l->first_packet->xfade_coeff_for_transport_d_coord(l->first_packet, l, t);
    }
    // The end address is exclusive: start 0 and length 10 give an end of 10, where the next packet
    // may start. The addresses are worked out for `l`, so the packet belongs with that layer.
    odj_decode_packet_t *packet_at(odj_decode_layer_t *l, int64_t start, int64_t len) {
        odj_decode_packet_t *p = odj_decode_new_packet_record(node.get());
        s->addr_for_origin_i_coord_in_layer(node.get(), l, &p->start_addr, start);
        s->addr_for_origin_i_coord_in_layer(node.get(), l, &p->end_addr, start + len);
        p->sample_count = len;
        return p;
    }
};

TEST_F(DecodeLayerTest, ContinuousLayerSpansTheSong) {
    odj_decode_addr_t h = head_at(1000);
    odj_decode_layer_t *l = odj_new_decode_continuous_layer(node.get(), &h);
    EXPECT_EQ(l->lead_in_start.origin_d, 0.0);
    // Transport is origin minus the head: the song's start is 0 - 1000 = -1000, and transport 250
    // is origin 1250.
    EXPECT_EQ(l->core_start.transport_d, -1000.0);
    EXPECT_EQ(l->lead_out_end.origin_d, 44100.0 * 60);
    EXPECT_EQ(l->back_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_NONE);
    EXPECT_EQ(l->fwd_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_NONE);
    EXPECT_DOUBLE_EQ(l->origin_d_coord_for_transport_d_coord(l, 250.0), 1250.0);
    EXPECT_TRUE(l->contains_core_addr(l, &h, ODJ_ADDR_COORD_TRANSPORT));
    EXPECT_TRUE(l->contains_addr(l, &l->core_start, ODJ_ADDR_COORD_TRANSPORT));  // ends included
    EXPECT_TRUE(l->is_empty(l));
    l->deinit(l);
}

TEST_F(DecodeLayerTest, TruncatedLayerStopsDeadWithoutFade) {
    odj_decode_addr_t h = head_at(0);
    odj_decode_layer_t *l = odj_new_decode_continuous_layer(node.get(), &h);
    l->truncate_to_skip(l, node.get(), 8000.0, 99999.0);
    EXPECT_EQ(l->fwd_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_SKIP);
    EXPECT_EQ(l->core_end.transport_d, 8000.0);
    l->append_packet(l, packet_at(l, 0, 1024));
    // The core is half open: its first sample plays, its end is the next layer's first sample.
    EXPECT_EQ(coeff(l, -0.001), 0.0);
    EXPECT_EQ(coeff(l, 0.0), 1.0);  // exactly the core start
    EXPECT_EQ(coeff(l, 7999.999), 1.0);
    EXPECT_EQ(coeff(l, 8000.0), 0.0);  // the core end
    // Both ends move this time, replacing the skip's end at 8000. With the head at 0, origin and
    // transport agree, so 1999 is one frame before the new core.
    l->truncate_to_loop(l, node.get(), 2000.0, 6000.0);
    EXPECT_EQ(l->back_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_LOOP);
    EXPECT_EQ(l->fwd_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_LOOP);
    EXPECT_EQ(l->core_start.origin_d, 2000.0);
    EXPECT_EQ(l->core_end.origin_d, 6000.0);
    EXPECT_EQ(coeff(l, 1999.0), 0.0);
    // The end returns to the song's full length of 2646000 frames, not to the earlier skip point.
    l->untruncate(l, node.get());
    EXPECT_EQ(l->core_end.origin_d, 44100.0 * 60);
    EXPECT_EQ(l->back_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_NONE);
    l->deinit(l);
}

TEST_F(DecodeLayerTest, LoopLayerCrossfadesAroundItsJoins) {
    // Each fade is centred on its join and reaches 300 frames to either side, so it lasts 600. The
    // core ends at 44100 + 88200 = 132300, which puts the lead-out at 132000 to 132600.
    loop.pcm_len = 88200;
    loop.fade_len = 300;
    odj_decode_addr_t start = head_at(44100);
    odj_decode_layer_t *l = odj_new_decode_loop_layer(node.get(), &start);
    EXPECT_EQ(l->lead_in_start.origin_d, 43800.0);
    EXPECT_EQ(l->lead_in_end.origin_d, 44400.0);
    EXPECT_EQ(l->lead_out_start.origin_d, 132000.0);
    EXPECT_EQ(l->lead_out_end.origin_d, 132600.0);
    EXPECT_EQ(l->core_end.origin_d, 132300.0);
    EXPECT_EQ(l->lead_in_start.transport_d, -300.0);
    EXPECT_EQ(l->lead_out_end.transport_d, 88500.0);
    l->append_packet(l, packet_at(l, 44100, 1024));
    // Transport 0 is 300 frames into the 600-frame fade, giving 0.5; at 150 it is 450 / 600 =
    // 0.75. At 88200 the ending pass is at 0.5 as the next one begins at 0.5, so the two add up to
    // 1.
    EXPECT_DOUBLE_EQ(coeff(l, 0.0), 0.5);  // half way through the fade-in
    EXPECT_DOUBLE_EQ(coeff(l, 150.0), 0.75);
    EXPECT_DOUBLE_EQ(coeff(l, 88200.0), 0.5);  // the join to the next pass
    EXPECT_DOUBLE_EQ(coeff(l, 44100.0), 1.0);
    EXPECT_EQ(coeff(l, 88600.0), 0.0);
    l->deinit(l);
}

TEST_F(DecodeLayerTest, PacketListKeepsItsEnds) {
    odj_decode_addr_t h = head_at(0);
    odj_decode_layer_t *l = odj_new_decode_continuous_layer(node.get(), &h);
    odj_decode_packet_t *a = packet_at(l, 0, 10), *b = packet_at(l, 10, 10), *c = packet_at(l, 20, 10);
    l->prepend_packet(l, a);
    l->prepend_packet(l, b);
    l->prepend_packet(l, c);
    EXPECT_EQ(l->first_packet, c);  // reverse order of arrival
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(l->last_packet, a);
    EXPECT_EQ(l->debug_packet_counter, 3);
    odj_decode_addr_t first, last;
    l->get_first_packet_addr(l, &first);
    l->get_last_packet_addr(l, &last);
    // Both calls give a packet's start: c begins at 20, and a begins at 0 although it ends at 10.
    // The list keeps the order of the calls and does not sort by position.
    EXPECT_EQ(first.origin_i, 20);
    EXPECT_EQ(last.origin_i, 0);

    odj_decode_packet_t *d = packet_at(l, 30, 10), *e = packet_at(l, 40, 10);
    // The new packet comes first in the arguments and the one it is placed beside second.
    l->insert_packet_after(l, d, b);   // c b d a
    l->insert_packet_before(l, e, c);  // e c b d a
    const odj_decode_packet_t *want[] = {e, c, b, d, a};
    int i = 0;
    for (odj_decode_packet_t *p = l->first_packet; p; p = p->next, i++) {
        ASSERT_EQ(p, want[i]);
        if (p->next) {
            EXPECT_EQ(p->next->prev, p);
        }
    }
    EXPECT_EQ(l->first_packet, e);
    // Each packet is the head when its turn comes, so the first pointer has to advance four times
    // while the last stays on a.
    for (odj_decode_packet_t *p : {e, c, b, d}) l->remove_packet(l, p);
    EXPECT_EQ(l->first_packet, a);
    EXPECT_EQ(l->last_packet, a);
    l->remove_packet(l, a);  // the only packet
    EXPECT_EQ(l->first_packet, nullptr);
    EXPECT_EQ(l->last_packet, nullptr);
    EXPECT_TRUE(l->is_empty(l));
    EXPECT_EQ(l->debug_packet_counter, 0);
    // A null packet is ignored by both calls, leaving the list empty.
    l->remove_packet(l, nullptr);
    l->append_packet(l, nullptr);
    EXPECT_TRUE(l->is_empty(l));
    l->deinit(l);
}

TEST_F(DecodeLayerTest, PacketsOutsideTheWindowOrLayerCanGo) {
    odj_decode_addr_t h = head_at(50000);
    odj_decode_layer_t *l = odj_new_decode_continuous_layer(node.get(), &h);
    // The end is a song position: 52000 lies 2000 frames past the head, inside the window of 44880
    // to 55120, so the packet at 52001 can go because of the layer's end alone.
    l->truncate_to_skip(l, node.get(), 52000.0, 0.0);
    struct Case {
        int64_t start, len;
        bool removable;
    } const cases[] = {
        {50000, 1024, false},               // around the head
        {50000 - 5120 - 1025, 1024, true},  // ends before the window start
        {50000 - 5121, 1024, false},        // straddles the window start
        {52001, 100, true},                 // starts after the layer's end
        {51999, 100, false},
        {50000 + 5121, 10, true},  // after the window end
    };
    // A packet may go only when it lies wholly outside. The second case ends at 43855 + 1024 =
    // 44879, one frame short of the window, while the third starts at 44879 and reaches into it.
    // These packets never join the layer, so the test releases each one itself.
    for (const Case &c : cases) {
        odj_decode_packet_t *p = packet_at(l, c.start, c.len);
        EXPECT_EQ(l->can_remove_packet(l, node.get(), p), c.removable) << c.start;
        p->deinit(p);
    }
    EXPECT_FALSE(l->can_remove_packet(l, node.get(), nullptr));
    l->deinit(l);
}

}  // namespace
}  // namespace odj_decode_test
