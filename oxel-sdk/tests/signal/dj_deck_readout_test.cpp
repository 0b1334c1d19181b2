// The DJ deck's read-out: the loop, skip offset, quantize step and motor as the deck's last cycle
// left them, the performer's pitch, sync multiplier and quantize switch as they stand, and the two
// UI setters (scratch strength, taking the hyperscrub step).
#include "oxeldj/signal/deck/odj_dj_deck_readout.h"

#include <gtest/gtest.h>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_commands.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "signal/dj_deck_test_support.h"

namespace odj_dj_deck_test {
namespace {

using DjDeckReadout = DjDeckCommandTest;

TEST_F(DjDeckReadout, AStartedDeckShowsItsStartingValuesBeforeItsNextCycle) {
    // The manager publishes the grid's quantize and loop defaults as it sets them, so a view drawn
    // before the pipeline thread's next cycle shows them.
    odj_deck_t *deck = make_running_deck(make_song());  // 120 BPM on a grid
    ASSERT_NE(deck, nullptr);
    const odj_dj_deck_readout_t r = odj_dj_deck_readout(deck);
    EXPECT_EQ(r.publish_count, 2u) << "the first cycle's, then the starting values'";
    EXPECT_TRUE(r.quantize);
    EXPECT_DOUBLE_EQ(r.quantize_step, 0.125);
    // At 120 BPM a beat lasts 0.5 s, so one grid unit, a bar of four beats, is 2 s: 88200 samples
    // at 44.1 kHz. The grid length below gives the same loop as 1 unit.
    EXPECT_DOUBLE_EQ(r.loop_length, 88200.0);
    EXPECT_DOUBLE_EQ(r.loop_grid_length, 1.0);
    EXPECT_FALSE(r.loop_enabled);
    EXPECT_FALSE(r.motor_enabled);
}

TEST_F(DjDeckReadout, EachCyclePublishesTheLoopTheSkipAndTheMotorItLeft) {
    odj_deck_t *deck = deck_on();
    ASSERT_NE(deck, nullptr);
    play_from(deck, 200000);
    // Taken after the deck is already playing, so that earlier publications stay out of the
    // difference: each command below runs one cycle, and two commands add exactly 2.
    const uint64_t before = odj_dj_deck_readout(deck).publish_count;
    command(deck, ODJ_DECK_COMMAND_REQUEST_SKIP, 1);
    command(deck, ODJ_DECK_COMMAND_REQUEST_TOGGLE_LOOP);
    const odj_dj_deck_readout_t r = odj_dj_deck_readout(deck);
    EXPECT_EQ(r.publish_count, before + 2) << "one a cycle";
    // A reference to the live controls, not a copy. Publishing only copies these values, with no
    // arithmetic on the way, so the comparisons below can be exact.
    const odj_deck_control_state_t &c = deck->controls;
    EXPECT_TRUE(r.loop_enabled);
    EXPECT_EQ(r.loop_start, c.loop_state.start_origin_d.load());
    EXPECT_EQ(r.loop_end, c.loop_state.end_origin_d.load());
    EXPECT_EQ(r.loop_length, c.loop_state.pcm_len.load());
    EXPECT_EQ(r.loop_grid_length, c.loop_state.beatgrid_len.load());
    EXPECT_EQ(r.quantize_step, c.discon_quantize_val.load());
    EXPECT_EQ(r.skip_offset, c.skip_state.current_offset);
    EXPECT_TRUE(r.motor_enabled);

    // What the deck's thread owns shows only once a cycle has published it.
    deck->controls.loop_state.pcm_len = 1234.0;
    deck->controls.skip_state.current_offset = 55.0;
    EXPECT_EQ(odj_dj_deck_readout(deck).loop_length, r.loop_length);
    EXPECT_EQ(odj_dj_deck_readout(deck).skip_offset, r.skip_offset);
    // One more cycle with no command pending: it leaves both planted values as they are and
    // publishes them, so the same two reads that gave the old numbers now give 1234 and 55.
    step_block(deck);
    EXPECT_EQ(odj_dj_deck_readout(deck).loop_length, 1234.0);
    EXPECT_EQ(odj_dj_deck_readout(deck).skip_offset, 55.0);
}

TEST_F(DjDeckReadout, WhatThePerformerSetsShowsAtOnce) {
    odj_deck_t *deck = deck_on();
    ASSERT_NE(deck, nullptr);
    struct Case {
        double pitch, factor;
        bool quantize;
        float step;
    };
    // Pitch, factor and step change from each row to the next, so a value left over from the row
    // before would be noticed. The pitch differs in all three, which is why it alone names the row
    // in the trace.
    const Case cases[] = {{1.04, 2.0, false, 0.0f}, {0.9, 0.5, true, 2500.0f}, {1.0, 1.0, true, 0.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
        deck->controls.platter.motor.pitch_setting = c.pitch;
        deck->sync_factor = c.factor;
        deck->controls.discon_quantize = c.quantize;
        deck->controls.platter.hyperscrub.ui_rate = c.step;
        // No cycle runs between the writes and this read. Had these four fields come from the last
        // publication, the read-out would still show the values from before the writes.
        const odj_dj_deck_readout_t r = odj_dj_deck_readout(deck);
        EXPECT_EQ(r.pitch_setting, c.pitch);
        EXPECT_EQ(r.sync_factor, c.factor);
        EXPECT_EQ(r.quantize, c.quantize);
        EXPECT_EQ(r.hyperscrub_step, c.step);
    }
}

TEST_F(DjDeckReadout, APublicationUnderWayTurnsAnotherAway) {
    odj_deck_t *deck = deck_on();
    ASSERT_NE(deck, nullptr);
    // The sequence is even at rest and odd while a publisher writes, so a whole publication moves
    // it by 2, as the last check shows.
    std::atomic<uint64_t> &sequence = state(deck)->readout.sequence;
    const uint64_t even = sequence.load();
    sequence.store(even + 1);  // another publisher is writing
    EXPECT_FALSE(odj_dj_deck_publish_readout(deck));
    // Had the refused call moved the number on, it would be even again in the middle of the
    // other's write, and a reader would take a half-written copy for a whole one.
    EXPECT_EQ(sequence.load(), even + 1) << "left to the one under way";
    sequence.store(even);
    EXPECT_TRUE(odj_dj_deck_publish_readout(deck));
    EXPECT_EQ(sequence.load(), even + 2);
}

TEST(DjDeckReadoutKinds, ADeckWithoutAPipelineThreadIsReadAsItStandsAndANullDeckAsNothing) {
    odj_deck_t xport{};
    xport.type = ODJ_DECK_TYPE_XPORT;
    // The values set here differ from what a zeroed deck holds, so each match below shows that the
    // read-out took the field from the deck itself.
    xport.sync_factor = 2.0;
    xport.controls.platter.motor.enabled = true;
    xport.controls.platter.motor.pitch_setting = 1.5;
    xport.controls.loop_state.is_enabled = true;
    xport.controls.loop_state.pcm_len = 300.0;
    xport.controls.discon_quantize_val = 0.25;
    const odj_dj_deck_readout_t r = odj_dj_deck_readout(&xport);
    EXPECT_EQ(r.publish_count, 0u);
    EXPECT_TRUE(r.motor_enabled);
    EXPECT_EQ(r.pitch_setting, 1.5);
    EXPECT_EQ(r.sync_factor, 2.0);
    EXPECT_TRUE(r.loop_enabled);
    EXPECT_EQ(r.loop_length, 300.0);
    EXPECT_EQ(r.quantize_step, 0.25);
    EXPECT_FALSE(odj_dj_deck_publish_readout(&xport)) << "nothing of its own to publish into";

    // A null deck gives a zeroed read-out, the sync factor included: it is 0 here, not the neutral
    // 1, so a caller must not multiply by it unchecked.
    const odj_dj_deck_readout_t none = odj_dj_deck_readout(nullptr);
    EXPECT_EQ(none.publish_count, 0u);
    EXPECT_EQ(none.sync_factor, 0.0);
    EXPECT_FALSE(none.motor_enabled);
}

TEST(DjDeckUiSetters, TheScratchStrengthIsSetAndTheHyperscrubStepTakenOnce) {
    // This deck was never started and has no pipeline behind it; both setters work on its controls
    // alone.
    odj_deck_t deck{};
    deck.type = ODJ_DECK_TYPE_DJ;
    odj_dj_deck_set_scratch_coeff(&deck, 1600.0);
    EXPECT_EQ(deck.controls.platter.scratch_coeff.load(), 1600.0);
    deck.controls.platter.hyperscrub.ui_rate = 4000.0f;
    // Taking hands over the pending step and leaves 0 behind, so one step cannot be applied twice:
    // 4000 the first time, 0 the next.
    EXPECT_EQ(odj_dj_deck_take_hyperscrub_step(&deck), 4000.0f);
    EXPECT_EQ(odj_dj_deck_take_hyperscrub_step(&deck), 0.0f) << "taken";
    EXPECT_EQ(deck.controls.platter.hyperscrub.ui_rate.load(), 0.0f);
    odj_dj_deck_set_scratch_coeff(nullptr, 1.0);  // ignored
    // The same answer as for a deck with no step pending, so the caller needs no case of its own
    // for a null deck.
    EXPECT_EQ(odj_dj_deck_take_hyperscrub_step(nullptr), 0.0f);
}

}  // namespace
}  // namespace odj_dj_deck_test
