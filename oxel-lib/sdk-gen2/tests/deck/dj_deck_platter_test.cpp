// The earlier generation's platter: the motor's ramps on the control update cycle, the slip model
// and the heads on the pipeline thread, the transport deck's shorter output step, and when a deck
// spooling down may leave the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "deck/gen2_deck_test_support.h"
#include "oxeldj/signal/pipeline/node/audio/tsm/odj_tsm_tempo_node.h"

namespace odj_gen2 {
namespace deck_test {
namespace platter {
namespace {

class Gen2Platter : public Gen2DeckTest {
protected:
    // Where every slip-state case starts: the motor head and the slip's set value at 1000, the slip
    // lagging 10 behind at rest, an offset of 5 and the needle at 995.
    static void start_slip(odj_deck_platter_t &p, odj_deck_platter_slip_state_t state) {
        p.motor.head = 1000;
        p.slip.set_val = 1000;
        p.slip.instant_val = 990;
        p.slip.velocity = 0;
        p.slip.sim_counter = 0;
        p.slip.offset = 5;
        p.needle.head = 995;
        p.slip.state = state;
    }
    // The heads and the slip state after one output step.
    struct Heads {
        double motor_head, set_val, instant_val, needle, offset;
        odj_deck_platter_slip_state_t next;
    };
    static void expect_heads(const odj_deck_platter_t &p, const Heads &h) {
        EXPECT_NEAR(p.motor.head, h.motor_head, 1e-9);
        EXPECT_NEAR(p.slip.set_val, h.set_val, 1e-9);
        EXPECT_NEAR(p.slip.instant_val, h.instant_val, 1e-9);
        EXPECT_NEAR(p.needle.head, h.needle, 1e-9);
        EXPECT_NEAR(p.slip.offset, h.offset, 1e-9);
        EXPECT_EQ(p.slip.state.load(), h.next);
    }
    // The input step `n` times, the instant rate after each.
    static std::vector<double> input_steps(odj_deck_t *deck, int n) {
        std::vector<double> rates;
        for (int i = 0; i < n; ++i) {
            ext(deck).update_transport_inputs(deck);
            rates.push_back(platter(deck).motor.instant_rate);
        }
        return rates;
    }
};

// Ten cycles of ramp: the rate before each step's count, then the motor's resting state.
TEST_F(Gen2Platter, TenCycleRampsEndInTheMotorsNextState) {
    const struct {
        const char *what;
        odj_deck_platter_motor_state_t from;
        double expected[11];
        odj_deck_platter_motor_state_t to;
        double set_rate;
    } cases[] = {
        {"spin-up at pitch 1.0",
         ODJ_PLATTER_MOTOR_SPIN_UP,
         {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0},
         ODJ_PLATTER_MOTOR_RUN,
         1.0},
        {"spin-down from rate 1.0",
         ODJ_PLATTER_MOTOR_SPIN_DOWN,
         {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.0},
         ODJ_PLATTER_MOTOR_IDLE,
         0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        odj_deck_t *deck = gen2_deck();
        ASSERT_NE(deck, nullptr);
        odj_deck_platter_motor_t &m = platter(deck).motor;
        m.pitch_setting = 1.0;
        m.set_rate = 1.0;
        m.spin_up_cycle_count = 10;
        m.spin_down_cycle_count = 10;
        m.state = c.from;
        const std::vector<double> rates = input_steps(deck, 11);
        for (int i = 0; i < 11; ++i) EXPECT_NEAR(rates[i], c.expected[i], 1e-12) << "cycle " << i;
        EXPECT_EQ(m.state.load(), c.to);
        EXPECT_DOUBLE_EQ(m.set_rate, c.set_rate);
    }
}

// The control update cycle never touches the stretcher: at a spin-up's end it asks, and the
// pipeline thread's next cycle sets the rate and the read position and resets it.
TEST_F(Gen2Platter, ASpinUpsEndLeavesTheStretcherToThePipelineThread) {
    odj_deck_t *deck = gen2_deck(/*key_lock=*/true);
    ASSERT_NE(deck, nullptr);
    odj_pipeline_node_t *tempo = state(deck)->tsm_tempo_node;
    odj_deck_platter_t &p = platter(deck);
    p.motor.pitch_setting = 1.05;
    p.motor.spin_up_cycle_count = 0;
    p.motor.state = ODJ_PLATTER_MOTOR_SPIN_UP;
    p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
    odj_dj_deck_reset_platter(&p, 1234.0);
    const double rate_before = odj_tsm_tempo_node_state(tempo)->rate;
    const double coord_before = odj_tsm_tempo_node_read_coord(tempo);

    ext(deck).update_transport_inputs(deck);
    EXPECT_EQ(p.motor.state.load(), ODJ_PLATTER_MOTOR_RUN);
    EXPECT_EQ(odj_tsm_tempo_node_state(tempo)->rate, rate_before);
    EXPECT_EQ(odj_tsm_tempo_node_read_coord(tempo), coord_before);
    EXPECT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_LAMINAR_PITCH);

    ext(deck).update_transport_outputs(deck);
    EXPECT_DOUBLE_EQ(odj_tsm_tempo_node_state(tempo)->rate, 1.05);
    EXPECT_EQ(p.slip.state.load(), ODJ_PLATTER_SLIP_LAMINAR_TEMPO);
    EXPECT_DOUBLE_EQ(odj_tsm_tempo_node_read_coord(tempo), 1234.0);
    EXPECT_DOUBLE_EQ(p.needle.head, 1234.0);
    // Asked once, granted once.
    odj_tsm_tempo_node_set_rate(tempo, 0.5);
    ext(deck).update_transport_outputs(deck);
    EXPECT_DOUBLE_EQ(odj_tsm_tempo_node_state(tempo)->rate, 0.5);
}

TEST_F(Gen2Platter, WithoutKeyLockASpinUpAsksForNoStretcher) {
    odj_deck_t *deck = gen2_deck(/*key_lock=*/false);
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_t &p = platter(deck);
    p.motor.state = ODJ_PLATTER_MOTOR_SPIN_UP;
    ext(deck).update_transport_inputs(deck);
    EXPECT_EQ(p.motor.state.load(), ODJ_PLATTER_MOTOR_RUN);
    EXPECT_FALSE(ext(deck).key_lock_requested.load());
}

TEST_F(Gen2Platter, TheInputStepWaitsForADeckPastItsFirstBlock) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_motor_t &m = platter(deck).motor;
    m.state = ODJ_PLATTER_MOTOR_RUN;
    m.pitch_setting = 1.0;
    deck->status = ODJ_DECK_STATUS_WAIT_THREAD_READY;
    ext(deck).update_transport_inputs(deck);
    EXPECT_EQ(m.instant_rate, 0.0);
    deck->status = ODJ_DECK_STATUS_RUNNING;
    ext(deck).update_transport_inputs(deck);
    EXPECT_EQ(m.instant_rate, 1.0);
}

// A needle within reach of the motor goes laminar only after staying there past `slip_dwell`;
// one that strays restarts the count.
TEST_F(Gen2Platter, TheSlipSettlesOnlyPastItsDwell) {
    odj_deck_t *deck = gen2_deck();
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_slip_t &slip = platter(deck).slip;
    slip.state = ODJ_PLATTER_SLIP_SCRATCH;
    slip.sim_counter = 0;
    slip.slip_dwell = 20;
    for (int i = 0; i < 20; ++i) ext(deck).update_transport_outputs(deck);
    EXPECT_EQ(slip.state.load(), ODJ_PLATTER_SLIP_SCRATCH);
    ext(deck).update_transport_outputs(deck);
    EXPECT_EQ(slip.state.load(), ODJ_PLATTER_SLIP_TO_LAM);

    slip.state = ODJ_PLATTER_SLIP_NUDGE_PITCH;
    slip.sim_counter = 20;
    slip.set_val = slip.instant_val + 500.0;  // a nudge pulls the needle away
    ext(deck).update_transport_outputs(deck);
    EXPECT_EQ(slip.sim_counter, 0.0);
    EXPECT_EQ(slip.state.load(), ODJ_PLATTER_SLIP_NUDGE_PITCH);
}

// One output step from a known platter (motor at rate 1, so 400 samples a cycle): where each slip
// state leaves the heads.
struct SlipCase {
    const char *name;
    odj_deck_platter_slip_state_t state;
    bool motor_on;
    double motor_head, set_val, instant_val, needle, offset;
    odj_deck_platter_slip_state_t next;
};

constexpr double kStretcherAt = 7777.0;  // the stretcher's read position

TEST_F(Gen2Platter, EachSlipStateMovesTheHeadsItsOwnWay) {
    // From motor head 1000, set 1000, instant 990, needle 995, offset 5, at rest. The spring step
    // (mass 8, k 40, c 15, duration 5): velocity (-40 x 10 / 8) / 5 = -10, x = -10 / 5 + 10 = 8,
    // instant 1000 - 8 = 992, offset 405, needle 992 + 405.
    const SlipCase cases[] = {
        {"scratch", ODJ_PLATTER_SLIP_SCRATCH, true, 1400, 1000, 992, 1397, 405, ODJ_PLATTER_SLIP_SCRATCH},
        {"nudge pitch", ODJ_PLATTER_SLIP_NUDGE_PITCH, true, 1400, 1000, 992, 1397, 405, ODJ_PLATTER_SLIP_NUDGE_PITCH},
        {"nudge tempo", ODJ_PLATTER_SLIP_NUDGE_TEMPO, true, kStretcherAt, kStretcherAt, kStretcherAt, kStretcherAt, 0,
         ODJ_PLATTER_SLIP_NUDGE_TEMPO},
        {"to laminar, key lock", ODJ_PLATTER_SLIP_TO_LAM, true, 1000, 1000, 990, 995, 5,
         ODJ_PLATTER_SLIP_LAMINAR_TEMPO},
        {"to laminar, motor off", ODJ_PLATTER_SLIP_TO_LAM, false, 1000, 1000, 990, 995, 5,
         ODJ_PLATTER_SLIP_LAMINAR_PITCH},
        {"laminar pitch", ODJ_PLATTER_SLIP_LAMINAR_PITCH, true, 1400, 1400, 1400, 1405, 5,
         ODJ_PLATTER_SLIP_LAMINAR_PITCH},
        {"laminar tempo", ODJ_PLATTER_SLIP_LAMINAR_TEMPO, true, kStretcherAt, kStretcherAt, kStretcherAt, kStretcherAt,
         0, ODJ_PLATTER_SLIP_LAMINAR_TEMPO},
        {"to scratch", ODJ_PLATTER_SLIP_TO_SCRATCH, true, 1000, 1000, 990, 995, 5, ODJ_PLATTER_SLIP_TO_SCRATCH},
    };
    odj_deck_t *deck = gen2_deck(/*key_lock=*/true);
    ASSERT_NE(deck, nullptr);
    odj_pipeline_node_t *tempo = state(deck)->tsm_tempo_node;
    for (const SlipCase &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_platter_t &p = platter(deck);
        p.motor.enabled = c.motor_on;
        p.motor.instant_rate = c.motor_on ? 1.0 : 0.0;
        p.motor.set_rate = 1.0;
        start_slip(p, c.state);
        odj_restart_tsm_tempo_node(tempo, 1.0, kStretcherAt);
        ext(deck).update_transport_outputs(deck);
        if (c.state == ODJ_PLATTER_SLIP_TO_LAM && c.motor_on) {
            // The stretcher takes over at the needle.
            EXPECT_DOUBLE_EQ(odj_tsm_tempo_node_read_coord(tempo), 995.0);
        }
        expect_heads(p, {c.motor_head, c.set_val, c.instant_val, c.needle, c.offset, c.next});
    }
}

TEST_F(Gen2Platter, ATempoNudgeDecaysAndEndsLaminarPastItsDwell) {
    odj_deck_t *deck = gen2_deck(/*key_lock=*/true);
    ASSERT_NE(deck, nullptr);
    odj_deck_platter_slip_t &slip = platter(deck).slip;
    slip.state = ODJ_PLATTER_SLIP_NUDGE_TEMPO;
    slip.tempo_nudge_rate = 0.1;
    slip.slip_dwell = 3;
    ext(deck).update_transport_outputs(deck);
    EXPECT_NEAR(slip.tempo_nudge_rate, 0.09, 1e-12);
    for (int i = 0; i < 3; ++i) ext(deck).update_transport_outputs(deck);
    EXPECT_EQ(slip.state.load(), ODJ_PLATTER_SLIP_LAMINAR_TEMPO);
    EXPECT_EQ(slip.tempo_nudge_rate, 0.0);
}

// The transport deck's output step: the spring without the needle, laminar pitch only.
TEST_F(Gen2Platter, TheTransportDecksOutputStepKeepsToItsFewStates) {
    struct XportCase {
        const char *name;
        odj_deck_platter_slip_state_t state;
        double motor_head, set_val, instant_val, needle, offset;
        odj_deck_platter_slip_state_t next;
    };
    const XportCase cases[] = {
        {"nudge pitch", ODJ_PLATTER_SLIP_NUDGE_PITCH, 1400, 1000, 992, 995, 405, ODJ_PLATTER_SLIP_NUDGE_PITCH},
        {"to laminar", ODJ_PLATTER_SLIP_TO_LAM, 1000, 1000, 990, 995, 5, ODJ_PLATTER_SLIP_LAMINAR_PITCH},
        {"laminar pitch", ODJ_PLATTER_SLIP_LAMINAR_PITCH, 1400, 1400, 1400, 1405, 5, ODJ_PLATTER_SLIP_LAMINAR_PITCH},
        {"scratch", ODJ_PLATTER_SLIP_SCRATCH, 1000, 1000, 990, 995, 5, ODJ_PLATTER_SLIP_SCRATCH},
        {"nudge tempo", ODJ_PLATTER_SLIP_NUDGE_TEMPO, 1000, 1000, 990, 995, 5, ODJ_PLATTER_SLIP_NUDGE_TEMPO},
        {"laminar tempo", ODJ_PLATTER_SLIP_LAMINAR_TEMPO, 1000, 1000, 990, 995, 5, ODJ_PLATTER_SLIP_LAMINAR_TEMPO},
    };
    odj_deck_ptr xport(odj_new_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0));
    ASSERT_NE(odj_deck_extension(xport.get()), nullptr);
    odj_deck_extension_t &e = *odj_deck_extension(xport.get());
    ASSERT_EQ(e.update_transport_inputs, nullptr);
    for (const XportCase &c : cases) {
        SCOPED_TRACE(c.name);
        odj_deck_platter_t &p = e.controls.platter;
        p.motor.enabled = true;
        p.motor.instant_rate = 1.0;
        start_slip(p, c.state);
        e.update_transport_outputs(xport.get());
        expect_heads(p, {c.motor_head, c.set_val, c.instant_val, c.needle, c.offset, c.next});
    }
}

// Only a deck spooling down, and only once its rate is below 0.001, may leave the mixer: the DJ
// deck's and the transport deck's output steps alike.
TEST_F(Gen2Platter, ADeckSpoolingDownIsSafeToDeinitOnlyBelowTheRestRate) {
    struct RestCase {
        odj_deck_status_t status;
        double rate;
        bool safe;
    };
    const RestCase cases[] = {
        {ODJ_DECK_STATUS_WAIT_SPOOLDOWN, 0.0, true},    {ODJ_DECK_STATUS_WAIT_SPOOLDOWN, 0.0009, true},
        {ODJ_DECK_STATUS_WAIT_SPOOLDOWN, 0.001, false}, {ODJ_DECK_STATUS_WAIT_SPOOLDOWN, 0.0015, false},
        {ODJ_DECK_STATUS_WAIT_SPOOLDOWN, 0.5, false},   {ODJ_DECK_STATUS_RUNNING, 0.0, false},
        {ODJ_DECK_STATUS_STOP_TRANSPORT, 0.0, false},
    };
    odj_deck_t *dj = gen2_deck();
    ASSERT_NE(dj, nullptr);
    odj_deck_ptr xport(odj_new_deck(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, nullptr, 0));
    ASSERT_NE(odj_deck_extension(xport.get()), nullptr);
    for (odj_deck_t *deck : {dj, xport.get()}) {
        for (const RestCase &c : cases) {
            SCOPED_TRACE(::testing::Message() << "type " << deck->type << " status " << c.status << " rate " << c.rate);
            deck->safe_to_deinit = false;
            deck->status = c.status;
            odj_deck_platter_t &p = odj_deck_extension(deck)->controls.platter;
            p.motor.instant_rate = c.rate;
            p.slip.state = ODJ_PLATTER_SLIP_LAMINAR_PITCH;
            odj_deck_extension(deck)->update_transport_outputs(deck);
            EXPECT_EQ(bool(deck->safe_to_deinit), c.safe);
        }
    }
    dj->status = ODJ_DECK_STATUS_RUNNING;
}

TEST_F(Gen2Platter, AResetPutsEveryHeadAtThePositionAndClearsTheOffset) {
    odj_gen2::odj_deck_platter_t p{};
    p.motor.head = 1;
    p.slip.set_val = 2;
    p.slip.instant_val = 3;
    p.needle.head = 4;
    p.slip.offset = 5;
    p.slip.velocity = 6;
    odj_dj_deck_reset_platter(&p, 4410.5);
    EXPECT_EQ(p.motor.head, 4410.5);
    EXPECT_EQ(p.slip.set_val, 4410.5);
    EXPECT_EQ(p.slip.instant_val, 4410.5);
    EXPECT_EQ(p.needle.head, 4410.5);
    EXPECT_EQ(p.slip.offset, 0.0);
    EXPECT_EQ(p.slip.velocity, 6.0);  // the spring's motion is the slip's own
}

}  // namespace
}  // namespace platter
}  // namespace deck_test
}  // namespace odj_gen2
