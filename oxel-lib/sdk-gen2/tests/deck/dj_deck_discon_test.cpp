// The earlier generation's DJ deck requests: what each request writes, how the pipeline thread
// works the phases through the decode node's operations (a stand-in table here), skips that wait
// for a loop or are refused, needle drops that produce no block, and a loop moved or resized under
// a stopped head.
#include <gtest/gtest.h>

#include <vector>

#include "deck/gen2_deck_test_support.h"

namespace odj_gen2 {
namespace deck_test {
namespace discon {
namespace {
using odj_dj_deck_test::index_at;

class Gen2Discon : public Gen2DeckTest {
protected:
    odj_deck_t *playing_deck() {
        odj_deck_t *deck = gen2_deck();
        if (!deck) return nullptr;
        run_motor(deck);
        cycles(deck, 3);
        return deck;
    }
    static odj_deck_skip_phase_t skip_phase(odj_deck_t *deck) { return controls(deck).skip_state.phase.load(); }
    static odj_deck_loop_phase_t loop_phase(odj_deck_t *deck) { return controls(deck).loop_state.phase.load(); }
    // A loop in place as the decode node would have made it.
    static void lay_loop(odj_deck_t *deck, double start, double length) {
        odj_deck_loop_state_t &l = controls(deck).loop_state;
        l.start_origin_d = start;
        l.end_origin_d = start + length;
        l.pcm_len = length;
        l.is_enabled = true;
        l.phase = ODJ_DECK_LOOP_PHASE_RUN;
    }
};

TEST_F(Gen2Discon, EachRequestWritesItsParametersAndPhase) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_control_state_t &c = controls(deck);
    c.skip_state.counter = 0;

    odj_deck_new_loop(deck, 22050.0, true);
    EXPECT_EQ(c.loop_state.pcm_len, 22050.0);
    EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_ACTIVATE);
    odj_deck_move_loop(deck, -441.0);
    EXPECT_EQ(c.loop_state.move_req_len, -441.0);
    EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_MOVE);
    odj_deck_resize_loop(deck, 882.0);
    EXPECT_EQ(c.loop_state.length_change_req_len, 882.0);
    EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_RESIZE);
    odj_deck_disable_loop(deck);
    EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_DEACTIVATE);

    c.platter.slip.scrub_skip_offset = 12.0;
    EXPECT_TRUE(odj_deck_new_skip(deck, 88200.0, ODJ_DECK_SKIP_TYPE_SCRUB));
    EXPECT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_ACTIVATE);
    EXPECT_EQ(c.skip_state.skip_req_len, 88200.0);
    EXPECT_EQ(c.skip_state.skip_req_type.load(), ODJ_DECK_SKIP_TYPE_SCRUB);
    EXPECT_EQ(c.platter.slip.scrub_skip_offset, 0.0);

    EXPECT_TRUE(odj_deck_new_needledrop(deck, 5000.0));
    EXPECT_EQ(c.needledrop_state.phase.load(), ODJ_DECK_SKIP_PHASE_ACTIVATE);
    EXPECT_EQ(c.needledrop_state.origin_coord, 5000.0);

    odj_deck_new_hyperscrub(deck, 1000.0);
    EXPECT_EQ(c.hyperscrub_state.phase.load(), ODJ_DECK_SKIP_PHASE_INACTIVE);
    EXPECT_EQ(c.hyperscrub_state.req_offset, 0.0);
}

TEST_F(Gen2Discon, ALoopIsLaidInAndReleasedThroughTheDecodeNode) {
    odj_deck_t *deck = playing_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_new_loop(deck, 44100.0, false);
    cycle(deck);
    EXPECT_EQ(calls(), (std::vector<DisconCall>{DisconCall::enable_loop, DisconCall::refresh_loop_layers}));
    EXPECT_EQ(FakeDiscon::instance().seen, &controls(deck));
    EXPECT_TRUE(controls(deck).loop_state.is_enabled);
    EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_RUN);

    calls().clear();
    odj_deck_disable_loop(deck);
    cycles(deck, 2);
    EXPECT_EQ(calls(), (std::vector<DisconCall>{DisconCall::release_loop}));
    EXPECT_FALSE(controls(deck).loop_state.is_enabled);
    EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_EXIT);
}

// With the decode node's own operations: a loop the node cannot place (a quantize step of 0 gives
// no grid point) is not enabled, and no layer is cut to the bounds an earlier loop left behind.
TEST_F(Gen2Discon, ALoopWithNoPlaceToStartIsNotEnabledAndCutsNothing) {
    odj_deck_set_discon_ops_source(odj_decode_discon_ops);
    odj_deck_t *deck = playing_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_control_state_t &c = controls(deck);
    c.loop_state.start_origin_d = 1000.0;  // an earlier loop's bounds, behind the head
    c.loop_state.end_origin_d = 2000.0;
    c.discon_quantize = true;
    c.discon_quantize_val = 0.0;
    odj_deck_new_loop(deck, 44100.0, true);
    cycle(deck);
    EXPECT_FALSE(c.loop_state.is_enabled);
    EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_EXIT);
    ASSERT_NE(decode(deck)->first_layer, nullptr);
    EXPECT_EQ(decode(deck)->first_layer, decode(deck)->last_layer);
    EXPECT_EQ(decode(deck)->first_layer->fwd_discon_type, ODJ_DECODE_LAYER_DISCON_TYPE_NONE);
    // And the deck plays on: a skip is taken, no loop holding it back.
    EXPECT_TRUE(odj_deck_new_skip(deck, 88200.0, ODJ_DECK_SKIP_TYPE_UNQUANT));
    cycle(deck);
    EXPECT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_STAGED);
}

TEST_F(Gen2Discon, ASkipDuringALoopWaitsUntilTheLoopIsReleased) {
    odj_deck_t *deck = playing_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_new_loop(deck, 44100.0, false);
    cycle(deck);
    calls().clear();
    ASSERT_TRUE(odj_deck_new_skip(deck, 88200.0, ODJ_DECK_SKIP_TYPE_UNQUANT));
    cycles(deck, 5);
    EXPECT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_ACTIVATE);
    EXPECT_TRUE(calls().empty());

    odj_deck_disable_loop(deck);
    cycle(deck);
    EXPECT_EQ(calls(), (std::vector<DisconCall>{DisconCall::release_loop, DisconCall::add_skip}));
    EXPECT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_STAGED);
}

TEST_F(Gen2Discon, AStagedSkipEndsOnItsFourthUpdate) {
    odj_deck_t *deck = playing_deck();
    ASSERT_NE(deck, nullptr);
    ASSERT_TRUE(odj_deck_new_skip(deck, 88200.0, ODJ_DECK_SKIP_TYPE_UNQUANT));
    cycle(deck);
    ASSERT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_STAGED);
    for (int update = 1; update <= 4; ++update) {
        cycle(deck);
        EXPECT_EQ(skip_phase(deck), update < 4 ? ODJ_DECK_SKIP_PHASE_STAGED : ODJ_DECK_SKIP_PHASE_INACTIVE)
            << "update " << update;
    }
    EXPECT_EQ(calls(), (std::vector<DisconCall>{DisconCall::add_skip}));
}

TEST_F(Gen2Discon, ASkipIsRefusedWhileTheDecodeNodeHoldsTwoLayers) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    FakeDiscon::instance().skip_makes_second_layer = true;
    cycle(deck);
    ASSERT_TRUE(ext(deck).decode_has_one_layer.load());
    ASSERT_TRUE(odj_deck_new_skip(deck, 88200.0, ODJ_DECK_SKIP_TYPE_UNQUANT));
    cycles(deck, 5);  // staged, and four updates; the head stands before the skip
    ASSERT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_INACTIVE);
    ASSERT_NE(decode(deck)->first_layer, decode(deck)->last_layer);
    EXPECT_FALSE(ext(deck).decode_has_one_layer.load());

    EXPECT_FALSE(odj_deck_new_skip(deck, 1000.0, ODJ_DECK_SKIP_TYPE_QUANT));
    EXPECT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_INACTIVE);
    EXPECT_EQ(controls(deck).skip_state.skip_req_len, 88200.0);
}

// A request another requester has claimed is its alone: neither a second requester nor the
// pipeline thread acts on it until it turns ACTIVATE.
TEST_F(Gen2Discon, AClaimedSkipIsLeftToItsRequester) {
    odj_deck_t *deck = playing_deck();
    ASSERT_NE(deck, nullptr);
    controls(deck).skip_state.phase = ODJ_DECK_SKIP_PHASE_CLAIMED;
    EXPECT_FALSE(odj_deck_new_skip(deck, 1000.0, ODJ_DECK_SKIP_TYPE_QUANT));
    cycles(deck, 3);
    EXPECT_EQ(skip_phase(deck), ODJ_DECK_SKIP_PHASE_CLAIMED);
    EXPECT_TRUE(calls().empty());
    EXPECT_NE(controls(deck).skip_state.skip_req_len, 1000.0);
}

TEST_F(Gen2Discon, ASecondNeedleDropBeforeTheFirstIsStagedIsIgnored) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    EXPECT_TRUE(odj_deck_new_needledrop(deck, 100000.0));
    EXPECT_FALSE(odj_deck_new_needledrop(deck, 200000.0));
    EXPECT_EQ(controls(deck).needledrop_state.origin_coord, 100000.0);
    pipeline_step(deck);
    EXPECT_EQ(controls(deck).needledrop_state.phase.load(), ODJ_DECK_SKIP_PHASE_INACTIVE);
    EXPECT_DOUBLE_EQ(head_origin(deck), 100000.0);  // the motor stands
}

// The needle drop's two cycles produce no block: one step of the pipeline thread stages it, updates
// it and then plays the block that starts at the target.
TEST_F(Gen2Discon, ANeedleDropsCyclesProduceNoBlock) {
    odj_deck_t *deck = playing_deck();
    ASSERT_NE(deck, nullptr);
    const double target = 300000.0;
    ASSERT_TRUE(odj_deck_new_needledrop(deck, target));
    pipeline_step(deck);
    EXPECT_EQ(controls(deck).needledrop_state.phase.load(), ODJ_DECK_SKIP_PHASE_INACTIVE);
    const std::vector<float> block = pending_block(deck);
    for (int f : {0, 1, 199, kCycle - 1}) EXPECT_EQ(index_at(&block[2 * f]), int64_t(target) + f) << "frame " << f;
    EXPECT_DOUBLE_EQ(head_origin(deck), target + kCycle);
    EXPECT_DOUBLE_EQ(platter(deck).motor.head, double(kCycle));  // one platter step since the reset
}

// With the motor off, a loop that moves away from the head takes the head along: just inside the
// new loop's start when it moved forward, a little before its end otherwise; a resize puts it
// before the new end. A turning motor or a head that stays in the loop is left alone.
TEST_F(Gen2Discon, ALoopMovedOrResizedUnderAStoppedHeadTakesTheHeadAlong) {
    enum Request { kMove, kResize };
    struct MoveCase {
        const char *name;
        Request request;
        double offset;
        bool head_leaves, motor_enabled;
        double head;  // expected, song samples (-1: where it was)
    };
    const MoveCase cases[] = {
        {"move forward", kMove, 22050.0, true, false, 122050.0 + 1.0},
        {"move back", kMove, -22050.0, true, false, 122050.0 - 1000.0},
        {"move by nothing", kMove, 0.0, true, false, 144100.0 - 1000.0},
        {"resize", kResize, 10000.0, true, false, 154100.0 - 1000.0},
        {"head stays in the loop", kMove, 22050.0, false, false, -1},
        {"motor turning", kMove, 22050.0, true, true, -1},
        {"resize, motor turning", kResize, 10000.0, true, true, -1},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_t *deck = gen2_deck();
        ASSERT_NE(deck, nullptr);
        const double before = head_origin(deck);
        lay_loop(deck, 100000.0, 44100.0);
        FakeDiscon::instance().head_leaves_loop = c.head_leaves;
        platter(deck).motor.enabled = c.motor_enabled;
        calls().clear();
        if (c.request == kMove)
            odj_deck_move_loop(deck, c.offset);
        else
            odj_deck_resize_loop(deck, c.offset);
        pipeline_step(deck);
        EXPECT_DOUBLE_EQ(head_origin(deck), c.head < 0 ? before : c.head);
        EXPECT_EQ(loop_phase(deck), ODJ_DECK_LOOP_PHASE_RUN);
        const std::vector<DisconCall> expected =
            c.request == kMove ? std::vector<DisconCall>{DisconCall::move_loop, DisconCall::will_move_head,
                                                         DisconCall::refresh_loop_layers}
                               : std::vector<DisconCall>{DisconCall::resize_loop, DisconCall::will_move_head,
                                                         DisconCall::refresh_loop_layers};
        if (!c.motor_enabled) {
            EXPECT_EQ(calls(), expected);
        }
        if (c.head >= 0) {
            EXPECT_DOUBLE_EQ(platter(deck).needle.head, decode(deck)->head.transport_d);
        }
    }
}

}  // namespace
}  // namespace discon
}  // namespace deck_test
}  // namespace odj_gen2
