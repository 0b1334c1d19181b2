// The transport deck: the Clock Out pulse train, its sync operations and controls, and the floor
// that keeps its BPM (and so its pitch) from reaching 0 or NaN. The deck is added through the deck
// manager, whose thread the tests step; the pulse block is pulled as the mix pulls it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_alloc_hook.h"
#include "support/odj_test_root.h"

namespace {

// Frames in each pulse block. A stereo node holds two floats per frame, so loops over its raw data
// run to twice this count.
constexpr int kDeckBlock = 512;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Whether sample n (counted from a bar line) of the pulse train at pitch 1 is in the low part:
// a pulse period is 22050 / ppqn samples, low for its first 30 % (6615 / 22050).
bool low_at(long n, int ppqn) { return (n * ppqn) % 22050 < 6615; }

// Each test takes a running deck, drives it through its function pointers as the application
// would, then reads the result from the deck state, the platter motor or the pulled samples.
// Pulling a block also moves the position, so the order of pulls and control events matters.
class XportDeck : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        // Clears whatever an earlier test left in the manager, so that the transport station is
        // free for this test's deck.
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        mono_.reset(odj_new_audio_buffer_node(kDeckBlock, ODJ_AUDIO_BUFFER_MONO));
        stereo_.reset(odj_new_audio_buffer_node(kDeckBlock, ODJ_AUDIO_BUFFER_STEREO));
    }
    void TearDown() override {
        // The decks go before the base fixture takes down what it set up. The two nodes outlive
        // them, since they are released with the fixture object itself.
        odj_deck_manager_reset_for_test();
        OdjRootTest::TearDown();
    }

    // A transport deck added through the manager and stepped until it runs.
    odj_deck_t *running_deck() {
        odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0);
        for (int step = 0; deck && step < 4; ++step) odj_deck_manager_step();
        EXPECT_TRUE(deck && deck->status.load() == ODJ_DECK_STATUS_RUNNING);
        return deck;
    }
    static odj_xport_deck_state_t *state(odj_deck_t *deck) { return odj_xport_deck_state(deck); }
    // Pitch is relative to 120 BPM: 1.0 at 120, 0.75 at 90.
    static double pitch(odj_deck_t *deck) { return deck->controls.platter.motor.pitch_setting; }

    // Calls the deck's handler directly on the test's thread. The handler pointer is null until
    // the deck has started, so this needs a deck from running_deck().
    static odj_control_event_t send(odj_deck_t *deck, odj_control_id_t id, int steps) {
        odj_control_event_t event = odj_test::event(id, steps);
        deck->handle_control_event.load()(deck, &event);
        return event;
    }
    // Play/pause is a toggle: sent to a motor already on, it would stop it. Hence the check first.
    static void start_motor(odj_deck_t *deck) {
        ASSERT_FALSE(deck->controls.platter.motor.enabled);
        send(deck, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE, 1);
    }

    // `blocks` pulse blocks as the mix pulls them into Clock Out, one channel's samples in a row.
    std::vector<float> pulses(odj_deck_t *deck, int blocks, bool stereo = false) {
        odj_pipeline_node_t *pipe = stereo ? stereo_.get() : mono_.get();
        const int channels = stereo ? 2 : 1;
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            float *data = odj_pipeline_node_get_data(pipe);
            std::fill(data, data + kDeckBlock * channels, 0.0f);  // the mix clears the node first
            deck->get_edge_data(deck, pipe, stereo ? 1 : 0);
            for (int i = 0; i < kDeckBlock; ++i) {
                if (stereo) {
                    EXPECT_EQ(data[2 * i], data[2 * i + 1]) << "frame " << i;
                }
                // For stereo this takes the left sample of each interleaved pair; the check above
                // has shown the right one to be equal.
                out.push_back(data[i * channels]);
            }
        }
        return out;
    }
    // The first sample at which the train differs from the exact one that starts at bar line
    // `from`, or -1.
    static long first_wrong(const std::vector<float> &train, int ppqn, long from = 0) {
        for (size_t n = 0; n < train.size(); ++n)
            if (train[n] != (low_at(from + long(n), ppqn) ? 0.0f : 1.0f)) return long(n);
        return -1;
    }

    odj_pipeline_node_ptr mono_, stereo_;
};

// ---- Clock Out ------------------------------------------------------------------------------------

struct TrainCase {
    int ppqn;
    bool stereo;
    // Enough to cover more than two periods: 24 blocks are 12288 samples, or about 2.2 periods at
    // ppqn 4.
    int blocks;
    int first_low_run;  // samples low at the start of the first period
};

TEST_F(XportDeck, ClockOutCarriesPpqnPulsesLowForTheFirstThirtyPercent) {
    const TrainCase cases[] = {
        {24, false, 8, 276},  // a period of 918.75 samples
        {4, true, 24, 1654},  // a period of 5512.5 samples: four a beat
        {96, false, 4, 69},   // 229.6875 samples
    };
    for (const TrainCase &c : cases) {
        SCOPED_TRACE(c.ppqn);
        odj_deck_manager_reset_for_test();
        odj_deck_t *deck = running_deck();
        ASSERT_TRUE(deck);
        // Set before the motor starts, so that the whole train from the first sample has this
        // pulse rate.
        state(deck)->ppqn = c.ppqn;
        start_motor(deck);
        const std::vector<float> train = pulses(deck, c.blocks, c.stereo);
        EXPECT_EQ(first_wrong(train, c.ppqn), -1);
        int run = 0;
        while (train[size_t(run)] == 0.0f) ++run;
        // The low run is 30 % of a period rounded up to a whole sample. At ppqn 4 that is 1653.75
        // samples, so samples 0 to 1653 are low and the run is 1654.
        EXPECT_EQ(run, c.first_low_run);
        // The same position in two units: transport_bg in bars, transport_d in samples at pitch 1.
        EXPECT_NEAR(state(deck)->transport_bg, c.blocks * kDeckBlock / ODJ_XPORT_DECK_BAR_SAMPLES, 1e-12);
        EXPECT_DOUBLE_EQ(state(deck)->transport_d, c.blocks * kDeckBlock);
    }
}

TEST_F(XportDeck, WithTheMotorOffClockOutStaysCleared) {
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    for (bool stereo : {false, true}) {
        odj_pipeline_node_t *pipe = stereo ? stereo_.get() : mono_.get();
        float *data = odj_pipeline_node_get_data(pipe);
        // The node starts at 0.5, so the zeros found afterwards must have been written by the deck
        // and not left by an earlier clear.
        std::fill(data, data + kDeckBlock * (stereo ? 2 : 1), 0.5f);
        deck->get_edge_data(deck, pipe, stereo ? 1 : 0);
        for (int i = 0; i < kDeckBlock * (stereo ? 2 : 1); ++i) ASSERT_EQ(data[i], 0.0f) << i;
    }
    EXPECT_EQ(state(deck)->transport_bg, 0.0);
    // Stopped again after running: cleared again, and the position stands.
    start_motor(deck);
    pulses(deck, 3);
    send(deck, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE, 1);
    // Taken after three blocks have played, so the later comparison would catch a position that
    // ran on as well as one that went back to zero.
    const double at = state(deck)->transport_bg;
    for (float v : pulses(deck, 2)) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(state(deck)->transport_bg, at);
}

TEST_F(XportDeck, PulsesStayExactOverLongRuns) {
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    state(deck)->ppqn = 24;
    start_motor(deck);
    // About four minutes of blocks in a row: the last ones still fall on the exact sample grid,
    // and the position has been kept small.
    constexpr int kBlocks = 20000;
    // Pulls the blocks without keeping their samples; only the last two are compared.
    for (int b = 0; b < kBlocks - 2; ++b) deck->get_edge_data(deck, mono_.get(), 0);
    const std::vector<float> tail = pulses(deck, 2);
    // The tail starts at sample 19998 * 512 = 10238976, so the reference train has to be offset by
    // that much. A small rounding error per block would have added up by now and moved an edge.
    EXPECT_EQ(first_wrong(tail, 24, long(kBlocks - 2) * kDeckBlock), -1);
    EXPECT_LT(state(deck)->transport_bg, 1024.0);
    // A position far along (a whole number of bars, so a bar line) plays as a bar line does.
    state(deck)->transport_d = ODJ_XPORT_DECK_BAR_SAMPLES * std::ldexp(1.0, 40);
    EXPECT_EQ(first_wrong(pulses(deck, 4), 24), -1);
}

TEST_F(XportDeck, ThePulseBlockNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    start_motor(deck);
    // Leaves a scrub nudge in place, so that the counted blocks run with one pending. Control
    // events are sent outside the counted sections, which cover the block callback alone.
    send(deck, ODJ_DECK_XPORT_CONTROL_SCRUB, 5);
    odj_pipeline_node_t *pipe = stereo_.get();
    auto blocks = [&](int n) {
        return odj_test::count_calls([&] {
            for (int b = 0; b < n; ++b) deck->get_edge_data(deck, pipe, 1);
        });
    };
    const odj_test::AllocCounts running = blocks(50);
    send(deck, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE, 1);
    // Counted separately because a stopped deck clears the block instead of writing pulses.
    const odj_test::AllocCounts stopped = blocks(2);
    EXPECT_EQ(running.allocs + stopped.allocs, 0);
    EXPECT_EQ(running.locks + stopped.locks, 0);
}

// ---- BPM and pitch --------------------------------------------------------------------------------

TEST_F(XportDeck, ASyncBpmSetsThePitchWithoutTheFactorAndTheMultiplierAppliesIt) {
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    EXPECT_DOUBLE_EQ(state(deck)->set_bpm, 120.0);
    EXPECT_DOUBLE_EQ(pitch(deck), 1.0);
    deck->request_sync_mult(deck, 0.5f);
    // The factor of 0.5 is already set, yet the pitch becomes 140 / 120 and not 70 / 120: a BPM
    // from sync is taken as it stands.
    deck->set_sync_bpm(deck, 140.0);
    EXPECT_DOUBLE_EQ(pitch(deck), 140.0 / 120.0);
    deck->request_sync_mult(deck, 2.0f);
    EXPECT_DOUBLE_EQ(pitch(deck), 280.0 / 120.0);
    EXPECT_DOUBLE_EQ(deck->sync_factor, 2.0);
    // An offset works on the BPM before the multiplier, 140 - 20 = 120, and like a set BPM it
    // leaves the factor of 2 out of the pitch.
    deck->offset_sync_bpm(deck, -20.0);
    EXPECT_DOUBLE_EQ(state(deck)->set_bpm, 120.0);
    EXPECT_DOUBLE_EQ(pitch(deck), 1.0);
}

TEST_F(XportDeck, ADeckAddedWhileACommonBpmIsHeldAdoptsIt) {
    // The common BPM has to be in place before the deck is added, since this test is about what a
    // new deck picks up during start-up.
    odj_deck_manager_set_sync(97.0);
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    EXPECT_DOUBLE_EQ(state(deck)->set_bpm, 97.0);
    EXPECT_DOUBLE_EQ(pitch(deck), 97.0 / 120.0);
}

struct BpmFault {
    const char *what;
    // A plain function pointer, so the lambdas in the table cannot capture; they get the deck as
    // their argument and use only file-level constants.
    void (*act)(odj_deck_t *deck);
    double set_bpm;  // afterwards
};

// Two rules show in the table. A finite BPM that is too low is raised to the floor, as with 120 -
// 1000 = -880, while a NaN or infinite one is dropped and the old 120 stays. Bad multipliers and
// pitch offsets leave the BPM alone, but must still leave a finite pitch above zero.
TEST_F(XportDeck, NoWriterTakesTheBpmBelowTheFloorOrToNaN) {
    const double floor = ODJ_XPORT_DECK_MIN_BPM;
    const BpmFault cases[] = {
        {"sync BPM 0", [](odj_deck_t *d) { d->set_sync_bpm(d, 0.0); }, floor},
        {"sync BPM -50", [](odj_deck_t *d) { d->set_sync_bpm(d, -50.0); }, floor},
        {"sync BPM NaN", [](odj_deck_t *d) { d->set_sync_bpm(d, kNaN); }, 120.0},
        {"sync BPM infinite", [](odj_deck_t *d) { d->set_sync_bpm(d, kInf); }, 120.0},
        {"offset -1000", [](odj_deck_t *d) { d->offset_sync_bpm(d, -1000.0); }, floor},
        {"offset NaN", [](odj_deck_t *d) { d->offset_sync_bpm(d, kNaN); }, 120.0},
        {"multiplier 0", [](odj_deck_t *d) { d->request_sync_mult(d, 0.0f); }, 120.0},
        {"multiplier NaN", [](odj_deck_t *d) { d->request_sync_mult(d, float(kNaN)); }, 120.0},
        {"pitch offset -5", [](odj_deck_t *d) { d->offset_pitch_setting(d, -5.0); }, 120.0},
        {"tempo encoder -300 steps", [](odj_deck_t *d) { send(d, ODJ_DECK_XPORT_CONTROL_TEMPO, -300); }, floor},
        {"the mixer's Clock In at 0 BPM",
         [](odj_deck_t *d) {
             // The soundcard lives only inside this lambda, so the checks that follow see what its
             // initialisation left on the deck.
             odj_test::soundcard_ptr sc = odj_test::make_soundcard();
             ASSERT_TRUE(sc);
             sc->clock_deck = d;
             ASSERT_EQ(odj_soundcard_init_clock_deck(sc.get()), ODJ_ERROR_OKAY);
         },
         floor},
    };
    for (const BpmFault &c : cases) {
        SCOPED_TRACE(c.what);
        odj_deck_manager_reset_for_test();
        odj_deck_manager()->sync.preferred = false;  // the tempo encoder moves the deck's own BPM
        odj_deck_t *deck = running_deck();
        ASSERT_TRUE(deck);
        state(deck)->ppqn = 24;
        c.act(deck);
        EXPECT_DOUBLE_EQ(state(deck)->set_bpm, c.set_bpm);
        EXPECT_TRUE(std::isfinite(pitch(deck)));
        EXPECT_GT(pitch(deck), 0.0);
        // Clock Out keeps pulsing: within two periods at the slowest pitch it is low and high.
        start_motor(deck);
        // Both levels are counted because a stuck clock would still give valid samples, all of one
        // value. At pitch 1 these 24 blocks hold about 13 periods.
        int lows = 0, highs = 0;
        for (float v : pulses(deck, 24)) {
            ASSERT_TRUE(v == 0.0f || v == 1.0f) << v;
            (v == 0.0f ? lows : highs)++;
        }
        EXPECT_GT(lows, 0);
        EXPECT_GT(highs, 0);
    }
}

// ---- Controls -------------------------------------------------------------------------------------

struct XportTempoCase {
    const char *what;
    bool preferred;
    bool active;
    bool blocked_by_dj_deck;  // a running DJ deck that cannot sync
    odj_control_id_t id;
    int steps;
    bool active_after;
    double manager_bpm_after;
    double deck_bpm_after;
};

// Each case starts with the deck at 128 and the manager at 100, so the result tells whose BPM was
// moved. A coarse step is 1 BPM and a fine one 0.01: -50 fine steps take 100 to 99.5. The turn
// that engages sync only hands over the deck's 128; its three steps are not added.
TEST_F(XportDeck, TheTempoEncoderEngagesSyncMovesTheCommonBpmOrItsOwn) {
    const XportTempoCase cases[] = {
        {"preferred, off: engages sync at the deck's BPM", true, false, false, ODJ_DECK_XPORT_CONTROL_TEMPO, 3, true,
         128.0, 128.0},
        {"active: the common BPM moves", true, true, false, ODJ_DECK_XPORT_CONTROL_TEMPO, 2, true, 102.0, 102.0},
        {"active, fine", false, true, false, ODJ_DECK_XPORT_CONTROL_TEMPO_FINE, -50, true, 99.5, 99.5},
        {"not preferred: its own", false, false, false, ODJ_DECK_XPORT_CONTROL_TEMPO_FINE, 5, false, 100.0, 128.05},
        {"preferred but cannot activate: its own", true, false, true, ODJ_DECK_XPORT_CONTROL_TEMPO, -8, false, 100.0,
         120.0},
    };
    for (const XportTempoCase &c : cases) {
        SCOPED_TRACE(c.what);
        odj_deck_manager_reset_for_test();
        odj_deck_manager_t *m = odj_deck_manager();
        odj_deck_t *deck = running_deck();
        ASSERT_TRUE(deck);
        deck->set_sync_bpm(deck, 128.0);
        if (c.blocked_by_dj_deck) {
            odj_deck_t *dj = odj_deck_manager_add_deck(ODJ_DECK_TYPE_TEST, ODJ_DECK_STATION_1, nullptr, 0);
            ASSERT_TRUE(dj);
            // The test deck is made to look like a running DJ deck by hand. The manager is not
            // stepped again in this case, so these values stand when the encoder turns.
            dj->type = ODJ_DECK_TYPE_DJ;
            dj->status = ODJ_DECK_STATUS_RUNNING;
            dj->can_sync = false;
        }
        m->sync.preferred = c.preferred;
        m->sync.set_bpm = 100.0;
        // With sync active the deck follows the common BPM, so it leaves its 128 and the turn
        // starts from 100 for both.
        if (c.active) odj_deck_manager_set_sync(100.0);
        send(deck, c.id, c.steps);
        EXPECT_EQ(bool(m->sync.active), c.active_after);
        EXPECT_NEAR(m->sync.set_bpm, c.manager_bpm_after, 1e-9);
        EXPECT_NEAR(state(deck)->set_bpm, c.deck_bpm_after, 1e-9);
        EXPECT_NEAR(pitch(deck), c.deck_bpm_after / 120.0, 1e-9);
    }
}

TEST_F(XportDeck, TheSyncMultiplierClimbsOneRungPerFiveSteps) {
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    const struct {
        int steps;
        double factor;
    } turns[] = {{4, 1.0}, {1, 2.0}, {5, 2.0}, {-3, 2.0}, {-2, 1.0}, {-5, 0.5}, {-7, 0.5}, {3, 0.5}, {2, 1.0}};
    for (const auto &t : turns) {
        send(deck, ODJ_DECK_XPORT_CONTROL_SYNC_MULT, t.steps);
        EXPECT_DOUBLE_EQ(deck->sync_factor, t.factor) << t.steps;
        EXPECT_DOUBLE_EQ(pitch(deck), t.factor);
    }
}

// The earlier generation's transport has no sync multiplier (the control turns, the factor stays)
// and prints every offset of its own BPM.
TEST_F(XportDeck, TheEarlierGenerationsTransportHasNoMultiplierAndSaysItsOffsets) {
    struct Case {
        odj_sdk_generation_t gen;
        double factor;  // after five steps up
        const char *printed;
    };
    const Case cases[] = {
        {ODJ_SDK_GEN_CURRENT, 2.0, ""},
        {ODJ_SDK_GEN_EARLIER, 1.0, "clock deck offset bpm: 0.0500\nclock deck offset bpm: -2.0000\n"}};
    odj_deck_manager();  // up before the generation changes: its start-up lines are not this test's
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.gen));
        odj_deck_manager_reset_for_test();
        odj_deck_manager()->sync.preferred = false;  // the tempo moves the deck's own BPM
        // Comes before the deck is added, because the generation decides which operations the deck
        // gets: the earlier one leaves request_sync_mult null.
        odj_set_sdk_generation(c.gen);
        odj_deck_t *deck = running_deck();
        // A plain test instead of an assertion, which would return before the generation is
        // restored below and leave later tests running under the wrong one.
        if (deck) {
            send(deck, ODJ_DECK_XPORT_CONTROL_SYNC_MULT, 5);
            EXPECT_DOUBLE_EQ(deck->sync_factor, c.factor);
            // Puts the BPM at a known 120 before the capture begins, so that only the two encoder
            // turns can add to the captured text.
            deck->set_sync_bpm(deck, 120.0);
            testing::internal::CaptureStdout();
            send(deck, ODJ_DECK_XPORT_CONTROL_TEMPO_FINE, 5);
            send(deck, ODJ_DECK_XPORT_CONTROL_TEMPO, -2);
            EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
            // 5 fine steps add 0.05 and 2 coarse ones take off 2: 120 + 0.05 - 2 = 118.05, the
            // same in both generations.
            EXPECT_NEAR(state(deck)->set_bpm, 118.05, 1e-9);
            EXPECT_EQ(deck->request_sync_mult == nullptr, c.gen == ODJ_SDK_GEN_EARLIER);
        }
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        ASSERT_TRUE(deck);
    }
}

TEST_F(XportDeck, PlayPauseRunsTheMotorAndScrubNudgesItWhileItRuns) {
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    odj_deck_platter_t &p = deck->controls.platter;
    send(deck, ODJ_DECK_XPORT_CONTROL_SCRUB, 10);  // stopped: nothing
    EXPECT_EQ(double(p.slip.instant_val), 0.0);
    deck->set_sync_bpm(deck, 90.0);
    send(deck, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE, 1);
    EXPECT_TRUE(p.motor.enabled);
    EXPECT_EQ(p.motor.state.load(), ODJ_PLATTER_MOTOR_RUN);
    EXPECT_DOUBLE_EQ(p.motor.set_rate, 0.75);

    send(deck, ODJ_DECK_XPORT_CONTROL_SCRUB, 10);
    deck->update_platter_model(deck);
    // Ten scrub steps add 0.1 to the set rate of 0.75. Each further update keeps 0.7 of the nudge,
    // so the next rate is 0.82.
    EXPECT_DOUBLE_EQ(p.motor.instant_rate, 0.85);
    deck->update_platter_model(deck);
    EXPECT_DOUBLE_EQ(p.motor.instant_rate, 0.75 + 0.1 * 0.7);
    // After 200 more updates the nudge is about 1e-32, far below what a double can resolve next to
    // 0.75.
    for (int b = 0; b < 200; ++b) deck->update_platter_model(deck);
    EXPECT_DOUBLE_EQ(p.motor.instant_rate, 0.75);  // the nudge has died away entirely

    send(deck, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE, 1);
    EXPECT_FALSE(p.motor.enabled);
    // The rate changes only when the platter model is updated, and one update takes it straight to
    // 0 without a run-down.
    deck->update_platter_model(deck);
    EXPECT_EQ(p.motor.instant_rate, 0.0);
}

TEST_F(XportDeck, TheOtherTransportControlsDoNothing) {
    odj_deck_t *deck = running_deck();
    ASSERT_TRUE(deck);
    // All the controls go to the same deck, so an effect left by one would also show in the checks
    // after the next.
    for (odj_control_id_t id :
         {ODJ_DECK_XPORT_CONTROL_PAUSE, ODJ_DECK_XPORT_CONTROL_CUE_START, ODJ_DECK_XPORT_CONTROL_CUE_STOP,
          ODJ_DECK_XPORT_CONTROL_CUE_END, ODJ_DECK_XPORT_CONTROL_QUANT_TOGGLE, ODJ_DECK_XPORT_CONTROL_QUANT_VAL}) {
        send(deck, id, 5);
        EXPECT_FALSE(deck->controls.platter.motor.enabled) << id;
        EXPECT_DOUBLE_EQ(state(deck)->set_bpm, 120.0) << id;
    }
}

TEST_F(XportDeck, BeforeItRunsTheMotorStepDoesNothing) {
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0);
    ASSERT_TRUE(deck);
    odj_deck_platter_motor_t &m = deck->controls.platter.motor;
    // Written directly because there is no control handler yet to start the motor. The rate of
    // 0.25 is a marker: it is neither the stopped 0 nor the running 1, so a write by the motor
    // step would show.
    m.state = ODJ_PLATTER_MOTOR_RUN;
    m.instant_rate = 0.25;
    for (int step = 0; step < 3; ++step) {
        deck->update_platter_model(deck);
        EXPECT_EQ(double(m.instant_rate), 0.25);
        EXPECT_EQ(deck->handle_control_event.load(), nullptr);
        odj_deck_manager_step();
    }
    // The fourth step, as many as running_deck() takes to bring a deck up. From here the motor
    // step acts and sets the rate to the pitch of 1.
    odj_deck_manager_step();
    deck->update_platter_model(deck);
    EXPECT_DOUBLE_EQ(m.instant_rate, 1.0);
}

}  // namespace
