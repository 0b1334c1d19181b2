// The earlier generation's deck requests run on the real-time pipeline thread: a loop, a skip and a
// needle drop on a running deck, with their cycles, neither allocate nor lock (FFmpeg's own frames
// and packets, when the window refills, count apart).
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "deck/gen2_deck_test_support.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_rt_print.h"
#include "support/odj_alloc_hook.h"

namespace odj_gen2 {
namespace deck_test {
namespace realtime {
namespace {

class Gen2DeckRealtime : public Gen2InstalledDeckTest {
protected:
    void SetUp() override {
        Gen2InstalledDeckTest::SetUp();
        if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
        odj_rt_print_start();
    }

    // A loop made and released, a skip and a needle drop, each with the cycles that carry it out.
    void requests(odj_deck_t *deck, double needle_target) {
        odj_deck_new_loop(deck, 20000.0, false);
        for (int i = 0; i < 60; ++i) step(deck);
        odj_deck_move_loop(deck, 4000.0);
        for (int i = 0; i < 10; ++i) step(deck);
        odj_deck_resize_loop(deck, -2000.0);
        for (int i = 0; i < 10; ++i) step(deck);
        odj_deck_disable_loop(deck);
        for (int i = 0; i < 10; ++i) step(deck);
        (void)odj_deck_new_skip(deck, 88200.0, ODJ_DECK_SKIP_TYPE_UNQUANT);
        for (int i = 0; i < 30; ++i) step(deck);
        (void)odj_deck_new_needledrop(deck, needle_target);
        for (int i = 0; i < 10; ++i) step(deck);
    }
};

TEST_F(Gen2DeckRealtime, ALoopASkipAndANeedleDropNeitherAllocateNorLock) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    run_motor(deck);
    for (int i = 0; i < 5; ++i) step(deck);
    odj_test::AllocCounts counts{}, probe{};
    // On a thread marked real-time, as the pipeline thread is, so the deck's lines go to the ring.
    std::thread pipeline([&] {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "gen2 deck test");
        // The counter itself must see an allocation on this thread, or the test proves nothing.
        probe = odj_test::count_calls([] {
            void *volatile block = std::malloc(64);
            std::free(block);
        });
        requests(deck, 300000.0);  // the layer and packet records come into use once
        counts = odj_test::count_calls([&] { requests(deck, 600000.0); });
    });
    pipeline.join();
    ASSERT_EQ(probe.allocs, 1);
    EXPECT_EQ(counts.allocs, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(controls(deck).needledrop_state.phase.load(), ODJ_DECK_SKIP_PHASE_INACTIVE);
    EXPECT_GT(head_origin(deck), 600000.0);
}

}  // namespace
}  // namespace realtime
}  // namespace deck_test
}  // namespace odj_gen2
