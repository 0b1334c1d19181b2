// This generation's loop and skip requests: each moves its phase through the pipeline thread's
// handlers, the stubbed discontinuities print what they would have done, and the audio plays on
// exactly as it would without the requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "deck/gen1_deck_test_support.h"
#include "oxeldj/gen1/deck/odj_deck_loop_skip.h"
#include "oxeldj/gen1/decode/odj_decode_discon.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

namespace odj_gen1 {
namespace deck_test {
namespace loop_skip {
namespace {

using Gen1LoopSkip = Gen1DeckTest;

// The cases share one deck and run in order: the move and the resize act on the loop the first
// case made, and the last case disables it. Reordering them would change what is tested.
TEST_F(Gen1LoopSkip, EachLoopRequestSetsItsPhaseAndTheNextCycleHandlesIt) {
    struct Case {
        const char *what;
        std::function<void(::odj_deck_t *)> request;
        odj_deck_loop_phase_t requested;
        odj_deck_loop_phase_t handled;
        bool enabled;
    };
    const Case cases[] = {
        {"new", [](::odj_deck_t *d) { odj_deck_new_loop(d, 44100, true); }, ODJ_DECK_LOOP_PHASE_ACTIVATE,
         ODJ_DECK_LOOP_PHASE_RUN, true},
        {"move", [](::odj_deck_t *d) { odj_deck_move_loop(d, 500); }, ODJ_DECK_LOOP_PHASE_MOVE, ODJ_DECK_LOOP_PHASE_RUN,
         true},
        {"resize", [](::odj_deck_t *d) { odj_deck_resize_loop(d, -500); }, ODJ_DECK_LOOP_PHASE_RESIZE,
         ODJ_DECK_LOOP_PHASE_RUN, true},
        {"disable", [](::odj_deck_t *d) { odj_deck_disable_loop(d); }, ODJ_DECK_LOOP_PHASE_DEACTIVATE,
         ODJ_DECK_LOOP_PHASE_EXIT, false},
    };
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_loop_t &loop = rec(deck).controls.loop;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.request(deck);
        // Read before a cycle has run, which shows that the request itself does no more than set
        // the phase; the handling happens inside cycle().
        EXPECT_EQ(loop.phase.load(), c.requested);
        cycle(deck);
        EXPECT_EQ(loop.phase.load(), c.handled);
        EXPECT_EQ(loop.is_enabled.load(), c.enabled);
    }
    // The new loop kept its length and quantize flag; moving and resizing kept no length.
    EXPECT_EQ(loop.pcm_len.load(), 44100);
    EXPECT_TRUE(loop.quantize.load());
}

// A skip takes two cycles: the first moves it from ACTIVATE to STAGED, the second from STAGED to
// INACTIVE. The second request falls between the two.
TEST_F(Gen1LoopSkip, ASkipIsStagedThenEndsAndANewLengthDoesNotRestartOneInProgress) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_skip_t &skip = rec(deck).controls.skip;
    odj_deck_new_skip(deck, 2.0);
    EXPECT_EQ(skip.phase.load(), ODJ_DECK_SKIP_PHASE_ACTIVATE);
    EXPECT_EQ(skip.skip_req_len.load(), 2.0);
    cycle(deck);
    EXPECT_EQ(skip.phase.load(), ODJ_DECK_SKIP_PHASE_STAGED);
    // The skip is already staged, so this request overwrites the length, 2.0 becoming -1.0, and
    // leaves the phase alone. Going back to ACTIVATE here would start the skip over.
    odj_deck_new_skip(deck, -1.0);
    EXPECT_EQ(skip.phase.load(), ODJ_DECK_SKIP_PHASE_STAGED);
    EXPECT_EQ(skip.skip_req_len.load(), -1.0);
    // A single cycle still ends the skip, so the later request did not lengthen it.
    cycle(deck);
    EXPECT_EQ(skip.phase.load(), ODJ_DECK_SKIP_PHASE_INACTIVE);
}

TEST_F(Gen1LoopSkip, TheStubbedDiscontinuitiesOnlyPrint) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    // The operations come from the deck's own decode node. No discontinuity may be active before
    // the requests or after them.
    const odj_decode_discon_ops_t *ops = odj_decode_discon_ops(state(deck)->decode_node);
    EXPECT_FALSE(ops->discon_is_active(state(deck)->decode_node));
    // Runs a request and one cycle under a single capture, because the text comes from the
    // handlers that run in the cycle as well as from what the request itself prints.
    auto printed = [&](const std::function<void()> &request) {
        // Flushed before the capture so that earlier buffered text stays out of it, and again
        // before the capture is read so that none of the new text is left in the buffer.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        request();
        cycle(deck);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(printed([&] { odj_deck_new_loop(deck, 1000, false); }), "_add_loop_discon\n_add_loop_discon done\n");
    EXPECT_EQ(printed([&] { odj_deck_move_loop(deck, 1000); }), "");
    EXPECT_EQ(printed([&] { odj_deck_new_skip(deck, 1.0); }), "");
    // The skip requested just before was staged in its own capture and ends in this cycle, so this
    // exact match also shows that ending a skip prints nothing.
    EXPECT_EQ(printed([&] { odj_deck_disable_loop(deck); }), "_release_loop_discon\n");
    EXPECT_FALSE(ops->discon_is_active(state(deck)->decode_node));
}

// Two decks are set up and started alike, and only one gets requests. They are then cycled in
// step, so a difference between their blocks must come from the requests.
TEST_F(Gen1LoopSkip, LoopsAndSkipsNeverChangeTheAudio) {
    ::odj_deck_t *plain = gen1_deck(false, ODJ_DECK_STATION_1);
    ::odj_deck_t *asked = gen1_deck(false, ODJ_DECK_STATION_2);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(asked, nullptr);
    run_motor(plain);
    run_motor(asked);
    const std::vector<std::function<void()>> requests = {
        [&] { odj_deck_new_loop(asked, 2000, false); }, [&] { odj_deck_move_loop(asked, 4000); },
        [&] { odj_deck_resize_loop(asked, 1000); },     [&] { odj_deck_new_skip(asked, 4.0); },
        [&] { odj_deck_disable_loop(asked); },
    };
    bool heard = false;
    // Requests go out at cycles 0, 8, 16, 24 and 32, so all five are made and the last still has
    // eight cycles in which to show an effect.
    for (int i = 0; i < 40; ++i) {
        if (i % 8 == 0 && size_t(i / 8) < requests.size()) requests[size_t(i / 8)]();
        const std::vector<float> block = cycle(plain);
        // Samples are compared exactly, with no tolerance, and the test stops at the first block
        // that differs.
        ASSERT_EQ(cycle(asked), block) << "cycle " << i;
        // Blocks hold two samples a frame, so 2 * (kCycle - 1) is the first sample of the last
        // frame. Without this check two silent decks would pass.
        heard = heard || odj_dj_deck_test::index_at(&block[2 * (kCycle - 1)]) > 0;
    }
    EXPECT_TRUE(heard);  // the blocks compared carry the song's samples
    // The decode heads must agree too: equal audio alone would not show a head that had moved.
    EXPECT_NEAR(odj_dj_deck_head_transport(asked), odj_dj_deck_head_transport(plain), 1e-9);
}

TEST_F(Gen1LoopSkip, TheStretcherResetsToADecodeAddressAtItsRate) {
    ::odj_deck_t *deck = gen1_deck(true);
    ASSERT_NE(deck, nullptr);
    odj_pipeline_node_t *tempo = state(deck)->tsm_tempo_node;
    odj_tsm_tempo_node_set_rate(tempo, 1.25);
    // Zeroed apart from the transport, which is the position the stretcher is expected to take.
    odj_decode_addr_t addr{};
    addr.transport_d = 12345.0;
    _reset_tsm_tempo_node_to_decode_addr(tempo, &addr);
    // Read with no cycle in between, so the reset itself must move the read position. The rate set
    // earlier has to survive it.
    EXPECT_DOUBLE_EQ(odj_tsm_tempo_node_read_coord(tempo), 12345.0);
    EXPECT_DOUBLE_EQ(odj_tsm_tempo_node_state(tempo)->rate, 1.25);
}

}  // namespace
}  // namespace loop_skip
}  // namespace deck_test
}  // namespace odj_gen1
