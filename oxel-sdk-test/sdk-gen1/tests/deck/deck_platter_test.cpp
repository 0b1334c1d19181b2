// This generation's platter step: the motor's ramps, the slip's settling, scrubbing within its
// limits, the switch to the key-locked stretcher, when a deck spooling down may leave the mixer,
// and the copy a view reads.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "deck/gen1_deck_test_support.h"
#include "oxeldj/gen1/deck/odj_deck_platter_readout.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

namespace odj_gen1 {
namespace deck_test {
namespace platter {
namespace {

using Gen1Platter = Gen1DeckTest;

TEST_F(Gen1Platter, TheDeckRunsTheEarliestCycleAndItsRecordReachesTheSdkDecksFields) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(odj_dj_deck_block_frames(deck), 256);
    EXPECT_EQ(odj_deck_registered_generation()->stretch_process_limit, 128) << "the stretcher's most a call";
    odj_deck_t &g = rec(deck);
    // One copy of each field the SDK's deck owns: the record sees the deck's changes at once.
    EXPECT_EQ(&g.status, &deck->status);
    EXPECT_EQ(&g.state, &deck->state);
    EXPECT_EQ(g.type, ODJ_DECK_TYPE_DJ);
    // Written through the deck and read through the record with no cycle between, so a copy
    // refreshed by the step would fail.
    deck->can_sync = false;
    EXPECT_FALSE(g.can_sync);
    EXPECT_EQ(g.get_resource_addr(deck), nullptr);
    EXPECT_EQ(g.update_transport, odj_deck_update_transport);
    // A laminar needle moves 256 frames a cycle at rate 1, and the decode head with it.
    run_motor(deck);
    const double before = odj_dj_deck_head_transport(deck);
    // 200 cycles of 256 frames move the head 51,200 frames.
    for (int i = 0; i < 200; ++i) cycle(deck);
    EXPECT_NEAR(odj_dj_deck_head_transport(deck) - before, 200 * 256.0, 1e-6);
    // Each block plays the song's next 256 samples, the window having refilled many times over.
    const std::vector<float> a = cycle(deck), b = cycle(deck);
    // index_at turns a sample back into its position in the song. Frame f starts at element 2 * f,
    // as a frame holds two samples.
    const int64_t first = odj_dj_deck_test::index_at(&a[0]);
    EXPECT_GT(first, 0);
    for (int f : {1, 100, kCycle - 1}) EXPECT_EQ(odj_dj_deck_test::index_at(&a[2 * f]), first + f) << "frame " << f;
    // The second block begins one cycle's frames after the first, so no sample is repeated or
    // dropped where they join.
    EXPECT_EQ(odj_dj_deck_test::index_at(&b[0]), first + kCycle);
}

TEST_F(Gen1Platter, ATenCycleSpinUpReachesFullRateOnTheTenthAndStretchesOnlyWhenEnabled) {
    for (bool key_lock : {false, true}) {
        SCOPED_TRACE(key_lock);
        // Clears the previous pass's deck from its station so that the second pass starts with a
        // fresh one.
        odj_dj_deck_reset_stations_for_test();
        ::odj_deck_t *deck = gen1_deck(key_lock);
        ASSERT_NE(deck, nullptr);
        odj_deck_platter_t &p = platter(deck);
        p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
        p.motor.pitch_setting = 1.0;
        // Ten cycles to reach rate 1.0 means 0.1 a cycle: 0.1 after the first, 0.5 after the
        // fifth, 1.0 after the tenth.
        p.motor.spin_up_cycle_count = 10;
        odj_deck_platter_start_motor(&p.motor);
        std::vector<double> rates;
        for (int i = 0; i < 10; ++i) {
            // Checked before each cycle, so the pitch source must hold through the whole ramp, key
            // lock or not. The change to the stretcher may come no earlier than the tenth cycle.
            EXPECT_EQ(state(deck)->tsm_source.load(), ODJ_DECK_TSM_SOURCE_PITCH) << "cycle " << i;
            cycle(deck);
            rates.push_back(p.motor.instant_rate);
        }
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(rates[i], 0.1 * (i + 1), 1e-12) << "cycle " << i;
        EXPECT_EQ(p.motor.state.load(), ODJ_PLATTER_MOTOR_RUN);
        // At full rate the key lock decides: with it the needle goes to the tempo state and the
        // stretcher becomes the source; without it both stay on pitch.
        EXPECT_EQ(p.slip.state.load(), key_lock ? ODJ_PLATTER_SLIP_LAMINAR_TEMPO : ODJ_PLATTER_SLIP_LAMINAR_PITCH);
        EXPECT_EQ(state(deck)->tsm_source.load(), key_lock ? ODJ_DECK_TSM_SOURCE_TEMPO : ODJ_DECK_TSM_SOURCE_PITCH);
        if (key_lock) {
            const odj_tsm_tempo_node_state_t *t = odj_tsm_tempo_node_state(state(deck)->tsm_tempo_node);
            EXPECT_DOUBLE_EQ(t->rate, 1.0);
        }
    }
}

TEST_F(Gen1Platter, ASpinDownRampsToRestAndStopsTheMotor) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_t &p = platter(deck);
    run_motor(deck, 2.0);
    cycle(deck);
    p.motor.spin_down_cycle_count = 4;
    // With true the motor ramps down over spin_down_cycle_count: from 2.0 in 4 cycles, it loses
    // 0.5 a cycle.
    odj_deck_platter_stop_motor(&p.motor, true);
    std::vector<double> rates;
    for (int i = 0; i < 4; ++i) {
        cycle(deck);
        rates.push_back(p.motor.instant_rate);
    }
    // Compared exactly, which works because these multiples of one half have exact floating-point
    // values.
    EXPECT_EQ(rates, (std::vector<double>{1.5, 1.0, 0.5, 0.0}));
    EXPECT_EQ(p.motor.state.load(), ODJ_PLATTER_MOTOR_IDLE);
    // The target rate must drop to zero as well; the extra cycle below checks that the motor then
    // stays at rest.
    EXPECT_EQ(p.motor.set_rate.load(), 0.0);
    cycle(deck);
    EXPECT_EQ(p.motor.instant_rate.load(), 0.0);
}

TEST_F(Gen1Platter, ASlipSettledForMoreThanItsDwellLeavesTheScratch) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_t &p = platter(deck);
    p.slip.state = ODJ_PLATTER_SLIP_SCRATCH;
    p.slip.set_val = 8.0;  // within 10 samples: settled from the first cycle
    p.slip.instant_val = 0.0;
    p.slip.sim_counter = 0;
    // The count has to exceed the dwell, not just reach it. With a dwell of n, cycles 1 to n stay
    // in the scratch, cycle n + 1 moves to TO_LAM and cycle n + 2 to the laminar state.
    for (int i = 0; i < p.slip.slip_dwell; ++i) {
        cycle(deck);
        ASSERT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_SCRATCH) << "cycle " << i;
    }
    cycle(deck);
    EXPECT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_TO_LAM);
    cycle(deck);
    EXPECT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_LAMINAR_PITCH);  // the motor is off
}

TEST_F(Gen1Platter, AFarSlipRestartsTheSettleCountAndPullsTheNeedleBack) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_t &p = platter(deck);
    p.slip.state = ODJ_PLATTER_SLIP_SCRATCH;
    p.slip.set_val = 1000.0;
    p.slip.instant_val = 0.0;
    p.slip.velocity = 0.0;
    // Starts above zero so that finding zero after the cycle proves a reset.
    p.slip.sim_counter = 5;
    cycle(deck);
    // One spring step: a = (-40 x 1000) / 8, v = a / 5, x = 1000 + v / 5 = 800.
    EXPECT_NEAR(p.slip.instant_val, 200.0, 1e-9);
    // The needle is the motor's head plus the slip's instant value, a relation the step has to
    // keep.
    EXPECT_NEAR(p.needle.head, p.motor.head + 200.0, 1e-9);
    EXPECT_EQ(p.slip.sim_counter, 0);
    EXPECT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_SCRATCH);
}

// The cases build on each other, since the set value carries over: 0 + 800 = 800; 800 + 800 is cut
// to 1400; 1400 + 4000 is cut to 1400; 1400 - 1600 = -200; -200 - 8000 is cut to -1400.
TEST_F(Gen1Platter, ScrubbingPullsTheNeedleNoFurtherThan1400EitherWay) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_t &p = platter(deck);
    struct Case {
        int steps;
        double set_val;
    };
    // scratch_coeff 800 samples a step.
    const Case cases[] = {{1, 800.0}, {1, 1400.0}, {5, 1400.0}, {-2, -200.0}, {-10, -1400.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.steps);
        odj_deck_platter_scrub(deck, c.steps);
        // The set value is read after a cycle, so the step must leave the target as the scrub put
        // it.
        cycle(deck);
        EXPECT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_SCRATCH);
        EXPECT_DOUBLE_EQ(p.slip.set_val, c.set_val);
    }
}

TEST_F(Gen1Platter, NudgingTheStretcherDecaysAndThenFollowsItsReadPosition) {
    ::odj_deck_t *deck = gen1_deck(true);
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_t &p = platter(deck);
    run_motor(deck);
    p.slip.state = ODJ_PLATTER_SLIP_NUDGE_TEMPO;
    p.slip.tempo_nudge_rate = 1.0;
    // The settle count starts at zero, so this first cycle and the slip_dwell cycles below
    // together make one more than the dwell, which is enough to leave the nudge.
    p.slip.sim_counter = 0;
    cycle(deck);
    EXPECT_NEAR(p.slip.tempo_nudge_rate, 0.9, 1e-12);
    const double read = odj_tsm_tempo_node_read_coord(state(deck)->tsm_tempo_node);
    for (int i = 0; i < p.slip.slip_dwell; ++i) cycle(deck);
    // Exactly zero, not merely small, so that no trace of the nudge is left in the laminar state.
    EXPECT_EQ(p.slip.tempo_nudge_rate, 0.0);
    EXPECT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_LAMINAR_TEMPO);
    // The stretcher must have gone on reading forward through the nudge and the change of state.
    EXPECT_GT(odj_tsm_tempo_node_read_coord(state(deck)->tsm_tempo_node), read);
}

TEST_F(Gen1Platter, ADeckSpoolingDownIsSafeToDeinitOnlyOnceItsPlatterHasStopped) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    run_motor(deck);
    cycle(deck);
    // The motor is still running here, so the status alone must not raise the flag.
    deck->status = ODJ_DECK_STATUS_WAIT_SPOOLDOWN;
    cycle(deck);
    EXPECT_FALSE(deck->safe_to_deinit);
    // With false there is no ramp. A cycle is still needed, because the flag is updated by the
    // deck's step and not by stopping the motor.
    odj_deck_platter_stop_motor(&platter(deck).motor, false);
    cycle(deck);
    EXPECT_TRUE(deck->safe_to_deinit);
    // Only in the spool-down status.
    odj_dj_deck_reset_stations_for_test();
    ::odj_deck_t *resting = gen1_deck(false, ODJ_DECK_STATION_2);
    ASSERT_NE(resting, nullptr);
    // This deck's motor was never started, so its platter is at rest; the flag stays false because
    // the status is not the spool-down one.
    cycle(resting);
    EXPECT_FALSE(resting->safe_to_deinit);
}

TEST_F(Gen1Platter, TheReadoutIsTheLastStepsPlatterAndNothingForAnotherDeck) {
    ::odj_deck_t *deck = gen1_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_scrub(deck, 1);
    cycle(deck);
    // A reference to the live platter, while the readout is a copy. The two can be compared
    // exactly only until the next cycle.
    const odj_deck_platter_t &p = platter(deck);
    const odj_deck_platter_readout_t r = odj_deck_platter_readout(deck);
    EXPECT_TRUE(r.has_platter);
    EXPECT_EQ(r.needle_head, p.needle.head);
    EXPECT_EQ(r.motor_head, p.motor.head);
    // One scrub step of 800 samples, still below the limit of 1400.
    EXPECT_EQ(r.slip_set_val, 800.0);
    EXPECT_EQ(r.slip_instant_val, p.slip.instant_val);
    EXPECT_EQ(r.slip_offset, p.slip.offset);
    EXPECT_EQ(r.slip_state, ODJ_PLATTER_SLIP_SCRATCH);
    const uint64_t steps = r.step_count;
    cycle(deck);
    // Publishing happens once a cycle, so a view can tell from the count whether a new step has
    // arrived.
    EXPECT_EQ(odj_deck_platter_readout(deck).step_count, steps + 1);

    EXPECT_FALSE(odj_deck_platter_readout(nullptr).has_platter);
    // The generation is removed before the next deck is made, so that deck has no platter of this
    // generation. The readout must say so and not show what the earlier deck left behind.
    odj_deck_gen1_unregister();
    odj_dj_deck_reset_stations_for_test();
    ::odj_deck_t *today = make_running_deck(make_song(), ODJ_DECK_STATION_2);
    ASSERT_NE(today, nullptr);
    EXPECT_FALSE(odj_deck_platter_readout(today).has_platter);
}

}  // namespace
}  // namespace platter
}  // namespace deck_test
}  // namespace odj_gen1
