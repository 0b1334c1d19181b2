// The earlier decode node's layer operations: how a cut sets a layer's ranges, when a layer may
// fill in each direction, and how many packets a fill decodes from where. The head stands at play
// time 0 with a window of 4000 frames each way; each case's layer maps play time 0 to song
// position 10000 unless it says otherwise.
#include <gtest/gtest.h>

#include <optional>

#include "decode/decode_gen2_support.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_packet.h"

namespace odj_gen2_decode_test {
namespace decode_layer {
namespace {

using odj_gen2::ODJ_DECODE_DISCON_LOOP;
using odj_gen2::ODJ_DECODE_DISCON_NONE;
using odj_gen2::ODJ_DECODE_DISCON_SKIP;

// Checks the layer functions one at a time on a node holding a single layer, with packets that are
// only records of position and length, so nothing has to be decoded. Each case describes its layer
// as a LayerShape, make builds it on a fresh node, and the results are compared with numbers
// worked out by hand. A layer maps song position (origin_d) to play time (transport_d) by a fixed
// shift, here the head's song position, and the cases move between the two by adding or
// subtracting it. The fill questions build on each other: whether a layer may fill, how many
// packets that takes, where decoding starts, and the profile made from these.
constexpr double kHeadOrigin = 10000;
// Frames on each side of the head. Around the default head the window covers play time -4000 to
// 4000, which is song positions 6000 to 14000.
constexpr double kWindow = 4000;

// Play time [start, end) of a packet.
struct Span {
    double start, end;
};

// A layer as a case describes it: continuous, or cut to a loop of song positions [start, end)
// (fade 0), with one packet or none, and a back discontinuity put in by hand.
struct LayerShape {
    // Given in song positions, while the packet below is given in play time. With the head at
    // 10000, a loop of 9000 to 12000 covers play time -1000 to 2000.
    std::optional<Span> loop;
    std::optional<Span> packet;
    // Left unset, the layer keeps the type it got when it was made or cut.
    std::optional<odj_decode_layer_discon_type_t> back;
    double head_origin = kHeadOrigin;
};

class Gen2LayerTest : public Gen2DecodeTest {
protected:
    std::unique_ptr<Gen2Deck> deck;
    // A layer cut to a loop keeps a pointer to this record, so it is a member of the fixture and
    // not a local of make, where it would be gone before the checks run.
    odj_gen2::odj_deck_loop_state_t loop{};

    odj_pipeline_node_t *node() { return deck->node.get(); }
    odj_decode_node_state_t *s() { return deck->state(); }

    // A fresh node whose only layer has the shape.
    odj_decode_layer_t *make(const LayerShape &shape) {
        // Replaces the node of the case before, so a layer pointer from an earlier make must not
        // be used after this.
        deck = std::make_unique<Gen2Deck>(song->get(), static_cast<uint32_t>(kWindow));
        // The head has to be placed first, since the continuous layer takes its mapping from it.
        EXPECT_EQ(node()->reset_window(node(), shape.head_origin), ODJ_ERROR_OKAY);
        odj_decode_layer_t *layer = odj_new_decode_continuous_layer(node(), &s()->head);
        s()->append_layer(node(), layer);
        if (shape.loop) {
            loop.start_origin_d = shape.loop->start;
            loop.end_origin_d = shape.loop->end;
            loop.fade_len = 0;
            // For a loop cut the ends come from the loop record, so the departure passed last has
            // no effect. The truncate test below shows it: it passes 15000 and the core still ends
            // at 12000.
            odj_gen2::_truncate(node(), layer, &deck->controls, ODJ_DECODE_DISCON_LOOP, &loop, 0);
        }
        // Must follow the cut, which sets the back type to loop itself and would overwrite this
        // value.
        if (shape.back) layer->back_discon_type = *shape.back;
        if (shape.packet) {
            odj_decode_packet_t *p = odj_decode_new_packet_record(node());
            const double o = shape.head_origin;
            // The shift from play time to song position: a span starting at -1000 with the head at
            // 10000 gives 9000. The layer then fills in both coordinates of the address by its own
            // mapping.
            s()->addr_for_origin_i_coord_in_layer(node(), layer, &p->start_addr, int64_t(o + shape.packet->start));
            s()->addr_for_origin_i_coord_in_layer(node(), layer, &p->end_addr, int64_t(o + shape.packet->end));
            p->sample_count = int64_t(shape.packet->end - shape.packet->start);
            layer->append_packet(layer, p);
        }
        return layer;
    }
};

TEST_F(Gen2LayerTest, TruncateSetsTheRangesOfTheCut) {
    const struct {
        const char *name;
        odj_decode_layer_discon_type_t type;
        bool with_loop;
        // Song positions of lead-in start, core start, lead-in end, core end, lead-out start and end.
        double ranges[6];
        odj_decode_layer_discon_type_t back, fwd;
        // Whether the layer should point to the loop record afterwards; a skip cut must leave it
        // without one.
        bool keeps_loop;
    } cases[] = {
        {"skip: ends at the departure",
         ODJ_DECODE_DISCON_SKIP,
         false,
         {0, 0, 0, 15000, 14900, 15100},
         ODJ_DECODE_DISCON_NONE,
         ODJ_DECODE_DISCON_SKIP,
         false},
        {"loop: both ends at the loop's",
         ODJ_DECODE_DISCON_LOOP,
         true,
         {8700, 9000, 9300, 12000, 11700, 12300},
         ODJ_DECODE_DISCON_LOOP,
         ODJ_DECODE_DISCON_LOOP,
         true},
        {"loop without a loop record: uncut",
         ODJ_DECODE_DISCON_LOOP,
         false,
         {0, 0, 0, double(kSongFrames), double(kSongFrames), double(kSongFrames)},
         ODJ_DECODE_DISCON_NONE,
         ODJ_DECODE_DISCON_NONE,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        odj_decode_layer_t *layer = make({});
        // The two fades differ so that the ranges show which one was used. The skip takes the
        // layer fade: 15000 with 100 either side is 14900 to 15100. The loop takes its own: 9000
        // with 300 either side is 8700 to 9300.
        s()->layer_fade_len = 100;
        loop.start_origin_d = 9000;
        loop.end_origin_d = 12000;
        loop.fade_len = 300;
        odj_gen2::_truncate(node(), layer, &deck->controls, c.type, c.with_loop ? &loop : nullptr, 15000);
        // The order must match that of `ranges`, since the two are compared index by index.
        const odj_decode_addr_t *got[6] = {&layer->lead_in_start, &layer->core_start,     &layer->lead_in_end,
                                           &layer->core_end,      &layer->lead_out_start, &layer->lead_out_end};
        for (int i = 0; i < 6; i++) {
            EXPECT_EQ(got[i]->origin_d, c.ranges[i]) << "range " << i;
            // Play time follows the layer's mapping.
            EXPECT_EQ(got[i]->transport_d, c.ranges[i] - kHeadOrigin) << "range " << i;
        }
        EXPECT_EQ(layer->back_discon_type, c.back);
        EXPECT_EQ(layer->fwd_discon_type, c.fwd);
        EXPECT_EQ(odj_gen2::odj_decode_layer_loop_state(layer), c.keeps_loop ? &loop : nullptr);
    }
}

TEST_F(Gen2LayerTest, CanFillByDirection) {
    const struct {
        const char *name;
        LayerShape shape;
        odj_decode_dir_t dir;
        bool can;
    } cases[] = {
        {"forward: an empty layer under the window", {}, ODJ_DECODE_DIR_FWD, true},
        {"forward: the last packet ends inside the window", {.packet = Span{-1000, 0}}, ODJ_DECODE_DIR_FWD, true},
        {"forward: the last packet reaches the window end", {.packet = Span{3000, 4100}}, ODJ_DECODE_DIR_FWD, false},
        {"forward: the last packet reaches the layer end",
         {.loop = Span{5000, 10500}, .packet = Span{-500, 600}},
         ODJ_DECODE_DIR_FWD,
         false},
        {"forward: the layer lies after the window", {.loop = Span{15000, 20000}}, ODJ_DECODE_DIR_FWD, false},
        {"back, none before: a first packet inside the window",
         {.packet = Span{1000, 2000}},
         ODJ_DECODE_DIR_BACK,
         true},
        {"back, none before: the first packet starts before the window",
         {.packet = Span{-4100, 0}},
         ODJ_DECODE_DIR_BACK,
         false},
        {"back: an empty layer", {}, ODJ_DECODE_DIR_BACK, false},
        // The layer's lead-in starts before song position 0; its first packet starts at 0.
        {"back, none before: a first packet at song position 0",
         {.loop = Span{-300, 3000}, .packet = Span{-1000, 0}, .back = ODJ_DECODE_DISCON_NONE, .head_origin = 1000},
         ODJ_DECODE_DIR_BACK,
         false},
        {"back after a loop: a first packet at song position 0",
         {.loop = Span{-300, 3000}, .packet = Span{-1000, 0}, .head_origin = 1000},
         ODJ_DECODE_DIR_BACK,
         true},
        {"back after a skip", {.packet = Span{1000, 2000}, .back = ODJ_DECODE_DISCON_SKIP}, ODJ_DECODE_DIR_BACK, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        odj_decode_layer_t *layer = make(c.shape);
        EXPECT_EQ(odj_gen2::odj_decode_layer_can_fill(layer, node(), c.dir), c.can);
        // The layer's own function pointer must give the same answer, which shows that layers of a
        // node built under this generation are wired to its functions.
        EXPECT_EQ(layer->can_fill(layer, node(), c.dir), c.can);
    }
}

TEST_F(Gen2LayerTest, FillPacketCountAndSeekTargetByBranch) {
    const struct {
        const char *name;
        LayerShape shape;
        odj_decode_dir_t dir;
        double packet_estimate;
        int32_t count;
        int64_t target;
    } cases[] = {
        {"forward, the window ends inside the layer: to the window end",
         {.packet = Span{-1000, 1000}},
         ODJ_DECODE_DIR_FWD,
         1024,
         3,
         11000},
        {"forward, an empty layer under the window: the whole window from its start",
         {},
         ODJ_DECODE_DIR_FWD,
         1024,
         8,
         6000},
        {"forward, the window spans the layer's start: from it to the window end",
         {.loop = Span{9000, 12000}},
         ODJ_DECODE_DIR_FWD,
         1024,
         5,
         9000},
        {"forward, the window spans the layer's end: to the layer end",
         {.loop = Span{5000, 12000}, .packet = Span{-1000, 0}},
         ODJ_DECODE_DIR_FWD,
         1024,
         2,
         10000},
        {"forward, the layer lies after the window: nothing",
         {.loop = Span{15000, 20000}},
         ODJ_DECODE_DIR_FWD,
         1024,
         0,
         15000},
        {"forward, a packet estimate below 1: nothing",
         {.packet = Span{-1000, 1000}},
         ODJ_DECODE_DIR_FWD,
         0.5,
         0,
         11000},
        {"back, the window starts inside the layer: from the window start",
         {.packet = Span{-2000, -1000}},
         ODJ_DECODE_DIR_BACK,
         1024,
         2,
         8000 - 2048},
        {"back, the window spans the layer's start: from the layer start",
         {.loop = Span{9000, 12000}, .packet = Span{500, 1500}},
         ODJ_DECODE_DIR_BACK,
         1024,
         2,
         10500 - 2048},
        {"back, the layer lies after the window: nothing",
         {.loop = Span{15000, 20000}, .packet = Span{6000, 7000}},
         ODJ_DECODE_DIR_BACK,
         1024,
         0,
         16000},
        {"back, near the song start: never before it",
         {.packet = Span{500, 1500}, .head_origin = 1000},
         ODJ_DECODE_DIR_BACK,
         1024,
         2,
         0},
        {"back, a packet estimate below 1: nothing", {.packet = Span{-2000, -1000}}, ODJ_DECODE_DIR_BACK, 0, 0, 8000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        odj_decode_layer_t *layer = make(c.shape);
        // Set after make, because the estimate belongs to the node and make builds a new one.
        s()->estimated_packet_sample_count = c.packet_estimate;
        const int32_t count = odj_gen2::odj_decode_layer_fill_packet_count(layer, node(), c.dir);
        EXPECT_EQ(count, c.count);
        // Going back, the target depends on the count: the first packet's start less that many
        // packets, as in 8000 - 2 * 1024 = 5952. Going forward, it is the point where the missing
        // stretch begins.
        EXPECT_EQ(odj_gen2::odj_decode_layer_seek_target(layer, node(), c.dir, count), c.target);
        odj_decode_profile_t profile{};
        // The direction is an input of the profile and has to be set before it is built.
        profile.dir = c.dir;
        // A count of 0 must give both a false return and a profile marked invalid, so that either
        // one can be relied on to mean there is nothing to decode.
        EXPECT_EQ(layer->build_decode_profile(layer, node(), &profile), c.count > 0);
        EXPECT_EQ(profile.is_valid, c.count > 0 ? 1 : 0);
    }
}

}  // namespace
}  // namespace decode_layer
}  // namespace odj_gen2_decode_test
