// The still of a deck's decode window: taken by the pipeline thread only when a view has asked,
// handed over by the one flag, cut short and flagged where the lists are longer than its room,
// and taken on the real-time thread without an allocation or a lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "deck/gen2_deck_test_support.h"
#include "oxeldj/gen2/deck/odj_deck_decode_snapshot.h"
#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_rt_print.h"
#include "support/odj_alloc_hook.h"

namespace odj_gen2 {
namespace deck_test {
namespace decode_snapshot {
namespace {

class DecodeSnapshotTest : public Gen2InstalledDeckTest {
protected:
    static odj_decode_snapshot_board_t &board(odj_deck_t *deck) { return ext(deck).decode_snapshot; }

    odj_decode_snapshot_t still{};
};

TEST_F(DecodeSnapshotTest, FilledAtTheEndOfACycleOnlyWhenAsked) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    // The record starts empty and lowered: the first take finds it and asks for a still.
    ASSERT_TRUE(odj_deck_take_decode_snapshot(deck, &still));
    EXPECT_FALSE(still.has_decode_node);
    EXPECT_FALSE(odj_deck_take_decode_snapshot(deck, &still)) << "not read while the pipeline thread may write it";

    run_motor(deck);
    step(deck);
    ASSERT_TRUE(odj_deck_take_decode_snapshot(deck, &still));
    ASSERT_TRUE(still.has_decode_node);
    const odj_decode_node_state_t *d = decode(deck);
    EXPECT_EQ(still.head_transport, d->head.transport_d);
    EXPECT_EQ(still.head_origin_i, d->head.origin_i);
    EXPECT_EQ(still.win_start, d->head.transport_d - d->win_back_sample_count);
    EXPECT_EQ(still.win_end, d->head.transport_d + d->win_fwd_sample_count);
    EXPECT_EQ(still.grid_unit_samples, 88200.0);  // a bar at 120 BPM
    ASSERT_EQ(still.layer_count, 1);
    EXPECT_FALSE(still.more_layers);
    EXPECT_GT(still.layers[0].packet_count, 0);
    EXPECT_EQ(still.packet_count, still.layers[0].packet_count);

    // Asked by the take above: one more fill, then none until the next take.
    step(deck);
    const double filled_head = board(deck).record.head_transport;
    step(deck);
    step(deck);
    EXPECT_EQ(board(deck).record.head_transport, filled_head);
    EXPECT_LT(filled_head, decode(deck)->head.transport_d);
}

TEST_F(DecodeSnapshotTest, ALoopChainLongerThanTheRoomIsCutShortAndFlagged) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    run_motor(deck);
    cycles(deck, 3);
    // Loops of 1000 samples, joined without a crossfade: the window (2 x 10 buffers) holds a chain
    // of about eight of them each way, each with its own packets.
    odj_gen2::odj_deck_control_state_t &c = odj_gen2::odj_deck_extension(deck)->controls;
    c.discon_quantize = false;
    c.loop_state.fade_len = 0;
    odj_deck_new_loop(deck, 1000.0, false);
    cycles(deck, 6);
    ASSERT_TRUE(odj_deck_take_decode_snapshot(deck, &still));
    step(deck);
    ASSERT_TRUE(odj_deck_take_decode_snapshot(deck, &still));
    ASSERT_TRUE(still.has_decode_node);
    EXPECT_EQ(still.layer_count, ODJ_DECODE_SNAPSHOT_LAYER_MAX);
    EXPECT_TRUE(still.more_layers);
    for (int i = 1; i < still.layer_count; ++i) {
        EXPECT_EQ(still.layers[i].first_packet, still.layers[i - 1].first_packet + still.layers[i - 1].packet_count);
        EXPECT_LT(still.layers[i - 1].points[ODJ_DECODE_SNAPSHOT_CORE_START],
                  still.layers[i].points[ODJ_DECODE_SNAPSHOT_CORE_START])
            << "in list order, one loop pass after the other";
    }
}

TEST_F(DecodeSnapshotTest, TakenOnTheRealTimeThreadWithoutAllocationOrLock) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    odj_rt_print_start();
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    run_motor(deck);
    cycles(deck, 5);
    odj_test::AllocCounts counts{}, probe{};
    int filled = 0;
    std::thread pipeline([&] {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "gen2 still test");
        probe = odj_test::count_calls([] {
            void *volatile block = std::malloc(64);
            std::free(block);
        });
        counts = odj_test::count_calls([&] {
            for (int i = 0; i < 40; ++i) {
                if (odj_deck_take_decode_snapshot(deck, &still) && still.has_decode_node) ++filled;
                step(deck);
            }
        });
    });
    pipeline.join();
    ASSERT_EQ(probe.allocs, 1);
    EXPECT_EQ(counts.allocs, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_GE(filled, 39);
}

}  // namespace
}  // namespace decode_snapshot
}  // namespace deck_test
}  // namespace odj_gen2
