// Decks wired into the mixer's nodes, the transport deck set up from Clock In, and the mixer-wide
// controls routed to the mixer.
#include <gtest/gtest.h>

#include <cmath>

#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dsp.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/soundcard_test_support.h"

namespace {

using odj_test::event;
using odj_test::make_soundcard;
using odj_test::node;
using odj_test::soundcard_ptr;

// Checks mixer behaviour by acting through the soundcard's public calls and then reading its
// nodes, the deck structs and the deck manager directly. Link tests give a stack-built deck two
// empty callbacks, whose addresses alone matter: they show which node got which edge. Clock tests
// put settings into the DTO, hang a deck on clock_deck and run the init call. Control tests send
// an event to the handler and read the resulting gain or knob in the node's chain. The deck
// manager and the SDK generation are shared across tests, so a test that changes the generation
// must put it back.
void get_edge(void *, odj_pipeline_node_t *, int) {}
void push_edge(void *, odj_pipeline_node_t *, int) {}

// A deck at the station with both edge callbacks.
struct StationDeck {
    // Value-initialised, so a pointer a test does not set, such as set_sync_bpm, starts null. The
    // mixer is handed this member's address, so the StationDeck must stay alive while it is
    // linked.
    odj_deck_t deck{};
    explicit StationDeck(odj_deck_station_t station) {
        deck.station = station;
        deck.get_edge_data = get_edge;
        deck.push_edge_data = push_edge;
    }
};

// ---- Deck links -------------------------------------------------------------------------------------------

// The mixer-wide controls reach the deck manager; nothing here steps it, so it runs no thread.
class NoDeckManagerThread : public ::testing::Environment {
    // GoogleTest runs SetUp before the first test, so the launcher is already cleared when a
    // control test first reaches the manager.
    void SetUp() override { odj_deck_test_hooks().manager_launcher = nullptr; }
};
// The variable exists for its initialiser, which registers the environment before main starts the
// tests. GoogleTest takes ownership of the object, so nothing here may delete it.
const ::testing::Environment *const kNoDeckManagerThread = ::testing::AddGlobalTestEnvironment(new NoDeckManagerThread);

TEST(SoundcardDeckLink, EachStationFeedsAndTakesItsOwnNodes) {
    // Stands for "no node". This works as long as no node in the list carries the UNKNOWN name,
    // since such a node would be expected to hold the callback.
    constexpr odj_soundcard_node_name_t kNone = ODJ_SOUNDCARD_NODE_NAME_UNKNOWN;
    struct Case {
        odj_deck_station_t station;
        odj_soundcard_node_name_t pulls_into, pushed_from;
    };
    // Stations 1 and 2 only feed the mixer, while EXT and XPORT also take audio from it, each
    // through two different nodes. A deck at no station is still accepted with OKAY but is wired
    // to nothing.
    const Case cases[] = {
        {ODJ_DECK_STATION_1, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE, kNone},
        {ODJ_DECK_STATION_2, ODJ_SOUNDCARD_NODE_NAME_DECK_2_EDGE, kNone},
        {ODJ_DECK_STATION_EXT, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT},
        {ODJ_DECK_STATION_XPORT, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, ODJ_SOUNDCARD_NODE_NAME_XPORT_0},
        {ODJ_DECK_STATION_NONE, kNone, kNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.station);
        // A new soundcard for each row keeps one station's edges from showing up in the next row's
        // check.
        soundcard_ptr sc = make_soundcard();
        StationDeck station(c.station);
        odj_deck_t &deck = station.deck;
        ASSERT_EQ(odj_soundcard_link_deck(sc.get(), &deck), ODJ_ERROR_OKAY);
        // Walks the whole node list rather than looking up the two expected nodes, so an edge
        // placed on a wrong node fails as well. For station 1, DECK_1_EDGE must hold get_edge and
        // the deck, and the other nodes must hold null.
        for (odj_soundcard_node_t *n = sc->nodes; n; n = n->next) {
            const bool pulls = n->name == c.pulls_into;
            const bool pushes = n->name == c.pushed_from;
            EXPECT_EQ(n->get_edge_input_data.load(), pulls ? get_edge : nullptr) << n->name;
            EXPECT_EQ(n->edge_input_link.load(), pulls ? &deck : nullptr) << n->name;
            EXPECT_EQ(n->push_edge_output_data.load(), pushes ? push_edge : nullptr) << n->name;
            EXPECT_EQ(n->edge_output_link.load(), pushes ? &deck : nullptr) << n->name;
        }
        // A deck that leaves keeps no edge anywhere: the mix must never call a freed deck.
        ASSERT_EQ(odj_soundcard_unlink_deck(sc.get(), &deck), ODJ_ERROR_OKAY);
        for (odj_soundcard_node_t *n = sc->nodes; n; n = n->next) {
            EXPECT_EQ(n->edge_input_link.load(), nullptr) << n->name;
            EXPECT_EQ(n->edge_output_link.load(), nullptr) << n->name;
        }
    }
}

// Covers a swap in which the replacement deck is linked before the old one leaves. Unlinking has
// to match the deck itself: clearing by station number would cut off new_deck, which now holds the
// same node.
TEST(SoundcardDeckLink, ALeavingDeckLeavesTheNextDeckAtItsStationLinked) {
    soundcard_ptr sc = make_soundcard();
    StationDeck old_deck(ODJ_DECK_STATION_1), new_deck(ODJ_DECK_STATION_1);
    ASSERT_EQ(odj_soundcard_link_deck(sc.get(), &old_deck.deck), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_soundcard_link_deck(sc.get(), &new_deck.deck), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_soundcard_unlink_deck(sc.get(), &old_deck.deck), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_soundcard_deck_linked_at(sc.get(), ODJ_DECK_STATION_1), &new_deck.deck);
    EXPECT_EQ(node(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_EDGE)->get_edge_input_data.load(), get_edge);
}

TEST(SoundcardDeckLink, WithoutASoundcardNothingIsLinked) {
    StationDeck station(ODJ_DECK_STATION_1);
    odj_deck_t &deck = station.deck;
    // A missing soundcard is reported as an error code by the link, unlink and clock calls, even
    // though the deck passed in is valid.
    EXPECT_EQ(odj_soundcard_link_deck(nullptr, &deck), ODJ_ERROR_SYS_ERROR);
    EXPECT_EQ(odj_soundcard_unlink_deck(nullptr, &deck), ODJ_ERROR_SYS_ERROR);
    EXPECT_EQ(odj_soundcard_init_clock_deck(nullptr), ODJ_ERROR_SYS_ERROR);
    const odj_control_event_t e = event(ODJ_DECK_CONTROL_XFADE, 12);
    odj_soundcard_handle_deck_event(nullptr, &e);  // nothing, and no fault
}

// ---- The transport deck -----------------------------------------------------------------------------------

TEST(SoundcardClockDeck, PulsesPerQuarterNoteFollowClockInsSignalType) {
    struct Case {
        int type, ppqn;
    };
    // The number in a signal type's name is not always the resulting count: PPQN_8 gives 4. Types
    // that state no pulse count, here CLOCK_TRIG and MINUS_10_DBV, give 4 too.
    const Case cases[] = {
        {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_1, 1},
        {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_2, 2},
        {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_4, 4},
        {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_8, 4},
        {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_24, 24},
        {ODJ_SOUNDCARD_SIGNAL_XPORT_ANALOG_PPQN_96, 96},
        {ODJ_SOUNDCARD_SIGNAL_CLOCK_TRIG, 4},
        {ODJ_SOUNDCARD_SIGNAL_MINUS_10_DBV, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        soundcard_ptr sc = make_soundcard([&](odj_soundcard_dto_t &dto) {
            odj_soundcard_dto_set_sigtype_for_node_name(&dto, ODJ_SOUNDCARD_NODE_NAME_XPORT_0, c.type);
        });
        odj_xport_deck_state_t state{};
        StationDeck station(ODJ_DECK_STATION_XPORT);
        odj_deck_t &deck = station.deck;
        // The deck reaches its transport state through this pointer, so the state must be attached
        // before the init call, which writes ppqn into it.
        deck.state = &state;
        // The deck is set as the clock deck directly, without linking it to any node; the init
        // call finds it through this field.
        sc->clock_deck = &deck;
        ASSERT_EQ(odj_soundcard_init_clock_deck(sc.get()), ODJ_ERROR_OKAY);
        EXPECT_EQ(state.ppqn, c.ppqn);
    }
}

// The transport deck's own operation: the BPM sets the pitch.
void set_sync_bpm(odj_deck_t *deck, double bpm) {
    // The cast holds only for a deck whose state points to an odj_xport_deck_state_t, as the test
    // below arranges. With 120 BPM as unit pitch, 132 BPM gives 132 / 120 = 1.1.
    static_cast<odj_xport_deck_state_t *>(deck->state)->set_bpm = bpm;
    deck->controls.platter.motor.pitch_setting = bpm / 120.0;
}

TEST(SoundcardClockDeck, ClockInsBpmSyncModeAndDirectionReachTheDeck) {
    struct Case {
        const char *what;
        bool deck_sets_bpm;
        int sync, source;
        odj_xport_deck_sync_mode_t sync_mode;
        odj_xport_deck_direction_t direction;
    };
    // The third row passes sync 4 and source 2, which are out of range, so the seeded DOUBLE and
    // INPUT must survive. Its BPM is valid and is still applied: set_bpm becomes 132 and the pitch
    // 1.1.
    const Case cases[] = {
        {"the deck's operation sets the pitch", true, ODJ_XPORT_DECK_SYNC_MODE_HALF,
         ODJ_SOUNDCARD_CLOCK_DIRECTION_INPUT, ODJ_XPORT_DECK_SYNC_MODE_HALF, ODJ_XPORT_DECK_DIRECTION_INPUT},
        {"without one the BPM is written", false, ODJ_XPORT_DECK_SYNC_MODE_OFF, ODJ_SOUNDCARD_CLOCK_DIRECTION_OUTPUT,
         ODJ_XPORT_DECK_SYNC_MODE_OFF, ODJ_XPORT_DECK_DIRECTION_OUTPUT},
        {"values out of range change nothing", true, 4, 2, ODJ_XPORT_DECK_SYNC_MODE_DOUBLE,
         ODJ_XPORT_DECK_DIRECTION_INPUT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        soundcard_ptr sc = make_soundcard([&](odj_soundcard_dto_t &dto) {
            constexpr int kClockIn = ODJ_SOUNDCARD_NODE_NAME_XPORT_0;
            odj_soundcard_dto_set_val_for_node_name(&dto, kClockIn, 132.0);
            odj_soundcard_dto_set_sync_for_node_name(&dto, kClockIn, c.sync);
            odj_soundcard_dto_set_source_for_node_name(&dto, kClockIn, c.source);
        });
        odj_xport_deck_state_t state{};
        state.set_bpm = 120.0;
        // DOUBLE differs from what the first two rows expect, so a sync mode that was never copied
        // fails there. The INPUT seed below does the same for the direction in the second row.
        state.sync_mode = ODJ_XPORT_DECK_SYNC_MODE_DOUBLE;
        state.direction = ODJ_XPORT_DECK_DIRECTION_INPUT;
        StationDeck station(ODJ_DECK_STATION_XPORT);
        odj_deck_t &deck = station.deck;
        deck.state = &state;
        deck.controls.platter.motor.pitch_setting = 1.0;
        // Without this the callback stays null, and the init call must store the BPM itself and
        // leave the pitch at 1.0.
        if (c.deck_sets_bpm) deck.set_sync_bpm = set_sync_bpm;
        sc->clock_deck = &deck;
        ASSERT_EQ(odj_soundcard_init_clock_deck(sc.get()), ODJ_ERROR_OKAY);
        EXPECT_EQ(state.set_bpm, 132.0);
        // Exact comparison works because 132.0 / 120.0 rounds to the same double as the literal
        // 1.1.
        EXPECT_EQ(deck.controls.platter.motor.pitch_setting, c.deck_sets_bpm ? 1.1 : 1.0);
        EXPECT_EQ(state.sync_mode.load(), c.sync_mode);
        EXPECT_EQ(state.direction.load(), c.direction);
    }
}

// ---- Mixer-wide controls ----------------------------------------------------------------------------------

// A soundcard whose chains are bound as a fetched preset's are, with the factory crossfader curve
// and a four-pole EQ on both DJ decks' prefade nodes.
soundcard_ptr bound_soundcard() {
    // Order matters in the lambda: the stage types and ids are filled in first because binding
    // picks each stage's operations from them.
    return make_soundcard([](odj_soundcard_dto_t &dto) {
        for (int name : {ODJ_SOUNDCARD_NODE_NAME_XFADE_A, ODJ_SOUNDCARD_NODE_NAME_XFADE_B}) {
            odj_soundcard_dsp_stage_dto_t &curve = odj_soundcard_dto_get_dsp_for_node_name(&dto, name)->stages[0];
            curve.type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_XFADE;
            curve.id = ODJ_SOUNDCARD_DSP_STAGE_ID_XFADE;
            curve.knob_0 = 0.8f;
        }
        for (int name : {ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE}) {
            // The EQ sits in stage 1 here, so tests that read the low knob must look at stages[1].
            // Its knob_0 starts at 1.0, the flat setting from which the bass swap is measured.
            odj_soundcard_dsp_stage_dto_t &eq = odj_soundcard_dto_get_dsp_for_node_name(&dto, name)->stages[1];
            eq.type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
            eq.id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P;
            eq.knob_0 = 1.0f;
        }
        for (int name : odj_soundcard_dsp_chain_names)
            odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
        // Runs after the general binding, which also supplies a set_gain; this call gives the two
        // crossfader sides their own. In the reverse order the ordinary one could replace it.
        for (int name : {ODJ_SOUNDCARD_NODE_NAME_XFADE_A, ODJ_SOUNDCARD_NODE_NAME_XFADE_B})
            odj_soundcard_put_dsp_state_for_xfade_dto(odj_soundcard_dto_get_dsp_for_node_name(&dto, name));
    });
}

// The 0-255 input a chain's gain was set from.
int gain_input(const soundcard_ptr &sc, int name) {
    // Rounds instead of truncating, because an input such as 200 stored as the float 200 / 255 may
    // come back slightly below 200.
    return static_cast<int>(std::lround(node(sc, name)->dsp_dto->gain * 255.0f));
}

void send(const soundcard_ptr &sc, odj_control_id_t id, int value) {
    const odj_control_event_t e = event(id, value);
    odj_soundcard_handle_deck_event(sc.get(), &e);
}

TEST(SoundcardControls, TheCrossfaderOpensOneSideAsItClosesTheOther) {
    soundcard_ptr sc = bound_soundcard();
    struct Case {
        int position, a, b;
    };
    // At 127 both sides get 243, about 0.95 of full gain, so the curve keeps the two decks loud in
    // the middle instead of halving them. Position 300 is clamped to 255 and gives the same result
    // as the far end.
    const Case cases[] = {{0, 255, 0}, {127, 243, 243}, {255, 0, 255}, {300, 0, 255}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        send(sc, ODJ_DECK_CONTROL_XFADE, c.position);
        EXPECT_EQ(gain_input(sc, ODJ_SOUNDCARD_NODE_NAME_XFADE_A), c.a);
        EXPECT_EQ(gain_input(sc, ODJ_SOUNDCARD_NODE_NAME_XFADE_B), c.b);
        // The manager keeps the clamped fader position, not the curve's output: 127 gives about
        // 0.498 while both gains are near 0.95.
        EXPECT_FLOAT_EQ(odj_deck_manager()->xfade_val, std::min(c.position, 255) / 255.0f);
    }
}

TEST(SoundcardControls, AChannelFaderAtTheTopGivesFullGain) {
    soundcard_ptr sc = bound_soundcard();
    struct Case {
        odj_control_id_t id;
        int name, position, input;
    };
    // The fader input is inverted to 255 - position: 0 is the top with full gain, 255 is silence,
    // and 55 gives 200. The first two rows move the same fader in turn, so the second also shows
    // gain coming back down.
    const Case cases[] = {
        {ODJ_DECK_1_CONTROL_FADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, 0, 255},
        {ODJ_DECK_1_CONTROL_FADE, ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, 255, 0},
        {ODJ_DECK_2_CONTROL_FADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE, 55, 200},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        send(sc, c.id, c.position);
        EXPECT_EQ(gain_input(sc, c.name), c.input);
    }
}

TEST(SoundcardControls, VolumesBassSwapAndSyncPreferenceAct) {
    soundcard_ptr sc = bound_soundcard();
    // The value is a number of knob steps, not a position. Ten steps up from a gain of 1.0 give 1
    // + 0.2 x 1.4 = 1.28.
    send(sc, ODJ_DECK_CONTROL_LR_VOL, 10);
    EXPECT_NEAR(node(sc, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)->dsp_dto->gain, 1.28f, 1e-6);
    send(sc, ODJ_DECK_CONTROL_RECORD_VOL, -10);
    EXPECT_LT(node(sc, ODJ_SOUNDCARD_NODE_NAME_RECORD_BUS)->dsp_dto->gain, 1.0f);

    // The low knob moves down on deck 1 and up on deck 2 by the same step.
    send(sc, ODJ_DECK_1_2_BASS_SWAP, 2);
    const float low_1 = node(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE)->dsp_dto->stages[1].knob_0;
    const float low_2 = node(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_2_PREFADE)->dsp_dto->stages[1].knob_0;
    EXPECT_LT(low_1, 1.0f);
    EXPECT_NEAR(1.0f - low_1, low_2 - 1.0f, 1e-6);

    // The manager outlives this test's soundcard, so the starting preference is read rather than
    // assumed. Toggling twice also leaves it as it was found for later tests.
    const bool preferred = odj_deck_manager()->sync.preferred;
    send(sc, ODJ_DECK_CONTROL_SYNC_TOGGLE, 1);
    EXPECT_EQ(odj_deck_manager()->sync.preferred, !preferred);
    send(sc, ODJ_DECK_CONTROL_SYNC_TOGGLE, 1);
    EXPECT_EQ(odj_deck_manager()->sync.preferred, preferred);
}

TEST(SoundcardControls, ControlsWithoutAnActionAndTheRecordToggleWithoutARecorderChangeNothing) {
    soundcard_ptr sc = bound_soundcard();
    // A second soundcard built the same way and sent no events is the baseline, so the check needs
    // no gain values written out here.
    soundcard_ptr untouched = bound_soundcard();
    for (odj_control_id_t id : {ODJ_DECK_CONTROL_CUE_VOL, ODJ_DECK_CONTROL_SYNC_ENABLE, ODJ_DECK_CONTROL_SYNC_DISABLE,
                                ODJ_DECK_CONTROL_TOGGLE_RECORD, ODJ_DECK_1_CONTROL_TEMPO})
        send(sc, id, 5);
    // Compares the gain of each bound chain, so an event that reached the wrong chain shows up.
    // Stage knobs are not compared.
    for (int name : odj_soundcard_dsp_chain_names)
        EXPECT_EQ(node(sc, name)->dsp_dto->gain, node(untouched, name)->dsp_dto->gain) << name;
}

// The earlier generation's mixer works five of the controls; the crossfader leaves the deck
// manager's value alone, and the sync preference and channel faders change nothing here.
TEST(SoundcardControls, TheEarlierGenerationWorksOnlyItsOwnFive) {
    // The generation is global, so it is set before the soundcard is built and restored on the
    // last line. The checks in between use EXPECT, which carries on after a failure; a failing
    // ASSERT would return early and leave later tests in this generation.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    soundcard_ptr sc = bound_soundcard();
    soundcard_ptr untouched = bound_soundcard();
    // A marker the crossfader event below would overwrite: position 0 would store 0.0, so finding
    // 0.25 afterwards shows the manager was left alone.
    odj_deck_manager_update_xfade(0.25f);
    const bool preferred = odj_deck_manager()->sync.preferred;

    send(sc, ODJ_DECK_CONTROL_XFADE, 0);
    EXPECT_EQ(gain_input(sc, ODJ_SOUNDCARD_NODE_NAME_XFADE_A), 255);
    EXPECT_EQ(gain_input(sc, ODJ_SOUNDCARD_NODE_NAME_XFADE_B), 0);
    EXPECT_FLOAT_EQ(odj_deck_manager()->xfade_val, 0.25f);
    send(sc, ODJ_DECK_CONTROL_LR_VOL, 10);
    EXPECT_NEAR(node(sc, ODJ_SOUNDCARD_NODE_NAME_MAIN_BUS)->dsp_dto->gain, 1.28f, 1e-6);
    send(sc, ODJ_DECK_1_2_BASS_SWAP, 2);
    EXPECT_LT(node(sc, ODJ_SOUNDCARD_NODE_NAME_DECK_1_PREFADE)->dsp_dto->stages[1].knob_0, 1.0f);

    send(sc, ODJ_DECK_CONTROL_SYNC_TOGGLE, 1);
    EXPECT_EQ(odj_deck_manager()->sync.preferred, preferred);
    // Position 255 is chosen because the current generation would turn it into a gain of 0, so a
    // fader that was wrongly obeyed could not go unnoticed.
    send(sc, ODJ_DECK_1_CONTROL_FADE, 255);
    send(sc, ODJ_DECK_2_CONTROL_FADE, 255);
    for (int name : {ODJ_SOUNDCARD_NODE_NAME_DECK_1_POSTFADE, ODJ_SOUNDCARD_NODE_NAME_DECK_2_POSTFADE})
        EXPECT_EQ(node(sc, name)->dsp_dto->gain, node(untouched, name)->dsp_dto->gain) << name;
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

}  // namespace
