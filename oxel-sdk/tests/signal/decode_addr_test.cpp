// Decode addresses: comparisons in each coordinate and the node's conversions between play time,
// song position, buffer position and beat-grid units.
#include <gtest/gtest.h>

#include <cmath>

#include "signal/decode_test_support.h"

namespace odj_decode_test {

namespace {

// Checks the address arithmetic first on addresses built by hand, then through a decode node with
// a window of 5120 samples on each side of its head. An address carries its own method pointers,
// so it must be initialised before a comparison is called through it. The node tests use the
// shared state s: the head fixes where the window lies, and a layer, where one exists, ties play
// time to song position. Without a layer the node still computes a song position but marks it
// invalid. The fixture's song, audio and performance records stay reachable by the node, so a test
// can change them between calls.
odj_decode_addr_t addr_at(double origin_d, double transport_d = 0, double buf_d = 0) {
    odj_decode_addr_t a;
    odj_decode_init_addr(&a);
    // Only the floating-point fields are filled in, so a difference between two of these addresses
    // can only come from them, not from origin_i, transport_i or buf_i.
    a.origin_d = origin_d;
    a.transport_d = transport_d;
    a.buf_d = buf_d;
    return a;
}

TEST(DecodeAddrTest, ComparisonsPerCoordinate) {
    odj_decode_addr_t a = addr_at(100.4), b = addr_at(99.6), c = addr_at(100.6);
    EXPECT_TRUE(a.equal(&a, &b, ODJ_ADDR_COORD_ORIGIN));  // both round to 100
    EXPECT_FALSE(a.equal(&a, &c, ODJ_ADDR_COORD_ORIGIN));
    EXPECT_TRUE(a.less_than(&a, &c, ODJ_ADDR_COORD_ORIGIN));
    EXPECT_TRUE(c.greater_than(&c, &a, ODJ_ADDR_COORD_ORIGIN));

    // Play time is compared with a tolerance instead of by rounding: 5e-6 apart counts as equal,
    // 0.1 apart does not.
    odj_decode_addr_t t1 = addr_at(0, 10.0), t2 = addr_at(0, 10.0 + 5e-6), t3 = addr_at(0, 10.1);
    EXPECT_TRUE(t1.equal(&t1, &t2, ODJ_ADDR_COORD_TRANSPORT));
    EXPECT_FALSE(t1.equal(&t1, &t3, ODJ_ADDR_COORD_TRANSPORT));
    EXPECT_TRUE(t1.less_than(&t1, &t3, ODJ_ADDR_COORD_TRANSPORT));
    odj_decode_addr_t u1 = addr_at(0, 0, 3.0), u2 = addr_at(0, 0, 4.0);
    EXPECT_TRUE(u1.less_than(&u1, &u2, ODJ_ADDR_COORD_OUT_BUF));
    EXPECT_FALSE(u1.equal(&u1, &u2, ODJ_ADDR_COORD_OUT_BUF));

    // These two coordinate values compare nothing. Even an address against itself is not equal,
    // which rules out a silent fallback to one of the other coordinates.
    for (int coord : {3, 4}) {
        const auto k = static_cast<odj_decode_addr_coord_t>(coord);
        EXPECT_FALSE(a.equal(&a, &a, k));
        EXPECT_FALSE(a.less_than(&b, &c, k));
        EXPECT_FALSE(a.greater_than(&c, &b, k));
    }
    // Left uninitialised on purpose: copy has to fill in the method pointers as well as the
    // numbers, or calls through the copy would fail.
    odj_decode_addr_t copy;
    a.copy(&c, &copy);
    EXPECT_EQ(copy.origin_d, 100.6);
    EXPECT_EQ(copy.equal, a.equal);
}

class DecodeNodeAddrTest : public OdjRootTest {
protected:
    // Declared before node so that they are destroyed after it; song points at audio and perf, and
    // the node is given the address of song.
    odj_library_song_t song{};
    odj_library_audio_t audio{};
    odj_library_performance_t perf{};
    odj_pipeline_node_ptr node;
    odj_decode_node_state_t *s = nullptr;

    void SetUp() override {
        OdjRootTest::SetUp();
        audio.av_sample_rate = 44100;
        audio.duration_pcm = 44100 * 60;
        // At 44100 Hz, 120 BPM makes a beat 22050 samples long.
        perf.bpm = 120;
        perf.has_beat_grid = true;
        perf.beat_grid_start_sample = 1000;
        song.audio = &audio;
        song.performance = &perf;
        node.reset(odj_new_decode_node(&song, 5120, 5120));  // the file does not exist: silent
        s = odj_decode_node_state(node.get());
    }
    // One continuous layer on a head at play time 0 and song position `origin`.
    odj_decode_layer_t *lay_continuous(double origin) {
        // The reset comes first because the layer is built from s->head: play time 0 then matches
        // origin, and each later song position is origin plus play time.
        node->reset_window(node.get(), origin);
        odj_decode_layer_t *l = odj_new_decode_continuous_layer(node.get(), &s->head);
        s->append_layer(node.get(), l);
        return l;
    }
};

TEST_F(DecodeNodeAddrTest, OffsetWithoutALayerMovesTheSongPositionAlong) {
    odj_decode_addr_t a = s->head;
    s->offset_addr_by_transport_d_coord(node.get(), &a, false, 1000.0);
    EXPECT_EQ(a.transport_d, 1000.0);
    EXPECT_EQ(a.origin_d, 1000.0);
    EXPECT_EQ(a.has_valid_origin, 0);
    // The whole-sample offset adds to what the first call left: 1000 + 24 = 1024.
    s->offset_addr_by_transport_i_coord(node.get(), &a, 24);
    EXPECT_EQ(a.transport_i, 1024);
    EXPECT_EQ(a.origin_i, 1024);
    EXPECT_EQ(a.has_valid_origin, 0);
}

TEST_F(DecodeNodeAddrTest, BufferIndexCountsFromTheWindowStart) {
    // Moves the head by hand, in both forms of its play time. The window then runs from 20000 -
    // 5120 = 14880 to 25120, and play time 20100 has buffer index 20100 - 14880 = 5220.
    s->head.transport_i = 20000;
    s->head.transport_d = 20000;
    odj_decode_addr_t a;
    odj_decode_init_addr(&a);
    s->set_addr_transport_d_coord(node.get(), &a, 20100.0);
    EXPECT_EQ(a.buf_i, 5220);
    EXPECT_EQ(a.buf_d, 5220.0);
    EXPECT_EQ(a.has_valid_buf, 1);
    odj_decode_addr_t start, end;
    s->get_win_start_addr(node.get(), &start);
    s->get_win_end_addr(node.get(), &end);
    EXPECT_EQ(start.transport_i, 14880);
    EXPECT_EQ(end.transport_i, 25120);
    EXPECT_EQ(start.buf_i, 0);
    // A stale index is replaced by one worked out again from the play time and the head.
    a.buf_i = -7;
    a.update_buf_i_for_node_head(&a, node.get());
    EXPECT_EQ(a.buf_i, 5220);
    // Strictly inside the window only.
    EXPECT_TRUE(s->win_contains_addr(node.get(), &a, ODJ_ADDR_COORD_ORIGIN));
    EXPECT_FALSE(s->win_contains_addr(node.get(), &start, ODJ_ADDR_COORD_TRANSPORT));
    EXPECT_FALSE(s->win_contains_addr(node.get(), &end, ODJ_ADDR_COORD_TRANSPORT));
}

TEST_F(DecodeNodeAddrTest, LayersMapPlayTimeToSongPosition) {
    odj_decode_layer_t *l = lay_continuous(1000.4);
    ASSERT_NE(l, nullptr);
    odj_decode_addr_t a;
    odj_decode_init_addr(&a);
    s->set_addr_transport_d_coord(node.get(), &a, 500.0);
    EXPECT_DOUBLE_EQ(a.origin_d, 1500.4);
    EXPECT_EQ(a.origin_i, 1500);
    EXPECT_EQ(a.has_valid_origin, 1);
    s->set_addr_transport_i_coord(node.get(), &a, 600);
    EXPECT_DOUBLE_EQ(a.origin_d, 1600.4);
    // Unlike the set call above, which keeps the layer's fraction (1600.4), this one yields a
    // whole-sample song position.
    s->addr_for_transport_i_coord(node.get(), &a, 600);
    EXPECT_EQ(a.origin_d, 1600.0);
    EXPECT_EQ(a.origin_i, 1600);
    // The inverse mapping: 3000.4 - 1000.4 gives play time 2000.
    s->addr_for_origin_d_coord_in_layer(node.get(), l, &a, 3000.4);
    EXPECT_DOUBLE_EQ(a.transport_d, 2000.0);
    EXPECT_EQ(a.has_valid_origin, 1);
    // Before the song start there is no layer: the song position moves along, marked invalid.
    s->set_addr_transport_d_coord(node.get(), &a, -2000.0);
    // Play time -2000 would be song position -999.6. The flag was 1 before, so the call must clear
    // it and not just leave it alone.
    EXPECT_EQ(a.has_valid_origin, 0);
    EXPECT_EQ(s->get_layer_containing_addr(node.get(), &a, ODJ_ADDR_COORD_TRANSPORT), nullptr);
    EXPECT_EQ(s->get_layer_containing_core_addr(node.get(), &s->head, ODJ_ADDR_COORD_TRANSPORT), l);

    // The core limits are those of the song, 0 to 2646000 samples, even though the layer was laid
    // at 1000.4.
    odj_decode_addr_t e;
    s->get_earliest_core_addr(node.get(), &e);
    EXPECT_EQ(e.origin_d, 0.0);
    s->get_latest_core_addr(node.get(), &e);
    EXPECT_EQ(e.origin_d, 44100.0 * 60);
}

TEST_F(DecodeNodeAddrTest, BeatGridValuesNeedAGrid) {
    // One grid unit is four beats, 88200 samples, counted from the grid start: (89200 - 1000) /
    // 88200 = 1.
    EXPECT_DOUBLE_EQ(s->get_beatgrid_coord_for_d_coord(node.get(), 89200.0), 1.0);
    EXPECT_DOUBLE_EQ(s->get_d_offset_for_beatgrid_dist(node.get(), 0.5), 44100.0);
    // 1.3 is 5.2 steps of 0.25, which quantizes to 5 steps, or 1.25.
    s->head.origin_bg = 1.3;
    EXPECT_DOUBLE_EQ(s->get_quantized_head_origin_bg(node.get(), 0.25), 1.25);
    odj_decode_addr_t a = s->head;
    s->offset_addr_by_transport_bg_coord(node.get(), &a, 0.5);
    EXPECT_EQ(a.transport_d, 44100.0);

    // BPM 0 and a missing grid both mean no grid: zeros and pass-through, never NaN.
    for (int no_grid = 0; no_grid < 2; no_grid++) {
        // First pass: a grid with BPM 0. Second pass: a valid BPM with no grid. The node already
        // exists, so these edits show that it reads perf at call time.
        perf.bpm = no_grid == 0 ? 0.0f : 120.0f;
        perf.has_beat_grid = no_grid == 1 ? false : true;
        EXPECT_EQ(s->get_beatgrid_coord_for_d_coord(node.get(), 89200.0), 0.0);
        EXPECT_EQ(s->get_d_offset_for_beatgrid_dist(node.get(), 2.0), 0.0);
        // Without a grid the quantizer hands back origin_d, a song position in samples and not a
        // beat-grid value, so callers cannot assume the unit.
        s->head.origin_d = 777.0;
        EXPECT_EQ(s->get_quantized_head_origin_bg(node.get(), 0.25), 777.0);
        odj_decode_addr_t b = s->head;
        s->offset_addr_by_transport_bg_coord(node.get(), &b, 1.0);
        EXPECT_EQ(b.transport_d, s->head.transport_d);
        s->set_addr_transport_d_coord(node.get(), &b, 12345.0);
        EXPECT_FALSE(std::isnan(b.transport_bg));
        EXPECT_FALSE(std::isnan(b.origin_bg));
    }
}

}  // namespace
}  // namespace odj_decode_test
