// The earlier decode node's discontinuities: where a loop starts and a skip departs and lands,
// what they leave undone when the song gives them nothing to go by, the loop edits, the limits of
// the window move, and what plays afterwards, checked on a WAV whose frames count their own index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/decode_gen2_support.h"
#include "support/odj_alloc_hook.h"

namespace odj_gen2_decode_test {
namespace decode_discon {
namespace {

using odj_gen2::ODJ_DECK_SKIP_TYPE_QUANT;
using odj_gen2::ODJ_DECK_SKIP_TYPE_SCRUB;
using odj_gen2::odj_deck_skip_type_t;
using odj_gen2::ODJ_DECK_SKIP_TYPE_UNQUANT;

// Drives the decode node's discontinuity operations directly, without the deck, on a song whose
// frames carry their own index, so that what plays can be compared with song positions. A test
// builds a node with make_deck, puts the head somewhere with start_at, writes a request into the
// control state and calls an operation from the node's table. The operation takes its request from
// that control state, writes its result back there and recuts the layer list that later window
// moves play from. The checks read one of these three: the control state, the layers or the
// rendered indices. make_deck has to run first, because the other helpers reach through the deck
// it makes.
class Gen2DisconTest : public Gen2DecodeTest {
protected:
    std::unique_ptr<Gen2Deck> deck;

    // `half` is the window's reach in frames on each side of the head. The expected positions
    // below rest on the default: with the head at 1000 the forward edge lies at 5000. Calling it
    // again replaces the node and its control state, so nothing carries over between the cases of
    // a loop.
    void make_deck(uint32_t half = 4000) {
        deck = std::make_unique<Gen2Deck>(song->get(), half);
        ASSERT_NE(deck->ops(), nullptr);
    }
    odj_decode_node_state_t *s() { return deck->state(); }
    odj_gen2::odj_deck_loop_state_t &loop() { return deck->controls.loop_state; }
    odj_gen2::odj_deck_skip_state_t &skip() { return deck->controls.skip_state; }
    // The same control state goes into each call, so what one operation writes there is the input
    // of the next.
    void call(odj_gen2::odj_decode_discon_fn op) { op(deck->node.get(), &deck->controls); }
    // The length and type travel in the control state, not as arguments, so both must be set
    // before the operation is called.
    void skip_by(double len, odj_deck_skip_type_t type) {
        skip().skip_req_len = len;
        skip().skip_req_type = type;
        call(deck->ops()->add_skip_discon);
    }
    // A loop of `len` samples at the head (quantize as the controls say), laid in as the deck does.
    void loop_at_head(double len, int fade = 0) {
        loop().pcm_len = len;
        loop().fade_len = fade;
        // enable_loop_discon turns the head and pcm_len into the loop's start and end; the refresh
        // then cuts the layers to those ends. In the other order the layers would be cut to the
        // ends of an earlier loop.
        call(deck->ops()->enable_loop_discon);
        call(deck->ops()->refresh_loop_discon_layers);
    }
    // True when the list is the one continuous layer, uncut.
    bool one_whole_layer() {
        // An empty list gives false. Equal first and last pointers rule out a second layer, and a
        // core that ends at the song's length rules out a cut.
        odj_decode_layer_t *l = s()->first_layer;
        return l && l == s()->last_layer && l->fwd_discon_type == odj_gen2::ODJ_DECODE_DISCON_NONE &&
               l->core_end.origin_d == s()->song_pcm_duration;
    }
};

// A node keeps the generation it was built under: unregistering takes nothing from the node that
// already exists, while one built afterwards over the same song gets neither the table nor the
// extension.
TEST_F(Gen2DisconTest, OnlyNodesBuiltWhileRegisteredAreThisGenerations) {
    make_deck();
    odj_gen2::odj_decode_gen2_unregister();
    Gen2Deck current(song->get());
    EXPECT_EQ(current.ops(), nullptr);
    EXPECT_EQ(odj_gen2::odj_decode_node_ext(current.node.get()), nullptr);
    EXPECT_NE(deck->ops(), nullptr);
    // A node of another kind is answered with null too, so a caller can tell by the result whether
    // the operations apply.
    odj_pipeline_node_ptr other(odj_new_audio_buffer_node(16, ODJ_AUDIO_BUFFER_STEREO));
    EXPECT_EQ(odj_gen2::odj_decode_discon_ops(other.get()), nullptr);
}

TEST_F(Gen2DisconTest, AWindowMoveOverAnEmptyListLaysALayerUnderTheHead) {
    make_deck();
    // reset_window only places the head; the list stays empty until the window moves. A move of 0
    // is enough to lay the layer, and playback then starts at exactly 20000.
    ASSERT_EQ(deck->node->reset_window(deck->node.get(), 20000.0), ODJ_ERROR_OKAY);
    testing::internal::CaptureStdout();
    deck->move(0.0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("===> Found Missing first_layer!"), std::string::npos);
    ASSERT_TRUE(one_whole_layer());
    const std::vector<int64_t> played = deck->play(3);
    for (size_t i = 0; i < played.size(); i++) ASSERT_EQ(played[i], 20000 + int64_t(i)) << i;
}

// The head is at 2.3 * 88200 = 202860. Rounding down to a whole step gives 176400, and the loop
// ends 44100 later at 220500. The loop's fade length also becomes the node's layer fade.
TEST_F(Gen2DisconTest, AQuantizedLoopStartsOnTheGridPointBeforeTheHead) {
    make_deck();
    deck->start_at(2.3 * kUnit);  // 0.3 of a step past grid point 2
    deck->controls.discon_quantize = true;
    deck->controls.discon_quantize_val = 1.0;
    loop().pcm_len = 44100;
    loop().fade_len = 300;
    call(deck->ops()->enable_loop_discon);
    EXPECT_NEAR(loop().start_origin_d, 2 * kUnit, 1e-6);
    EXPECT_NEAR(loop().end_origin_d, 2 * kUnit + 44100, 1e-6);
    EXPECT_EQ(s()->layer_fade_len, 300);
}

// The control state starts zeroed, so quantizing is off and the start is the head itself, 202860,
// with no rounding to the grid.
TEST_F(Gen2DisconTest, AnUnquantizedLoopStartsAtTheHead) {
    make_deck();
    deck->start_at(2.3 * kUnit);
    loop().pcm_len = 44100;
    call(deck->ops()->enable_loop_discon);
    EXPECT_NEAR(loop().start_origin_d, 2.3 * kUnit, 1e-6);
}

struct SkipCase {
    const char *name;
    odj_deck_skip_type_t type;
    double head;
    double len;
    // Song position where the cut is expected; the landing is then expected at depart + len.
    double depart;
};

TEST_F(Gen2DisconTest, ASkipCutsTheLayerAtItsDepartureAndLandsLenLater) {
    // With the head at 1000 and 4000 frames of forward window, a scrub departs at 5000 and an
    // unquantized skip 10 frames later, at 5010. The quantized case has its head at 114660, so it
    // departs at grid point 2, 176400, and lands 50000 earlier at 126400. The last case lands on
    // song position 0 exactly.
    const SkipCase cases[] = {
        {"unquantized: just past the window", ODJ_DECK_SKIP_TYPE_UNQUANT, 1000, 88200, 5010},
        {"scrub: at the window's edge", ODJ_DECK_SKIP_TYPE_SCRUB, 1000, 88200, 5000},
        {"quantized: the next grid point", ODJ_DECK_SKIP_TYPE_QUANT, 1.3 * kUnit, -50000, 2 * kUnit},
        {"back to the song start", ODJ_DECK_SKIP_TYPE_UNQUANT, 1000, -5010, 5010},
    };
    for (const SkipCase &c : cases) {
        SCOPED_TRACE(c.name);
        make_deck();
        // Only the step is set here and discon_quantize stays off: the skip's type alone decides
        // that the third case goes to the grid.
        deck->controls.discon_quantize_val = 1.0;
        deck->start_at(c.head);
        // A starting value other than 0 shows that the skip adds its length to the offset instead
        // of replacing it: 100 + 88200 = 88300 in the first case.
        skip().current_offset = 100;
        skip_by(c.len, c.type);
        ASSERT_EQ(deck->layer_count(), 2);
        odj_decode_layer_t *cut = s()->first_layer, *landing = s()->last_layer;
        EXPECT_NEAR(cut->core_end.origin_d, c.depart, 1e-6);
        EXPECT_EQ(cut->fwd_discon_type, odj_gen2::ODJ_DECODE_DISCON_SKIP);
        EXPECT_NEAR(landing->core_start.origin_d, c.depart + c.len, 1.0);
        EXPECT_EQ(landing->back_discon_type, odj_gen2::ODJ_DECODE_DISCON_SKIP);
        // The landing follows the cut in play time.
        EXPECT_NEAR(landing->core_start.transport_d, cut->core_end.transport_d, 1.0);
        EXPECT_TRUE(deck->discon_is_active());
        EXPECT_EQ(skip().current_offset, 100 + c.len);
    }
}

TEST_F(Gen2DisconTest, AfterASkipTheIndicesJumpAtTheDeparture) {
    make_deck();
    deck->start_at(1000);
    skip_by(88200, ODJ_DECK_SKIP_TYPE_UNQUANT);
    // The window reaches back 4000 frames, so after 10000 played frames its rear edge is at frame
    // 6000, beyond the cut at frame 4010. That is what lets the cut layer leave the list.
    const std::vector<int64_t> played = deck->play(25);  // 10000 frames, past the departure at 5010
    for (size_t i = 0; i < played.size(); i++) {
        // Frame 4010 is the first after the cut: it would have been song position 5010 and plays
        // 5010 + 88200 = 93210 instead.
        const int64_t expected = 1000 + int64_t(i) < 5010 ? 1000 + int64_t(i) : 93210 + (int64_t(i) - 4010);
        ASSERT_EQ(played[i], expected) << "frame " << i;
    }
    // The cut layer went once the window had left it.
    EXPECT_EQ(deck->layer_count(), 1);
}

// What the song or the controls give a discontinuity nothing to go by: it changes nothing.
struct NothingCase {
    const char *name;
    bool has_performance;
    float bpm;
    bool quantize;
    double quantize_val;
    double head;
    odj_deck_skip_type_t type;
};

TEST_F(Gen2DisconTest, ASkipWithNothingToGoByChangesNothing) {
    // Grid points lie 88200 apart, so from 390000 the next one is 441000, past the song's 400000
    // frames. The unquantized case has its head at 397000 and would depart at 397000 + 4010 =
    // 401010, also past the end.
    const NothingCase cases[] = {
        {"quantized past the song's end", true, 120, true, 1.0, 390000, ODJ_DECK_SKIP_TYPE_QUANT},
        {"quantized without BPM", true, 0, true, 1.0, 100000, ODJ_DECK_SKIP_TYPE_QUANT},
        {"quantized without performance", false, 120, true, 1.0, 100000, ODJ_DECK_SKIP_TYPE_QUANT},
        {"quantize step 0", true, 120, true, 0.0, 100000, ODJ_DECK_SKIP_TYPE_QUANT},
        {"departing past the song's end", true, 120, false, 1.0, kSongFrames - 3000, ODJ_DECK_SKIP_TYPE_UNQUANT},
    };
    for (const NothingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The song outlives the cases, so both the performance pointer and the BPM are set afresh
        // each time, and before the node is built over the song.
        song->song.performance = c.has_performance ? &song->performance : nullptr;
        song->performance.bpm = c.bpm;
        make_deck();
        deck->controls.discon_quantize = c.quantize;
        deck->controls.discon_quantize_val = c.quantize_val;
        deck->start_at(c.head);
        skip_by(1000, c.type);
        EXPECT_TRUE(one_whole_layer());
        EXPECT_FALSE(deck->discon_is_active());
        // A dropped skip must not count towards the offset either, or the offset would drift from
        // what was played.
        EXPECT_EQ(skip().current_offset, 0.0);
    }
}

// A step of 0 gives no grid to round to, so the loop is refused, unlike the missing BPM in the
// next test, where it falls back to the head.
TEST_F(Gen2DisconTest, AQuantizedLoopWithAStepOf0IsNotLaid) {
    make_deck();
    deck->start_at(100000);
    deck->controls.discon_quantize = true;
    deck->controls.discon_quantize_val = 0.0;
    // 7 and 8 are marks: finding them unchanged afterwards proves that the ends were not written.
    // The loop is likewise marked enabled beforehand, so that the last check sees the operation
    // clear the flag.
    loop().start_origin_d = 7;
    loop().end_origin_d = 8;
    loop().pcm_len = 44100;
    loop().is_enabled = true;
    call(deck->ops()->enable_loop_discon);
    EXPECT_EQ(loop().start_origin_d, 7.0);
    EXPECT_EQ(loop().end_origin_d, 8.0);
    EXPECT_FALSE(loop().is_enabled);
}

// Without BPM a quantized loop still starts, at the unrounded head, whereas a quantized skip in
// the same state is dropped.
TEST_F(Gen2DisconTest, AQuantizedLoopWithoutBpmStartsAtTheHead) {
    song->performance.bpm = 0.0f;
    make_deck();
    deck->start_at(100000);
    deck->controls.discon_quantize = true;
    deck->controls.discon_quantize_val = 1.0;
    loop().pcm_len = 44100;
    call(deck->ops()->enable_loop_discon);
    EXPECT_EQ(loop().start_origin_d, 100000.0);
}

TEST_F(Gen2DisconTest, WithoutALayerUnderTheHeadNothingIsLaid) {
    make_deck();
    ASSERT_EQ(deck->node->reset_window(deck->node.get(), 10000.0), ODJ_ERROR_OKAY);  // no layer yet
    loop().pcm_len = 44100;
    loop().start_origin_d = 7;
    skip().skip_req_len = 1000;
    skip().skip_req_type = ODJ_DECK_SKIP_TYPE_UNQUANT;
    testing::internal::CaptureStdout();
    // None of these four operations may create the first layer; that is left to the window move.
    // The start stays at its mark of 7 and the list stays empty.
    call(deck->ops()->enable_loop_discon);
    call(deck->ops()->refresh_loop_discon_layers);
    call(deck->ops()->add_skip_discon);
    call(deck->ops()->add_hyperscrub_discon);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ENABLED LOOP W/O LAYER"), std::string::npos);
    EXPECT_NE(out.find("REFRESH LOOP CALLED W/O VALID ORIGIN bugging out"), std::string::npos);
    EXPECT_EQ(loop().start_origin_d, 7.0);
    EXPECT_FALSE(loop().is_enabled);
    EXPECT_EQ(s()->first_layer, nullptr);
    EXPECT_FALSE(deck->discon_is_active());
    EXPECT_EQ(skip().current_offset, 0.0);
}

// No head is placed and no layer laid, because both operations work on the control state alone.
// The layers follow only when refresh_loop_discon_layers is called.
TEST_F(Gen2DisconTest, MoveAndResizeShiftTheLoopsEnds) {
    make_deck();
    loop().start_origin_d = 1000;
    loop().end_origin_d = 2000;
    loop().pcm_len = 1000;
    loop().move_req_len = 500;
    testing::internal::CaptureStdout();
    call(deck->ops()->move_loop_discon);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("_move_loop_discon: 1000.0>2000.0 -> 1500.0>2500.0"),
              std::string::npos);
    EXPECT_EQ(loop().start_origin_d, 1500.0);
    EXPECT_EQ(loop().end_origin_d, 2500.0);
    // The request is used up by the call, so a second call would not shift the loop again.
    EXPECT_EQ(loop().move_req_len, 0.0);

    // The resize works on the moved loop and shifts only its end: 2500 - 300 = 2200, which leaves
    // a length of 2200 - 1500 = 700.
    loop().length_change_req_len = -300;
    call(deck->ops()->resize_loop_discon);
    EXPECT_EQ(loop().start_origin_d, 1500.0);
    EXPECT_EQ(loop().end_origin_d, 2200.0);
    EXPECT_EQ(loop().pcm_len, 700.0);
    EXPECT_EQ(loop().length_change_req_len, 0.0);
}

TEST_F(Gen2DisconTest, AMoveTakesTheHeadAlongWhenTheHeadLiesOutsideTheLoop) {
    const struct {
        // Both ends count as inside the loop: 1000 and 2000 leave the head where it is, 999 and
        // 2001 take it along.
        double head;
        bool moves;
    } cases[] = {{999, true}, {1000, false}, {1500, false}, {2000, false}, {2001, true}};
    make_deck();
    loop().start_origin_d = 1000;
    loop().end_origin_d = 2000;
    for (const auto &c : cases) {
        deck->start_at(c.head);
        EXPECT_EQ(deck->ops()->move_loop_discon_will_move_head(deck->node.get(), &deck->controls), c.moves) << c.head;
    }
}

// In samples, the loop runs from 88200 to 132300 and the head is at 202860. The present pass is
// stretched to 220500, with its fade out ending at 220800, while its start stays at the loop's
// start.
TEST_F(Gen2DisconTest, AHeadPastTheLoopPlaysOnToAQuarterPastItselfBeforeTheLoopStartsOver) {
    make_deck();
    deck->start_at(2.3 * kUnit);
    deck->controls.discon_quantize = true;
    deck->controls.discon_quantize_val = 1.0;
    loop().start_origin_d = 1 * kUnit;
    loop().end_origin_d = 1.5 * kUnit;
    loop().pcm_len = 0.5 * kUnit;
    loop().fade_len = 300;
    testing::internal::CaptureStdout();
    call(deck->ops()->refresh_loop_discon_layers);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("re-quantizing loop start"), std::string::npos);
    // The lookup goes by play time because passes of a loop share their song positions, while play
    // time tells one pass from another.
    odj_decode_layer_t *pass = s()->get_layer_containing_addr(deck->node.get(), &s()->head, ODJ_ADDR_COORD_TRANSPORT);
    ASSERT_NE(pass, nullptr);
    // 2.3 quantized by a quarter is 2.25; the pass ends a quarter later.
    EXPECT_NEAR(pass->core_end.origin_d, 2.5 * kUnit, 1e-6);
    EXPECT_NEAR(pass->lead_out_end.origin_d, 2.5 * kUnit + 300, 1e-6);
    EXPECT_NEAR(pass->core_start.origin_d, 1 * kUnit, 1e-6);
    EXPECT_TRUE(deck->discon_is_active());
}

TEST_F(Gen2DisconTest, AHeadBeforeTheLoopPlaysFromTwoPacketsBeforeItself) {
    make_deck();
    deck->start_at(1000);
    loop().start_origin_d = 88200;
    loop().end_origin_d = 132300;
    call(deck->ops()->refresh_loop_discon_layers);
    odj_decode_layer_t *pass = s()->get_layer_containing_addr(deck->node.get(), &s()->head, ODJ_ADDR_COORD_TRANSPORT);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass, s()->last_layer);
    // The pass begins 2048 frames behind the head, at song position 1000 - 2048 = -1048, so a
    // layer's start may lie before the song's first frame.
    EXPECT_NEAR(pass->core_start.transport_d, s()->head.transport_d - 2 * 1024, 1e-6);
    EXPECT_NEAR(pass->core_start.origin_d, 1000 - 2 * 1024, 1e-6);
    EXPECT_NEAR(pass->core_end.origin_d, 132300, 1e-6);
}

TEST_F(Gen2DisconTest, ALoopRepeatsItsStretchAndAReleasePlaysOnPastItsEnd) {
    make_deck();
    deck->start_at(10000);
    // No fade here: a crossfade would mix two passes near the seam, and the samples there would no
    // longer spell a single index.
    loop_at_head(4410);
    ASSERT_EQ(loop().start_origin_d, 10000.0);
    const std::vector<int64_t> looped = deck->play(30);  // 12000 frames: the loop plays nearly three times
    for (size_t i = 0; i < looped.size(); i++) ASSERT_EQ(looped[i], 10000 + int64_t(i) % 4410) << "frame " << i;

    // The head is 12000 % 4410 = 3180 into a pass.
    call(deck->ops()->release_loop_discon);
    EXPECT_FALSE(deck->discon_is_active());
    // From 13180 the old loop end at 14410 is 1230 frames away, so 4000 frames show playback
    // running through it without jumping back.
    const std::vector<int64_t> released = deck->play(10);
    for (size_t i = 0; i < released.size(); i++) ASSERT_EQ(released[i], 13180 + int64_t(i)) << "frame " << i;
}

TEST_F(Gen2DisconTest, ALoopOfOneSampleStopsAtTheLimits) {
    // With a pass of one sample, filling 20000 frames on either side would take some 20000 layers,
    // far more than the limit lets one call add.
    make_deck(20000);
    deck->start_at(100000);
    testing::internal::CaptureStdout();
    loop_at_head(1, 300);
    // Moves of 400 frames alternate with moves of 0, so the limits are also met when the window is
    // refilled without the head advancing.
    for (int i = 0; i < 100; i++) deck->move(i % 2 ? 0.0 : kCycle);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("HIT ITER LIMIT (Add Fwd Discon Layers)"), std::string::npos);
    EXPECT_NE(out.find("HIT ITER LIMIT (Add Back Discon Layers)"), std::string::npos);
    EXPECT_LE(deck->layer_count(), ODJ_DECODE_LAYER_ITER_LIMIT);
}

TEST_F(Gen2DisconTest, ThePlayingLoopAndItsOperationsNeitherAllocateNorLock) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    make_deck();
    deck->start_at(10000);
    // Capturing begins before the count and ends after it, so that the test framework's own
    // allocations stay out of the numbers.
    testing::internal::CaptureStdout();
    loop_at_head(4410, 300);
    deck->run(40);  // every record the loop needs has been made once
    const odj_test::AllocCounts c = odj_test::count_calls([&] {
        deck->run(20);
        loop().move_req_len = 100;
        call(deck->ops()->move_loop_discon);
        // The move changes only the loop's ends; without this refresh the cycles that follow would
        // still play the old layers.
        call(deck->ops()->refresh_loop_discon_layers);
        deck->run(5);
        call(deck->ops()->release_loop_discon);
        deck->run(5);
        skip_by(20000, ODJ_DECK_SKIP_TYPE_UNQUANT);
        // The skip departs 4010 frames after the head, so 15 cycles, 6000 frames, carry the head
        // over the cut and onto the landing layer inside the counted stretch.
        deck->run(15);
    });
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.allocs, 0);
    EXPECT_EQ(c.locks, 0);
}

}  // namespace
}  // namespace decode_discon
}  // namespace odj_gen2_decode_test
