// The platter's readout read on another thread while the deck's pipeline thread publishes a step
// after every cycle: every copy the reader takes is one step's whole (its needle is its motor head
// plus its instant value while the needle scratches), and the step counts it sees never go back.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "deck/gen1_deck_test_support.h"
#include "oxeldj/gen1/deck/odj_deck_platter_readout.h"

namespace odj_gen1 {
namespace deck_test {
namespace readout_threads {
namespace {

using Gen1PlatterReadoutThreads = Gen1DeckTest;

TEST_F(Gen1PlatterReadoutThreads, AReaderAlwaysTakesOneStepsWholeCopy) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_t &p = platter(deck);
    p.slip.slip_dwell = 1 << 30;  // the needle keeps scratching
    p.motor.pitch_setting = 1.0;
    odj_deck_platter_start_motor(&p.motor);
    odj_deck_platter_scrub(deck, 1);
    const uint64_t before = odj_deck_platter_readout(deck).step_count;
    std::atomic<bool> done{false};
    int torn = 0, backwards = 0;
    std::thread reader([&] {
        uint64_t last = 0;
        while (!done.load(std::memory_order_acquire)) {
            const odj_deck_platter_readout_t r = odj_deck_platter_readout(deck);
            if (!r.has_platter) continue;
            if (std::fabs(r.needle_head - (r.motor_head + r.slip_instant_val)) > 1e-6) ++torn;
            if (r.step_count < last) ++backwards;
            last = r.step_count;
        }
    });
    for (int i = 0; i < 400; ++i) step(deck);
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(odj_deck_platter_readout(deck).step_count, before + 400);
}

}  // namespace
}  // namespace readout_threads
}  // namespace deck_test
}  // namespace odj_gen1
