// The DJ deck's virtual platter on a running deck, stepped block by block: the motor, the spring
// of scratches and nudges and its hand-over to laminar motion, hyperscrub, the request ring and the
// stops at the song's end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/dj_deck_test_support.h"
#include "support/odj_alloc_hook.h"

namespace odj_dj_deck_test {
namespace {

// A +1 scratch step (800 samples) from rest: the head's position after each block, worked out by
// hand from the spring (dt 0.2, mass 8, spring 40, damping 15): v += dt (-k (800 - x) - c v) / m,
// x -= dt v. The 22nd block is the last the spring moves; the platter is laminar from then on.
constexpr double kScratchTrajectory[] = {
    160.0,
    388.0,
    612.9,
    790.8825,
    903.9450625,
    953.8201515625,
    954.2280519140625,
    923.6373792509766,
    879.7907329863525,
    836.428432473692,
    802.0413081585408,
    780.1410938298632,
    770.4252411084669,
    770.267784935901,
    776.1158178408671,
    784.5476748382974,
    792.908050494032,
    799.5516751800596,
    803.793605572815,
    805.686090953724,
    805.7316761260474,
    804.61383163354,
};
constexpr int kSpringBlocks = int(std::size(kScratchTrajectory));
constexpr double kTol = 1e-6;

class DjDeckPlatter : public DjDeckTest {
protected:
    static void post(odj_deck_t *deck, odj_deck_control_platter_request_type_t type, int steps = 0,
                     bool spin_down = false) {
        ASSERT_TRUE(odj_dj_deck_post_platter_request(deck, type, false, spin_down, steps));
    }
    static double head(odj_deck_t *deck) { return odj_dj_deck_head_origin(deck); }
    static odj_deck_platter_t &platter(odj_deck_t *deck) { return deck->controls.platter; }
    static bool laminar(odj_deck_t *deck) { return platter(deck).slip.state == ODJ_PLATTER_MODE_LAMINAR; }

    // A running deck on a song of `frames` frames.
    odj_deck_t *deck_of_length(int64_t frames) {
        SongShape shape;
        shape.frames = frames;
        return make_running_deck(make_song(shape));
    }
    // The head's move over one block.
    double step(odj_deck_t *deck) {
        const double before = head(deck);
        block(deck);
        return head(deck) - before;
    }
    // The head put at `origin` as a cue does: the motor stops at once and the platter is laminar.
    void cue_to(odj_deck_t *deck, double origin) {
        deck->controls.cue_state.dest_origin_d = origin;
        deck->controls.cue_state.reset_pending = true;
        block(deck);
        block(deck);
    }
    // Played from load until the spring has handed over, then paused at once.
    void play_and_pause(odj_deck_t *deck) {
        post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
        play(deck, 30);
        ASSERT_TRUE(laminar(deck));
        post(deck, ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR);
        play(deck, 2);
    }
};

// ---- The motor -----------------------------------------------------------------------------------

TEST_F(DjDeckPlatter, PlayFromAStopRunsAtFullSpeedFromTheFirstBlock) {
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    struct Case {
        bool stretch_override;
        double pitch;
        bool key_locked;
    };
    const Case cases[] = {
        {false, 1.0, true},
        {false, 1.08, true},
        {true, 1.0, false},  // stretching forbidden: the varispeed keeps playing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pitch);
        ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, c.stretch_override), ODJ_ERROR_OKAY);
        odj_deck_t *deck = make_running_deck(make_song());
        ASSERT_NE(deck, nullptr);
        cue_to(deck, 10000.0);
        platter(deck).motor.pitch_setting = c.pitch;
        post(deck, ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR);
        for (int b = 0; b < 5; ++b) EXPECT_NEAR(step(deck), 512.0 * c.pitch, kTol) << "block " << b;
        EXPECT_EQ(odj_dj_deck_is_in_tempo_tsm_mode(deck), c.key_locked);
        EXPECT_TRUE(odj_dj_deck_platter_is_playing(deck));
        odj_dj_deck_reset_stations_for_test();
    }
    // The settings stay open past this test's root: later tests expect stretching allowed.
    EXPECT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, false), ODJ_ERROR_OKAY);
}

// The deck's first block, made while it came up, is the first calm one.
TEST_F(DjDeckPlatter, FirstPlayAfterLoadingSlipsAndTurnsLaminarOnThe22ndCalmBlock) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    EXPECT_FALSE(laminar(deck));
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    // The spring pulls the head after the motor's target: a fifth of the way in the first block.
    EXPECT_NEAR(step(deck), 102.4, kTol);
    for (int b = 3; b <= 22; ++b) {
        EXPECT_FALSE(laminar(deck)) << "before block " << b;
        EXPECT_GT(step(deck), 102.4) << "block " << b;
    }
    EXPECT_TRUE(laminar(deck));
    for (int b = 0; b < 3; ++b) EXPECT_DOUBLE_EQ(step(deck), 512.0);
}

TEST_F(DjDeckPlatter, PauseWithSpinDownSlowsLinearlyOver60BlocksOnTheVarispeed) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    cue_to(deck, 10000.0);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    play(deck, 3);
    ASSERT_TRUE(odj_dj_deck_is_in_tempo_tsm_mode(deck));

    post(deck, ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR, 0, true);
    for (int k = 1; k <= 60; ++k) {
        ASSERT_NEAR(step(deck), 512.0 * (1.0 - k / 60.0), kTol) << "block " << k;
        EXPECT_TRUE(odj_dj_deck_is_in_pitch_tsm_mode(deck));
        EXPECT_FALSE(odj_dj_deck_platter_is_playing(deck));
    }
    EXPECT_EQ(platter(deck).motor.state, ODJ_PLATTER_MOTOR_IDLE);
    EXPECT_EQ(step(deck), 0.0);
}

// A start while the stretcher plays (a hot cue or a cue press while playing) leaves it playing on
// from where it reads, instead of realigning it to where the varispeed last stood.
TEST_F(DjDeckPlatter, AStartWhilePlayingKeepsTheStretcherReadingOn) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    cue_to(deck, 10000.0);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    play(deck, 30);
    const double read = odj_tsm_tempo_node_state(state(deck)->tsm_tempo_node)->decode_coord;
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    block(deck);
    EXPECT_TRUE(odj_dj_deck_is_in_tempo_tsm_mode(deck));
    EXPECT_NEAR(odj_tsm_tempo_node_state(state(deck)->tsm_tempo_node)->decode_coord, read + 512.0, 512.0);
}

// ---- The spring ----------------------------------------------------------------------------------

// A scratch from rest follows the same path on a fresh deck and on one that has played and
// stopped: what the spring carried while playing is not left over to throw the head.
TEST_F(DjDeckPlatter, ScratchFromRestFollowsTheSpringAndSettles) {
    for (bool played : {false, true}) {
        SCOPED_TRACE(played ? "after play and pause" : "fresh");
        odj_deck_t *deck = make_running_deck(make_song());
        ASSERT_NE(deck, nullptr);
        if (played) play_and_pause(deck);
        const double start = head(deck);
        post(deck, ODJ_DECK_PLATTER_REQUEST_SCRUB, 1);
        for (int b = 0; b < kSpringBlocks; ++b) {
            block(deck);
            EXPECT_NEAR(head(deck) - start, kScratchTrajectory[b], kTol) << "block " << b + 1;
        }
        EXPECT_TRUE(laminar(deck));
        EXPECT_EQ(step(deck), 0.0);
        odj_dj_deck_reset_stations_for_test();
    }
}

// A nudge while playing laminar adds 4 samples to the spring's target and 4 to a nudge rate that
// decays by 0.9 per block; the motor's own 512 samples per block carry on underneath.
TEST_F(DjDeckPlatter, NudgeWhilePlayingDecaysOnTopOfTheMotor) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    cue_to(deck, 10000.0);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    play(deck, 3);
    post(deck, ODJ_DECK_PLATTER_REQUEST_SCRUB, 1);
    double rate = 4.0, spring_prev = 0.0;
    for (int b = 0; b < kSpringBlocks; ++b) {
        rate *= 0.9;
        const double spring = kScratchTrajectory[b] * 4.0 / 800.0;  // the spring is linear
        EXPECT_NEAR(step(deck), 512.0 + rate + (spring - spring_prev), kTol) << "block " << b + 1;
        EXPECT_NEAR(platter(deck).slip.tempo_nudge_rate, rate, kTol);
        spring_prev = spring;
    }
    EXPECT_TRUE(laminar(deck));
    EXPECT_DOUBLE_EQ(step(deck), 512.0);
    EXPECT_EQ(platter(deck).slip.tempo_nudge_rate, 0.0);
}

// What each scrub request puts into the spring, by the motor, the scratch override, the loop and
// where the head stands.
TEST_F(DjDeckPlatter, ScrubRequestsNudgeScratchOrHyperscrubByTheDecksState) {
    constexpr double kExit = 0.95 * 5120;
    enum Where { kStart, kBeforeStart, kPastEnd };
    struct Case {
        const char *what;
        odj_deck_control_platter_request_type_t type;
        int steps;
        bool playing, override_on, loop;
        Where where;
        double input;       // samples added to the spring's target
        double nudge_rate;  // after the block
        bool to_varispeed;  // a change to the varispeed asked for
    };
    const Case cases[] = {
        {"scratch", ODJ_DECK_PLATTER_REQUEST_SCRUB, 1, false, false, false, kStart, 800.0, 0.0, false},
        {"scratch back at the start", ODJ_DECK_PLATTER_REQUEST_SCRUB, -1, false, false, false, kStart, -800.0, 0.0,
         false},
        {"scratch back before the start", ODJ_DECK_PLATTER_REQUEST_SCRUB, -1, false, false, false, kBeforeStart, 0.0,
         0.0, false},
        {"scratch on past the end", ODJ_DECK_PLATTER_REQUEST_SCRUB, 1, false, false, false, kPastEnd, 0.0, 0.0, false},
        {"scratch back past the end", ODJ_DECK_PLATTER_REQUEST_SCRUB, -1, false, false, false, kPastEnd, -800.0, 0.0,
         false},
        {"scratch clamped", ODJ_DECK_PLATTER_REQUEST_SCRUB, 8, false, false, false, kStart, kExit, 0.0, false},
        {"nudge", ODJ_DECK_PLATTER_REQUEST_SCRUB, -2, true, false, false, kStart, -8.0, -7.2, false},
        {"override scratch", ODJ_DECK_PLATTER_REQUEST_SCRUB, 1, true, true, false, kStart, 800.0, 0.0, true},
        {"alt 0 while playing", ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0, 1, true, false, false, kStart, 0.0, 0.0, false},
        {"alt 0 clamped", ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0, 8, false, false, false, kStart, 0.8 * kExit, 0.0,
         false},
        {"alt 0 past the end", ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0, 1, false, false, false, kPastEnd, 0.0, 0.0, false},
        {"alt 1 in a loop", ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1, 8, false, false, true, kStart, 0.8 * kExit, 0.0,
         false},
        {"alt 1 hyperscrub", ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1, -1, false, false, false, kPastEnd, -100000.0, 0.0,
         false},
        {"alt 1 hyperscrub playing", ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1, 1, true, false, false, kStart, 100000.0, 0.0,
         true},
    };
    constexpr int64_t kFrames = 200000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        odj_deck_t *deck = deck_of_length(kFrames);
        ASSERT_NE(deck, nullptr);
        // A fresh deck stands at the start, its spring still slipping (so the target is the
        // spring's own); elsewhere a cue puts the head at rest.
        const double origin = c.where == kStart ? 0.0 : c.where == kBeforeStart ? -1000.0 : kFrames + 1000.0;
        if (c.where != kStart) cue_to(deck, origin);
        ASSERT_DOUBLE_EQ(head(deck), origin);
        if (c.playing) {
            if (c.where == kPastEnd) FAIL() << "a deck past the end does not play";
            post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
            play(deck, 3);
        }
        odj_deck_platter_t &p = platter(deck);
        p.scratch_override = c.override_on;
        deck->controls.loop_state.is_enabled = c.loop;

        // The model step alone, so the loop flag reaches nothing else.
        post(deck, c.type, c.steps);
        const double target = p.slip_input_head;
        odj_dj_deck_update_platter_model(deck);
        EXPECT_NEAR(p.slip_input_head - target - p.motor.instant_val, c.input, 1e-3);
        EXPECT_NEAR(p.slip.tempo_nudge_rate, c.nudge_rate, kTol);
        EXPECT_EQ(state(deck)->tsm_tx_req == ODJ_DECK_TSM_TX_TO_PITCH, c.to_varispeed);
        if (c.input != 0.0) {
            EXPECT_FALSE(laminar(deck));
        }
        deck->controls.loop_state.is_enabled = false;
        odj_dj_deck_reset_stations_for_test();
    }
}

// ---- Hyperscrub ----------------------------------------------------------------------------------

// A 100000-sample move through a 10-buffer window (W = 5120): hyperscrub while a block moves the
// head more than 0.95 W, streaming again once it falls below 0.7 W. The same spring as a scratch,
// 125 times over.
TEST_F(DjDeckPlatter, HyperscrubStartsAboveTheExitThresholdAndEndsBelowTheReentry) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    post(deck, ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1, 1);
    // Moves per block: 20000, 28500, 28112, 22248, 14133, 6234, 51, -3824 (below 0.95 W: still
    // streaming), -5481 (above it again), -5420, -4298, -2738.
    const bool hyperscrubbing[] = {true, true, true, true, true, true, false, false, true, true, true, false};
    for (size_t b = 0; b < std::size(hyperscrubbing); ++b) {
        block(deck);
        EXPECT_EQ(odj_dj_deck_platter_is_hyperscrubbing(deck), hyperscrubbing[b]) << "block " << b + 1;
        EXPECT_NEAR(head(deck), 125.0 * kScratchTrajectory[b], 1e-3) << "block " << b + 1;
    }
    EXPECT_FLOAT_EQ(platter(deck).hyperscrub.ui_rate, 100000.0f);
}

// ---- The song's end ------------------------------------------------------------------------------

TEST_F(DjDeckPlatter, PlayIsRefusedAtTheSongsEnd) {
    constexpr int64_t kFrames = 100000;
    struct Case {
        double origin;
        bool plays;
    };
    const Case cases[] = {{kFrames - 1.0, true}, {double(kFrames), false}, {kFrames + 500.0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.origin);
        odj_deck_t *deck = deck_of_length(kFrames);
        ASSERT_NE(deck, nullptr);
        cue_to(deck, c.origin);
        EXPECT_EQ(odj_dj_deck_platter_can_play(deck), c.plays);
        for (auto type : {ODJ_DECK_PLATTER_REQUEST_START_MOTOR, ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR}) {
            post(deck, type);
            EXPECT_EQ(step(deck) > 0.0, c.plays);
            EXPECT_EQ(odj_dj_deck_platter_is_playing(deck), c.plays);
            cue_to(deck, c.origin);
        }
        EXPECT_EQ(odj_dj_deck_platter_can_scrub(deck, +1), c.origin <= kFrames);
        EXPECT_TRUE(odj_dj_deck_platter_can_scrub(deck, -1));
        odj_dj_deck_reset_stations_for_test();
    }
}

// The audio thread sees the head run past the end; the pipeline thread stops the motor with a
// spin-down. The ring stays the control thread's alone.
TEST_F(DjDeckPlatter, RunningPastTheEndStopsWithASpinDown) {
    constexpr int64_t kFrames = 44100;
    odj_deck_t *deck = deck_of_length(kFrames);
    ASSERT_NE(deck, nullptr);
    cue_to(deck, kFrames - 3 * 512.0);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    const int write_index = deck->platter_req_write_index;
    play(deck, 3);
    ASSERT_DOUBLE_EQ(head(deck), double(kFrames));
    EXPECT_DOUBLE_EQ(step(deck), 512.0) << "at the end itself it still plays";
    EXPECT_TRUE(odj_dj_deck_platter_is_playing(deck));
    // The audio thread of the next block sees the head past the end.
    EXPECT_NEAR(step(deck), 512.0 * 59.0 / 60.0, kTol);
    EXPECT_FALSE(odj_dj_deck_platter_is_playing(deck));
    EXPECT_TRUE(odj_dj_deck_is_in_pitch_tsm_mode(deck));
    EXPECT_FALSE(deck->platter_end_of_song_stop.load());
    EXPECT_EQ(deck->platter_req_write_index, write_index);
    for (const auto &slot : deck->platter_reqs) EXPECT_NE(slot.phase.load(), ODJ_DECK_PLATTER_REQUEST_PHASE_NEW);
}

// A deck torn down while playing spins down and is safe to leave the mixer once at rest.
TEST_F(DjDeckPlatter, TeardownSpinsDownAndReportsRest) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    cue_to(deck, 10000.0);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    play(deck, 3);
    odj_deck_begin_teardown(deck);
    deck->update_state(deck);
    ASSERT_EQ(deck->status.load(), ODJ_DECK_STATUS_WAIT_SPOOLDOWN);
    for (int k = 1; k < 60; ++k) {
        block(deck);
        ASSERT_FALSE(deck->safe_to_deinit) << "block " << k;
    }
    block(deck);
    EXPECT_TRUE(deck->safe_to_deinit);
}

// ---- The request ring ----------------------------------------------------------------------------

// Requests are performed in the order they were placed, also when the ring wraps: a start placed
// in slot 6 and a stop in slot 0 leave the motor stopped.
TEST_F(DjDeckPlatter, RequestsArePerformedInArrivalOrderAcrossTheWrap) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    for (int i = 0; i < 6; ++i) post(deck, ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR);
    block(deck);
    ASSERT_EQ(deck->platter_req_write_index, 6);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    post(deck, ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR);
    EXPECT_EQ(deck->platter_req_write_index, 1);
    block(deck);
    EXPECT_FALSE(odj_dj_deck_platter_is_playing(deck));
    EXPECT_EQ(deck->platter_req_read_index, 1);
    for (const auto &slot : deck->platter_reqs) EXPECT_EQ(slot.phase.load(), ODJ_DECK_PLATTER_REQUEST_PHASE_RECEIVED);
}

TEST_F(DjDeckPlatter, AFullRingRefusesAndLeavesThePendingSlotsAlone) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    for (int i = 0; i < ODJ_DECK_PLATTER_REQUEST_SLOTS; ++i) post(deck, ODJ_DECK_PLATTER_REQUEST_SCRUB, i + 1);
    EXPECT_EQ(odj_dj_deck_new_platter_request(deck), nullptr);
    EXPECT_FALSE(odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
    EXPECT_EQ(deck->platter_req_write_index, 0);
    for (int i = 0; i < ODJ_DECK_PLATTER_REQUEST_SLOTS; ++i) {
        const odj_deck_control_platter_request_t &slot = deck->platter_reqs[i];
        EXPECT_EQ(slot.type, ODJ_DECK_PLATTER_REQUEST_SCRUB);
        EXPECT_EQ(slot.event_i_val, i + 1);
        EXPECT_EQ(slot.phase.load(), ODJ_DECK_PLATTER_REQUEST_PHASE_NEW);
    }
    block(deck);
    EXPECT_FALSE(odj_dj_deck_platter_is_playing(deck)) << "the refused start was not placed";
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    block(deck);
    EXPECT_TRUE(odj_dj_deck_platter_is_playing(deck));
}

// A slot taken but not yet published is neither performed nor passed over.
TEST_F(DjDeckPlatter, ASlotIsPerformedOnlyOncePublished) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    odj_deck_control_platter_request_t *start = odj_dj_deck_new_platter_request(deck);
    ASSERT_NE(start, nullptr);
    start->type = ODJ_DECK_PLATTER_REQUEST_START_MOTOR;
    post(deck, ODJ_DECK_PLATTER_REQUEST_STOP_MOTOR);
    block(deck);
    EXPECT_FALSE(odj_dj_deck_platter_is_playing(deck));
    EXPECT_EQ(deck->platter_reqs[1].phase.load(), ODJ_DECK_PLATTER_REQUEST_PHASE_NEW) << "waits behind slot 0";
    odj_dj_deck_publish_platter_request(start);
    block(deck);
    EXPECT_FALSE(odj_dj_deck_platter_is_playing(deck)) << "started, then stopped, in that order";
    EXPECT_EQ(deck->platter_req_read_index, 2);
}

// ---- Fades ---------------------------------------------------------------------------------------

// The scrub fade closes as a slipping head nears the window's reach and opens again; each block's
// gain starts where the previous one ended.
TEST_F(DjDeckPlatter, ScrubFadeFollowsTheMoveAndNeverSteps) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    constexpr double W = 5120.0;
    struct Case {
        odj_deck_platter_slip_state_t mode;
        double move;
        float start, end;
    };
    const Case cases[] = {
        {ODJ_PLATTER_MODE_SLIP, 0.5 * W, 1.0f, 1.0f},   {ODJ_PLATTER_MODE_SLIP, -0.8 * W, 1.0f, 0.5f},
        {ODJ_PLATTER_MODE_SLIP, 0.95 * W, 0.5f, 0.0f},  {ODJ_PLATTER_MODE_LAMINAR, 0.95 * W, 0.0f, 1.0f},
        {ODJ_PLATTER_MODE_SLIP, 0.75 * W, 1.0f, 0.75f}, {ODJ_PLATTER_MODE_SLIP, 0.1 * W, 0.75f, 1.0f},
    };
    odj_deck_platter_t &p = platter(deck);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.move);
        p.slip.state = c.mode;
        p.head_move_samps = c.move;
        odj_dj_deck_platter_update_scrub_fade(deck);
        EXPECT_NEAR(p.scrub_fade.start_fade_val, c.start, 1e-5);
        EXPECT_NEAR(p.scrub_fade.end_fade_val, c.end, 1e-5);
    }
}

// At rest the varispeed holds one sample; the anti-pop fades it out and fades the platter back in
// as it moves off. Its gain stays between 0 and 1 even where the held sample's level drops below
// what it tracked.
TEST_F(DjDeckPlatter, AntipopHoldsRestSilentAndFadesBackIn) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    state(deck)->tempo_tsm_enabled = false;  // the varispeed plays throughout
    odj_deck_platter_antipop_t &a = platter(deck).antipop;
    // The index song's first channel ramps up to full scale and wraps every 32768 frames.
    cue_to(deck, 32760.0);
    play(deck, 30);
    EXPECT_NEAR(a.end_fade_val, 0.0f, 1e-3) << "the held sample faded out";
    EXPECT_NEAR(a.tracking_val, 32760.0 / 32767.0, 1e-3);

    // Crawling across the wrap: nearly at rest, onto much quieter samples.
    platter(deck).motor.pitch_setting = 0.01;
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    for (int b = 0; b < 4; ++b) {
        block(deck);
        EXPECT_GE(a.end_fade_val, 0.0f) << "block " << b;
        EXPECT_LE(a.end_fade_val, 1.0f) << "block " << b;
    }
    ASSERT_GT(a.tracking_val, 0.3) << "still tracking the loud samples";

    // Moving off: the tracked level falls by 0.23 per block and the gain opens.
    platter(deck).motor.pitch_setting = 1.0;
    double tracked = a.tracking_val;
    for (int b = 0; b < 3; ++b) {
        const float previous_end = a.end_fade_val;
        block(deck);
        tracked *= 0.23;
        EXPECT_FLOAT_EQ(a.start_fade_val, previous_end);
        EXPECT_NEAR(a.end_fade_val, 1.0 - tracked, 1e-6);
    }
}

TEST_F(DjDeckPlatter, AntipopOffLeavesTheGainWhole) {
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    platter(deck).antipop.enabled = false;
    cue_to(deck, 20000.0);
    block(deck);
    EXPECT_EQ(platter(deck).antipop.start_fade_val, 1.0f);
    EXPECT_EQ(platter(deck).antipop.end_fade_val, 1.0f);
}

// ---- The real-time path --------------------------------------------------------------------------

// Placing requests and the model step with them allocate nothing and take no lock, block after
// block (nudges, scratches, hyperscrubs, starts and stops).
TEST_F(DjDeckPlatter, TheModelStepWithRequestsNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    odj_deck_t *deck = make_running_deck(make_song());
    ASSERT_NE(deck, nullptr);
    post(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR);
    play(deck, 3);
    const odj_deck_control_platter_request_type_t types[] = {
        ODJ_DECK_PLATTER_REQUEST_SCRUB, ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_0, ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR,
        ODJ_DECK_PLATTER_REQUEST_SCRUB, ODJ_DECK_PLATTER_REQUEST_SCRUB_ALT_1, ODJ_DECK_PLATTER_REQUEST_TOGGLE_MOTOR,
    };
    for (int b = 0; b < 48; ++b) {
        const odj_test::AllocCounts c = odj_test::count_calls([&] {
            odj_dj_deck_post_platter_request(deck, types[b % std::size(types)], false, true, (b % 3) - 1);
            odj_dj_deck_update_platter_req(deck);
            odj_dj_deck_update_platter_model(deck);
        });
        EXPECT_EQ(c.allocs, 0) << "block " << b;
        EXPECT_EQ(c.locks, 0) << "block " << b;
        block(deck);
    }
}

}  // namespace
}  // namespace odj_dj_deck_test
