// This generation's DJ deck control handler: the request or motor move each gesture makes at both
// stations, the controls it leaves to today's shared rows, the quantize set-up it takes when the
// deck starts (with and without a beat grid), a cue start heard from the cue point, a mixer that
// is not running, and the control thread's budget.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include "deck/gen2_deck_test_support.h"
#include "oxeldj/gen2/deck/odj_dj_deck_controls.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/deck/odj_deck_mixer_port.h"
#include "oxeldj/system/odj_rt_print.h"
#include "support/odj_alloc_hook.h"

namespace odj_gen2 {
namespace deck_test {
namespace controls {
namespace {

using odj_dj_deck_test::kHalfBeat;  // 0.125 grid unit of the 120 BPM song
using odj_dj_deck_test::SongShape;

// Distance between the two stations' control ids, taken from their fade controls. Adding it to a
// station 1 id gives the same control at station 2, which holds only while both id blocks list
// their controls in the same order.
constexpr int kStationStride = ODJ_DECK_2_CONTROL_FADE - ODJ_DECK_1_CONTROL_FADE;
// Positions in song samples. They are doubles because needle drop targets and the head's origin
// are compared with them as doubles; cued_song casts them back to whole samples.
constexpr double kCue0 = 44100.0, kCue1 = 88200.0;
constexpr double kOneSecond = 44100.0;

// A mixer that runs (or not) and records the knob changes the decks send it.
struct MixerStandIn {
    // One object for the whole process, since the port's entries are plain function pointers:
    // their lambdas can capture nothing and must find the state through here.
    static MixerStandIn &instance() {
        static MixerStandIn m;
        return m;
    }
    bool running = true;
    int knob_changes = 0;
    // A copy of the last change rather than its pointer, so a test can read it after the handler
    // has returned.
    odj_deck_knob_change_t last{};

    static const odj_deck_mixer_port_t *port() {
        // Static, so the table still exists after port() returns and for as long as it stays
        // installed.
        static const odj_deck_mixer_port_t p = {
            .running = [] { return instance().running; },
            .knob =
                [](const odj_deck_knob_change_t *change) {
                    ++instance().knob_changes;
                    instance().last = *change;
                },
            .mixer_event = nullptr,
            .link = [](odj_deck_t *) { return true; },
            .forget = [](odj_deck_t *) {},
            .postfade_gain = [](odj_deck_station_t) { return 1.0; },
        };
        return &p;
    }
};

// Cue points are numbered from 0, so this song has 0 and 1 and hot cue 2 finds none. Without a
// grid the BPM is 0 as well, which leaves the deck no beat length to work from.
SongShape cued_song(bool grid = true) {
    SongShape shape;
    shape.bpm = grid ? 120.0f : 0.0f;
    shape.beat_grid = grid;
    shape.cues = {int64_t(kCue0), int64_t(kCue1)};
    return shape;
}

class Gen2DeckControls : public Gen2DeckTest {
protected:
    void SetUp() override {
        Gen2DeckTest::SetUp();
        MixerStandIn::instance() = MixerStandIn{};
        odj_deck_set_mixer_port(MixerStandIn::port());
    }
    void TearDown() override {
        // The base is torn down first, while the port is still installed, and the port is taken
        // away after it: the reverse of SetUp.
        Gen2DeckTest::TearDown();
        odj_deck_set_mixer_port(nullptr);
    }

    // Key lock off, so the varispeed plays the song sample for sample.
    odj_deck_t *load(const SongShape &shape, odj_deck_station_t station = ODJ_DECK_STATION_1) {
        odj_deck_t *deck = make_running_deck(make_song(shape), station);
        // The deck may be null when it could not be made; it is passed on as it is, and the tests
        // assert on it.
        if (deck) state(deck)->tempo_tsm_enabled = false;
        return deck;
    }

    // The event as the control thread hands it over; returned with what the handler marked.
    static odj_control_event_t send(odj_deck_t *deck, odj_control_id_t station_1_id, int steps) {
        odj_control_event_t event{};
        // Tests name station 1's control throughout; a station 2 deck gets the id moved up by the
        // stride.
        event.id = deck->station == ODJ_DECK_STATION_2 ? odj_control_id_t(station_1_id + kStationStride) : station_1_id;
        event.i_val = steps;
        // Goes through the handler stored in the deck instead of naming this generation's
        // function, so each gesture also depends on the deck having been set up with the right
        // one.
        deck->handle_control_event.load()(deck, &event);
        return event;
    }

    // No request pending, the motor at rest, quantize on, no loop (or one, for the toggle).
    static void clear_requests(odj_deck_t *deck, bool loop_on = false, bool quantize = true) {
        // Writes the control state directly, with no pipeline cycle. The lengths are zeroed along
        // with the phases so that a value found after a gesture was put there by that gesture:
        // pcm_len, for one, would otherwise still hold the 88200 samples set when the deck
        // started.
        odj_deck_control_state_t &c = controls(deck);
        c.loop_state.phase = ODJ_DECK_LOOP_PHASE_INACTIVE;
        c.loop_state.is_enabled = loop_on;
        c.loop_state.move_req_len = 0.0;
        c.loop_state.length_change_req_len = 0.0;
        c.loop_state.pcm_len = 0.0;
        c.skip_state.phase = ODJ_DECK_SKIP_PHASE_INACTIVE;
        c.skip_state.skip_req_len = 0.0;
        c.needledrop_state.phase = ODJ_DECK_SKIP_PHASE_INACTIVE;
        c.needledrop_state.origin_coord = -1.0;
        c.discon_quantize = quantize;
        // A motor left turning by the previous gesture would change what the next does: play/pause
        // would spin it down instead of starting it.
        odj_deck_platter_motor_t &m = c.platter.motor;
        m.enabled = false;
        m.state = ODJ_PLATTER_MOTOR_IDLE;
        m.instant_rate = 0.0;
    }
};

// ---- Each gesture ---------------------------------------------------------------------------------------

struct GestureCase {
    // The defaults of the expected fields describe a gesture that does nothing, so a row names
    // only what it changes. Designated initializers must follow the order of declaration, so a new
    // field has to be placed with that in mind.
    const char *what;
    odj_control_id_t id;  // station 1's; the station 2 deck gets its own
    int steps;
    // Before the event.
    bool loop_on = false;
    bool motor_on = false;
    bool quantize = true;
    // After it. The loop length is the request's own: pcm_len for a new loop, move_req_len for a
    // move, length_change_req_len for a resize.
    odj_deck_loop_phase_t loop = ODJ_DECK_LOOP_PHASE_INACTIVE;
    // In song samples and signed: a negative length moves the loop back or shortens it.
    double loop_len = 0.0;
    odj_deck_skip_phase_t skip = ODJ_DECK_SKIP_PHASE_INACTIVE;
    double skip_len = 0.0;
    odj_deck_skip_type_t skip_type = ODJ_DECK_SKIP_TYPE_QUANT;
    double needle_drop = -1.0;  // the drop's target; -1: none
    odj_deck_platter_motor_state_t motor = ODJ_PLATTER_MOTOR_IDLE;
    bool enabled = false;
    // The expected setting is quantize != flips_quantize, so on with a flip gives off, and off
    // without a flip stays off.
    bool flips_quantize = false;
    bool knob = false;  // reached the mixer
};

// One quantize step is 0.125 of the 88200-sample grid unit, 11025 samples. Three skip steps
// therefore ask for 33075 samples, and one ALT step back for -110250. Cue end and play/pause both
// begin with a turning motor, but cue end expects the default IDLE, at rest at once, where
// play/pause expects SPIN_DOWN. Rows with no expectation at all check that the gesture leaves
// everything as it was.
const GestureCase kGestureCases[] = {
    {.what = "loop toggle with no loop: a loop of one quantize step",
     .id = ODJ_DECK_1_CONTROL_LOOP_TOGGLE,
     .steps = 1,
     .loop = ODJ_DECK_LOOP_PHASE_ACTIVATE,
     .loop_len = kHalfBeat},
    {.what = "loop toggle with a loop: released",
     .id = ODJ_DECK_1_CONTROL_LOOP_TOGGLE,
     .steps = 1,
     .loop_on = true,
     .loop = ODJ_DECK_LOOP_PHASE_DEACTIVATE},
    {.what = "loop start: moved by steps of the quantize step",
     .id = ODJ_DECK_1_CONTROL_LOOP_START,
     .steps = 2,
     .loop = ODJ_DECK_LOOP_PHASE_MOVE,
     .loop_len = 2 * kHalfBeat},
    {.what = "loop start, ALT: ten times as far",
     .id = ODJ_DECK_1_CONTROL_LOOP_START_ALT,
     .steps = -1,
     .loop = ODJ_DECK_LOOP_PHASE_MOVE,
     .loop_len = -10 * kHalfBeat},
    {.what = "loop length: resized by steps of the quantize step",
     .id = ODJ_DECK_1_CONTROL_LOOP_LENGTH,
     .steps = 1,
     .loop = ODJ_DECK_LOOP_PHASE_RESIZE,
     .loop_len = kHalfBeat},
    {.what = "loop length, ALT",
     .id = ODJ_DECK_1_CONTROL_LOOP_LENGTH_ALT,
     .steps = -2,
     .loop = ODJ_DECK_LOOP_PHASE_RESIZE,
     .loop_len = -20 * kHalfBeat},
    {.what = "loop start turned by no step: nothing", .id = ODJ_DECK_1_CONTROL_LOOP_START, .steps = 0},
    {.what = "quantize toggle", .id = ODJ_DECK_1_CONTROL_QUANT_TOGGLE, .steps = 1, .flips_quantize = true},
    {.what = "skip, quantized",
     .id = ODJ_DECK_1_CONTROL_SKIP,
     .steps = 3,
     .skip = ODJ_DECK_SKIP_PHASE_ACTIVATE,
     .skip_len = 3 * kHalfBeat},
    {.what = "skip, ALT",
     .id = ODJ_DECK_1_CONTROL_SKIP_ALT,
     .steps = -1,
     .skip = ODJ_DECK_SKIP_PHASE_ACTIVATE,
     .skip_len = -10 * kHalfBeat},
    {.what = "skip with quantize off: unquantized",
     .id = ODJ_DECK_1_CONTROL_SKIP,
     .steps = 1,
     .quantize = false,
     .skip = ODJ_DECK_SKIP_PHASE_ACTIVATE,
     .skip_len = kHalfBeat,
     .skip_type = ODJ_DECK_SKIP_TYPE_UNQUANT},
    {.what = "play/pause at rest: the motor starts",
     .id = ODJ_DECK_1_CONTROL_PLAY_PAUSE,
     .steps = 1,
     .motor = ODJ_PLATTER_MOTOR_SPIN_UP,
     .enabled = true},
    {.what = "play/pause playing: the motor spins down",
     .id = ODJ_DECK_1_CONTROL_PLAY_PAUSE,
     .steps = 1,
     .motor_on = true,
     .motor = ODJ_PLATTER_MOTOR_SPIN_DOWN},
    {.what = "cue start: from the current cue point, playing",
     .id = ODJ_DECK_1_CONTROL_CUE_START,
     .steps = 1,
     .needle_drop = kCue0,
     .motor = ODJ_PLATTER_MOTOR_SPIN_UP,
     .enabled = true},
    {.what = "cue start while playing: the motor runs on",
     .id = ODJ_DECK_1_CONTROL_CUE_START,
     .steps = 1,
     .motor_on = true,
     .needle_drop = kCue0,
     .motor = ODJ_PLATTER_MOTOR_RUN,
     .enabled = true},
    {.what = "cue end: stopped at once, back at the cue point",
     .id = ODJ_DECK_1_CONTROL_CUE_END,
     .steps = 1,
     .motor_on = true,
     .needle_drop = kCue0},
    {.what = "hot cue 1: from cue point 1, playing",
     .id = ODJ_DECK_1_CONTROL_HOTCUE_1,
     .steps = 1,
     .needle_drop = kCue1,
     .motor = ODJ_PLATTER_MOTOR_SPIN_UP,
     .enabled = true},
    {.what = "hot cue 2 of a song with two cue points: nothing", .id = ODJ_DECK_1_CONTROL_HOTCUE_2, .steps = 1},
    {.what = "trim: today's row, to the mixer", .id = ODJ_DECK_1_CONTROL_TRIM, .steps = 4, .knob = true},
    // Gestures this generation has no request for.
    {.what = "cue set", .id = ODJ_DECK_1_CONTROL_CUE_SET, .steps = 1},
    {.what = "next cue point", .id = ODJ_DECK_1_CONTROL_CUE_NEXT, .steps = 1},
    {.what = "scrub", .id = ODJ_DECK_1_CONTROL_SCRUB, .steps = 3},
    {.what = "skip length", .id = ODJ_DECK_1_CONTROL_SKIP_LENGTH, .steps = 1},
    {.what = "loop reset to start", .id = ODJ_DECK_1_CONTROL_LOOP_RESET_TO_START, .steps = 1},
};

// No pipeline cycle runs between a gesture and its checks, so the phases are seen just as the
// handler left them, before ACTIVATE, MOVE or RESIZE could be worked on.
TEST_F(Gen2DeckControls, EachGestureMakesItsRequestOrMotorMoveAtEitherStation) {
    odj_deck_t *decks[] = {load(cued_song(), ODJ_DECK_STATION_1), load(cued_song(), ODJ_DECK_STATION_2)};
    ASSERT_TRUE(decks[0] && decks[1]);
    for (odj_deck_t *deck : decks)
        for (const GestureCase &c : kGestureCases) {
            SCOPED_TRACE(testing::Message() << "station " << deck->station << ": " << c.what);
            // Both decks live through the whole table, so each row has to wipe what the row before
            // it left pending.
            clear_requests(deck, c.loop_on, c.quantize);
            if (c.motor_on) {
                // Starting the motor gives SPIN_UP; the transport update then takes it to RUN, the
                // state a playing deck is in when the gesture arrives.
                odj_dj_deck_start_motor(&platter(deck).motor);
                ext(deck).update_transport_inputs(deck);  // SPIN_UP without a ramp: RUN
            }
            // The counter runs on across rows and stations, so the row is judged by the
            // difference.
            const int knobs = MixerStandIn::instance().knob_changes;
            const int platter_ring = deck->platter_req_write_index;

            send(deck, c.id, c.steps);

            const odj_deck_control_state_t &s = controls(deck);
            const odj_deck_loop_state_t &loop = s.loop_state;
            EXPECT_EQ(loop.phase.load(), c.loop);
            // Each phase keeps its length in a field of its own. Rows with an inactive or released
            // loop fall through to length_change_req_len, which clear_requests zeroed, and so
            // match the default of 0.
            const double loop_len = c.loop == ODJ_DECK_LOOP_PHASE_ACTIVATE ? loop.pcm_len.load()
                                    : c.loop == ODJ_DECK_LOOP_PHASE_MOVE   ? loop.move_req_len.load()
                                                                           : loop.length_change_req_len.load();
            EXPECT_DOUBLE_EQ(loop_len, c.loop_len);
            EXPECT_EQ(s.skip_state.phase.load(), c.skip);
            // clear_requests does not reset the skip type, so an earlier row's type may still
            // stand here; length and type are compared only where a skip is expected.
            if (c.skip != ODJ_DECK_SKIP_PHASE_INACTIVE) {
                EXPECT_DOUBLE_EQ(s.skip_state.skip_req_len, c.skip_len);
                EXPECT_EQ(s.skip_state.skip_req_type.load(), c.skip_type);
            }
            const bool dropped = c.needle_drop >= 0.0;
            EXPECT_EQ(s.needledrop_state.phase.load(),
                      dropped ? ODJ_DECK_SKIP_PHASE_ACTIVATE : ODJ_DECK_SKIP_PHASE_INACTIVE);
            if (dropped) {
                EXPECT_DOUBLE_EQ(s.needledrop_state.origin_coord, c.needle_drop);
            }
            EXPECT_EQ(s.platter.motor.state.load(), c.motor);
            EXPECT_EQ(bool(s.platter.motor.enabled), c.enabled);
            EXPECT_EQ(bool(s.discon_quantize), c.quantize != c.flips_quantize);
            EXPECT_EQ(MixerStandIn::instance().knob_changes - knobs, c.knob ? 1 : 0);
            if (c.knob) {
                // The change has to carry the station of the deck that sent it, which shows that
                // the shifted id was resolved to station 2 and not to station 1.
                EXPECT_EQ(MixerStandIn::instance().last.station, deck->station);
            }
            // Today's request slot and ring, which this generation never reads, stay untouched.
            EXPECT_EQ(deck->command_req.state.load(), ODJ_DECK_COMMAND_REQUEST_NONE);
            EXPECT_EQ(deck->platter_req_write_index, platter_ring);
        }
}

TEST_F(Gen2DeckControls, ASongWithoutGridLoopsAndSkipsBySecondsUnquantized) {
    odj_deck_t *deck = load(cued_song(false));
    ASSERT_NE(deck, nullptr);
    EXPECT_DOUBLE_EQ(odj_dj_deck_quantize_length(deck), kOneSecond);
    // Passes the deck's own quantize setting back in. The default argument would turn quantize on
    // and hide what the song without a grid had set up.
    clear_requests(deck, false, bool(controls(deck).discon_quantize));

    // Loop and skip have separate request states, so both can be pending at once and be checked
    // together: a loop of 44100 samples and a skip of 2 x 44100.
    send(deck, ODJ_DECK_1_CONTROL_LOOP_TOGGLE, 1);
    send(deck, ODJ_DECK_1_CONTROL_SKIP, 2);

    EXPECT_EQ(controls(deck).loop_state.phase.load(), ODJ_DECK_LOOP_PHASE_ACTIVATE);
    EXPECT_DOUBLE_EQ(controls(deck).loop_state.pcm_len, kOneSecond);
    EXPECT_EQ(controls(deck).skip_state.phase.load(), ODJ_DECK_SKIP_PHASE_ACTIVATE);
    EXPECT_DOUBLE_EQ(controls(deck).skip_state.skip_req_len, 2 * kOneSecond);
    EXPECT_EQ(controls(deck).skip_state.skip_req_type.load(), ODJ_DECK_SKIP_TYPE_UNQUANT);
}

// ---- The set-up when the deck starts -----------------------------------------------------------------------

TEST_F(Gen2DeckControls, TheDeckStartsWithTheQuantizeSetUpOfItsSong) {
    const struct {
        const char *what;
        bool grid;
        bool quantize;
        double loop_len;
        double step;
    } cases[] = {
        {"a beat grid: quantized, loops of one grid unit", true, true, 8 * kHalfBeat, kHalfBeat},
        {"no grid: unquantized, loops of a second", false, false, kOneSecond, kOneSecond},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases load at station 1, so the stations are reset before each one.
        odj_dj_deck_reset_stations_for_test();
        odj_deck_t *deck = load(cued_song(c.grid));
        ASSERT_NE(deck, nullptr);
        EXPECT_EQ(deck->handle_control_event.load(), odj_dj_deck_handle_controls);
        const odj_deck_control_state_t &s = controls(deck);
        EXPECT_EQ(bool(s.discon_quantize), c.quantize);
        // The same fraction in both cases. With a grid it gives a step of 0.125 x 88200 = 11025
        // samples; without one the step is a whole second whatever the fraction.
        EXPECT_DOUBLE_EQ(s.discon_quantize_val, 0.125);
        EXPECT_DOUBLE_EQ(s.loop_state.pcm_len, c.loop_len);
        EXPECT_EQ(s.loop_state.fade_len, 300);
        EXPECT_DOUBLE_EQ(odj_dj_deck_quantize_length(deck), c.step);
    }
}

TEST_F(Gen2DeckControls, ADeckMadeWithoutTheGenerationKeepsTodaysHandler) {
    // Has to come before the load, because the deck gets its extension and its handler when it is
    // made.
    odj_deck_gen2_unregister();
    odj_deck_t *deck = load(cued_song());
    ASSERT_NE(deck, nullptr);
    EXPECT_EQ(odj_deck_extension(deck), nullptr);
    // Checked apart from the next line, which a null handler would pass too.
    EXPECT_NE(deck->handle_control_event.load(), nullptr);
    EXPECT_NE(deck->handle_control_event.load(), odj_dj_deck_handle_controls);
}

// ---- What a performer hears -------------------------------------------------------------------------------

TEST_F(Gen2DeckControls, ACueStartPlaysFromTheCuePointAndACueEndReturnsThere) {
    odj_deck_t *deck = load(cued_song());
    ASSERT_NE(deck, nullptr);

    send(deck, ODJ_DECK_1_CONTROL_CUE_START, 1);
    // Cycles run the pipeline thread's work, which performs the needle drop and spins the motor
    // up.
    cycles(deck, 20);

    EXPECT_EQ(platter(deck).motor.state.load(), ODJ_PLATTER_MOTOR_RUN);
    // At full speed from the first cycle the head would be 20 cycles past the cue point. The
    // spin-up costs some of that, so the head must lie short of 20 but beyond 10.
    EXPECT_GT(head_origin(deck), kCue0 + 10 * kCycle);
    EXPECT_LT(head_origin(deck), kCue0 + 20 * kCycle);

    send(deck, ODJ_DECK_1_CONTROL_CUE_END, 1);
    cycles(deck, 10);

    EXPECT_EQ(platter(deck).motor.state.load(), ODJ_PLATTER_MOTOR_IDLE);
    EXPECT_NEAR(head_origin(deck), kCue0, 1.0);
}

TEST_F(Gen2DeckControls, TempoCarriesOverToThisGenerationsMotor) {
    odj_deck_t *deck = load(cued_song(false));  // no BPM: tempo moves the pitch, 0.01 a step
    ASSERT_NE(deck, nullptr);
    send(deck, ODJ_DECK_1_CONTROL_TEMPO, 3);
    // The steps add up: 1 + 3 x 0.01 = 1.03, then five fine steps of 0.001 back give 1.025. The
    // tolerance is there because these decimals have no exact binary form.
    EXPECT_NEAR(platter(deck).motor.pitch_setting, 1.03, 1e-9);
    send(deck, ODJ_DECK_1_CONTROL_TEMPO_FINE, -5);
    EXPECT_NEAR(platter(deck).motor.pitch_setting, 1.025, 1e-9);
}

TEST_F(Gen2DeckControls, NothingHappensWhileTheMixerIsNotRunning) {
    odj_deck_t *deck = load(cued_song());
    ASSERT_NE(deck, nullptr);
    clear_requests(deck);
    // Stopped only after the deck is loaded and cleared, so the phases checked below start from a
    // known rest.
    MixerStandIn::instance().running = false;
    // Mixes a shared row, trim, with gestures this generation handles itself, as both kinds must
    // do nothing. Each event must also come back without being marked blocked.
    for (odj_control_id_t id : {ODJ_DECK_1_CONTROL_TRIM, ODJ_DECK_1_CONTROL_LOOP_TOGGLE, ODJ_DECK_1_CONTROL_SKIP,
                                ODJ_DECK_1_CONTROL_PLAY_PAUSE, ODJ_DECK_1_CONTROL_HOTCUE_0})
        EXPECT_FALSE(send(deck, id, 1).blocked);
    const odj_deck_control_state_t &s = controls(deck);
    EXPECT_EQ(MixerStandIn::instance().knob_changes, 0);
    EXPECT_EQ(s.loop_state.phase.load(), ODJ_DECK_LOOP_PHASE_INACTIVE);
    EXPECT_EQ(s.skip_state.phase.load(), ODJ_DECK_SKIP_PHASE_INACTIVE);
    EXPECT_EQ(s.needledrop_state.phase.load(), ODJ_DECK_SKIP_PHASE_INACTIVE);
    EXPECT_EQ(s.platter.motor.state.load(), ODJ_PLATTER_MOTOR_IDLE);
}

// ---- The control thread's budget -------------------------------------------------------------------------

TEST_F(Gen2DeckControls, TheHandlerNeitherAllocatesNorLocks) {
    if (!odj_test::kAllocHooked) GTEST_SKIP() << "allocations are counted in the plain build";
    odj_deck_t *deck = load(cued_song());
    ASSERT_NE(deck, nullptr);
    odj_rt_print_start();
    odj_test::AllocCounts counts{}, probe{};
    // On a thread marked real-time, as the control thread is, so the handler's lines go to the ring.
    std::thread control([&] {
        // The scheduling mark belongs to the calling thread, so it is set inside the thread and
        // before the counting.
        odj_sched_set_current(ODJ_SCHED_FIFO, -1, -1, "gen2 controls test");
        // Proves that the hook sees calls made on this thread; without it, a count of zero could
        // simply mean that nothing was being counted.
        probe = odj_test::count_calls([] {
            // The volatile pointer keeps the compiler from dropping a malloc and free pair whose
            // block is never used.
            void *volatile block = std::malloc(64);
            std::free(block);
        });
        counts = odj_test::count_calls([&] {
            // Both directions and a larger turn, over each station 1 id from the fade to hot cue
            // 15, including those with no request here. The loop counts in int because an enum has
            // no increment of its own.
            for (int steps : {1, -1, 5})
                for (int id = ODJ_DECK_1_CONTROL_FADE; id <= ODJ_DECK_1_CONTROL_HOTCUE_15; ++id) {
                    send(deck, odj_control_id_t(id), steps);
                    // Cleared after each event so that no gesture meets a request still pending
                    // from the one before. This runs inside the counted region, so it must not
                    // allocate or lock either.
                    clear_requests(deck);
                }
        });
    });
    // The counts are written by the thread through references, so they may be read only after the
    // join.
    control.join();
    odj_rt_print_drain();
    // Asserted first: the zeros below mean something only if the one deliberate allocation was
    // counted.
    ASSERT_EQ(probe.allocs, 1);
    EXPECT_EQ(counts.allocs, 0);
    EXPECT_EQ(counts.locks, 0);
}

}  // namespace
}  // namespace controls
}  // namespace deck_test
}  // namespace odj_gen2
