// An earlier-generation DJ deck (after odj_gen2_install) playing the index song, 400 frames a
// cycle, with the pipeline thread's step run by the test: what the mixer takes, sample by sample,
// through a loop, a skip and a needle drop.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "deck/gen2_deck_test_support.h"
#include "oxeldj/gen2/odj_gen2.h"
#include "oxeldj/system/odj_generation.h"

namespace odj_gen2 {
namespace deck_test {
namespace e2e {
namespace {

using odj_dj_deck_test::index_at;

class Gen2DeckE2E : public Gen2InstalledDeckTest {
protected:
    // The song indices the mixer takes over `n` cycles.
    std::vector<int64_t> play(odj_deck_t *deck, int n) {
        std::vector<int64_t> out;
        for (int c = 0; c < n; ++c) {
            const std::vector<float> block = cycle(deck);
            for (int f = 0; f < kCycle; ++f) out.push_back(index_at(&block[2 * f]));
        }
        return out;
    }
};

// Where one index does not follow the one before: (the index before, the index after).
std::vector<std::pair<int64_t, int64_t>> jumps(const std::vector<int64_t> &indices) {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (size_t i = 1; i < indices.size(); ++i)
        if (indices[i] != indices[i - 1] + 1) out.emplace_back(indices[i - 1], indices[i]);
    return out;
}

TEST_F(Gen2DeckE2E, PlaysThroughALoopASkipAndANeedleDropSampleBySample) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    run_motor(deck);
    play(deck, 3);  // the motor's rate reaches the platter
    const std::vector<int64_t> steady = play(deck, 20);
    EXPECT_TRUE(jumps(steady).empty());
    EXPECT_GT(steady.front(), 0);

    // A loop of 20000 samples at the head: its stretch repeats, end to start. Unquantized, and
    // joined without the deck's crossfade, whose blends would hide the join's indices.
    controls(deck).discon_quantize = false;
    controls(deck).loop_state.fade_len = 0;
    odj_deck_new_loop(deck, 20000.0, false);
    const std::vector<int64_t> looped = play(deck, 150);  // 60000 frames: three passes
    const odj_deck_loop_state_t &loop = controls(deck).loop_state;
    const int64_t start = int64_t(loop.start_origin_d), end = int64_t(loop.end_origin_d);
    EXPECT_EQ(end - start, 20000);
    const auto loop_jumps = jumps(looped);
    ASSERT_GE(loop_jumps.size(), 2u);
    for (const auto &[from, to] : loop_jumps) {
        EXPECT_EQ(from, end - 1);
        EXPECT_EQ(to, start);
    }

    // Released: the play runs on past the loop's end.
    odj_deck_disable_loop(deck);
    const std::vector<int64_t> released = play(deck, 80);
    EXPECT_LE(jumps(released).size(), 1u);
    EXPECT_GT(released.back(), end);

    // A skip of +88200 departs just past the forward window and lands 88200 on.
    play(deck, 10);
    const double head = odj_dj_deck_published_head_origin(deck);
    ASSERT_TRUE(odj_deck_new_skip(deck, 88200.0, ODJ_DECK_SKIP_TYPE_UNQUANT));
    const std::vector<int64_t> skipped = play(deck, 40);
    const auto skip_jumps = jumps(skipped);
    ASSERT_EQ(skip_jumps.size(), 1u);
    const int64_t departure = int64_t(head) + int64_t(decode(deck)->win_fwd_sample_count) + 10;
    EXPECT_EQ(skip_jumps[0].first, departure - 1);
    EXPECT_EQ(skip_jumps[0].second, departure + 88200);

    // A needle drop: the next block goes on from the target.
    ASSERT_TRUE(odj_deck_new_needledrop(deck, 500000.0));
    play(deck, 1);  // the block computed before the drop
    const std::vector<int64_t> dropped = play(deck, 20);
    EXPECT_EQ(dropped.front(), 500000);
    EXPECT_TRUE(jumps(dropped).empty());
}

}  // namespace
}  // namespace e2e
}  // namespace deck_test
}  // namespace odj_gen2
