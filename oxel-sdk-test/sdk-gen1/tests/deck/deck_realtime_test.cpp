// This generation's deck runs on the real-time pipeline thread: the platter step through a
// spin-up with stretching, a scrub and a spin-down, loop and skip requests with their cycles, and
// the readout, neither allocate nor lock (FFmpeg's own frames and packets count apart).
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "deck/gen1_deck_test_support.h"
#include "oxeldj/gen1/deck/odj_deck_loop_skip.h"
#include "oxeldj/gen1/deck/odj_deck_platter_readout.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_rt_print.h"
#include "support/odj_alloc_hook.h"

namespace odj_gen1 {
namespace deck_test {
namespace realtime {
namespace {

class Gen1DeckRealtime : public Gen1DeckTest {
protected:
    void SetUp() override {
        Gen1DeckTest::SetUp();
        if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
        odj_rt_print_start();
    }

    void play(::odj_deck_t *deck) {
        odj_deck_platter_t &p = platter(deck);
        p.motor.spin_up_cycle_count = 10;
        p.motor.spin_down_cycle_count = 10;
        odj_deck_platter_start_motor(&p.motor);
        for (int i = 0; i < 40; ++i) step(deck);
        odj_deck_platter_scrub(deck, 2);
        for (int i = 0; i < 40; ++i) step(deck);
        odj_deck_new_loop(deck, 20000, true);
        odj_deck_new_skip(deck, 1.0);
        for (int i = 0; i < 5; ++i) step(deck);
        odj_deck_move_loop(deck, 1000);
        odj_deck_resize_loop(deck, 1000);
        for (int i = 0; i < 5; ++i) step(deck);
        odj_deck_disable_loop(deck);
        odj_deck_platter_stop_motor(&p.motor, true);
        for (int i = 0; i < 20; ++i) step(deck);
        (void)odj_deck_platter_readout(deck);
    }
};

TEST_F(Gen1DeckRealtime, ThePlatterStepAndTheRequestsNeitherAllocateNorLock) {
    ::odj_deck_t *deck = gen1_deck(true);
    ASSERT_NE(deck, nullptr);
    odj_test::AllocCounts counts{}, probe{};
    // On a thread marked real-time, as the pipeline thread is, so the deck's lines go to the ring.
    std::thread pipeline([&] {
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "gen1 deck test");
        // The counter itself must see an allocation on this thread, or the test proves nothing.
        probe = odj_test::count_calls([] {
            void *volatile block = std::malloc(64);
            std::free(block);
        });
        play(deck);  // the layer and packet records come into use once
        counts = odj_test::count_calls([&] { play(deck); });
    });
    pipeline.join();
    ASSERT_EQ(probe.allocs, 1);
    EXPECT_EQ(counts.allocs, 0);
    EXPECT_EQ(counts.locks, 0);
    EXPECT_EQ(platter(deck).motor.state.load(), ODJ_PLATTER_MOTOR_IDLE);
    EXPECT_GT(odj_dj_deck_head_transport(deck), 40 * 256.0);
}

}  // namespace
}  // namespace realtime
}  // namespace deck_test
}  // namespace odj_gen1
