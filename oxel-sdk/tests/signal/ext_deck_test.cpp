// The decks without a thread of their own, the external deck and the transport deck: their life
// cycle through the deck manager (whose thread the tests step) in a running mixer, and the
// external deck's controls on its channel.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/signal/deck/odj_ext_deck.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/soundcard/odj_soundcard_dto.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_generation.h"
#include "signal/soundcard_test_support.h"
#include "support/odj_test_root.h"

namespace {

constexpr int kPrefade = ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_PREFADE;
constexpr int kExtCue = ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_CUE;
constexpr int kInput = ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_INPUT;

int g_loads = 0;
int g_unloads = 0;

// The external channel's knobs that its deck's controls may move.
enum knob { trim, cue_trim, cue_mute, eq_lo, eq_mid, eq_hi, cutoff, resonance, kKnobs };
using Channel = std::array<float, kKnobs>;

struct ExtControlCase {
    odj_control_id_t id;
    int steps;
    int changes = -1;  // the one knob of the channel that moves
    float to = 0.0f;
    bool blocked = false;
    const char *printed = nullptr;  // what the control prints (nullptr: not looked at)
};

class ThreadlessDecks : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
        g_loads = g_unloads = 0;
        soundcard_ = odj_test::make_soundcard();
        ASSERT_TRUE(soundcard_);
        // The external prefade as the factory presets make it: an EQ, then a filter.
        odj_soundcard_dto_t *dto = &soundcard_->dto;
        odj_soundcard_dsp_dto_t *pre = odj_soundcard_dto_get_dsp_for_node_name(dto, kPrefade);
        pre->stages[0].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ;
        pre->stages[0].id = ODJ_SOUNDCARD_DSP_STAGE_ID_EQ_3_4P;
        pre->stages[1].type = ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER;
        pre->stages[1].id = ODJ_SOUNDCARD_DSP_STAGE_ID_FILT_BI;
        for (int name : {kPrefade, kExtCue, kInput})
            odj_soundcard_put_dsp_state_for_dto(odj_soundcard_dto_get_dsp_for_node_name(dto, name));
        soundcard_->state = ODJ_SOUNDCARD_STATE_RUNNING;
        odj_soundcard_register_deck_port();
        odj_soundcard().store(soundcard_.get(), std::memory_order_release);
    }
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        odj_deck_manager_reset_for_test();
        odj_soundcard().store(nullptr, std::memory_order_release);
        soundcard_.reset();
        OdjRootTest::TearDown();
    }

    odj_soundcard_node_t *node(int name) { return odj_test::node(soundcard_, name); }
    odj_soundcard_dsp_dto_t *dsp(int name) { return node(name)->dsp_dto; }
    odj_soundcard_dsp_stage_dto_t *stage(int type) { return odj_soundcard_node_stage_for_type(node(kPrefade), type); }
    Channel channel() {
        odj_soundcard_dsp_stage_dto_t *eq = stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
        odj_soundcard_dsp_stage_dto_t *filter = stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER);
        return {dsp(kPrefade)->gain, dsp(kExtCue)->gain, dsp(kExtCue)->mute ? 1.0f : 0.0f,
                eq->knob_0,          eq->knob_1,         eq->knob_2,
                filter->knob_0,      filter->knob_2};
    }
    // The channel as the deck leaves it at its start, its filter open.
    void reset_channel() {
        dsp(kPrefade)->gain = dsp(kExtCue)->gain = 1.0f;
        dsp(kExtCue)->mute = true;
        odj_soundcard_dsp_stage_dto_t *eq = stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_EQ);
        eq->knob_0 = eq->knob_1 = eq->knob_2 = 1.0f;
        stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER)->knob_0 = 0.5f;
        stage(ODJ_SOUNDCARD_DSP_STAGE_TYPE_FILTER)->knob_2 = 0.0f;
    }
    // Routes the case's control to the running external deck: only its knob moves, as far as it
    // says, the event is blocked or not as it says, and it prints what it says.
    void expect_control(const ExtControlCase &c) {
        SCOPED_TRACE(c.id);
        reset_channel();
        Channel want = channel();
        if (c.changes >= 0) want[size_t(c.changes)] = c.to;
        testing::internal::CaptureStdout();
        const odj_control_event_t event = route(c.id, c.steps);
        const std::string printed = testing::internal::GetCapturedStdout();
        if (c.printed) {
            EXPECT_EQ(printed, c.printed);
        }
        const Channel got = channel();
        for (int k = 0; k < kKnobs; ++k) EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-4) << "knob " << k;
        EXPECT_EQ(event.blocked, c.blocked);
    }

    odj_deck_t *add(odj_deck_type_t type, odj_deck_station_t station) {
        return odj_deck_manager_add_deck(type, station, nullptr, 0,
                                         {[](odj_deck_t *) { ++g_loads; }, [](odj_deck_t *) { ++g_unloads; }});
    }
    odj_deck_t *running(odj_deck_type_t type, odj_deck_station_t station) {
        odj_deck_t *deck = add(type, station);
        for (int step = 0; deck && step < 4; ++step) odj_deck_manager_step();
        EXPECT_TRUE(deck && deck->status.load() == ODJ_DECK_STATUS_RUNNING);
        return deck;
    }
    // The event as the control thread routes it through the deck manager; returned as handled.
    static odj_control_event_t route(odj_control_id_t id, int steps) {
        constexpr int kSlot = 5;
        *odj_deck_event(kSlot + 1) = odj_test::event(id, steps);
        odj_deck_manager_handle_events(kSlot, kSlot + 1);
        return *odj_deck_event(kSlot + 1);
    }

    odj_test::soundcard_ptr soundcard_;
};

// ---- Life cycle -----------------------------------------------------------------------------------

struct LifeCase {
    odj_deck_type_t type;
    odj_deck_station_t station;
    int pulled_into;  // takes the deck's get_edge_data
    int pushed_from;  // hands its block to the deck's push_edge_data
    bool ui_callbacks;
    odj_control_id_t probe;  // a control whose effect shows whether the deck took it
};

bool probe_took(odj_deck_t *deck, odj_soundcard_node_t *prefade) {
    if (deck->type == ODJ_DECK_TYPE_XPORT) return deck->controls.platter.motor.enabled;
    return prefade->dsp_dto->gain != 1.0f;
}

TEST_F(ThreadlessDecks, RunOnTheFourthStepLinkedAndLeaveUnlinkedThroughIdle) {
    const LifeCase cases[] = {
        {ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT, ODJ_SOUNDCARD_NODE_NAME_DECK_EXT_EDGE, kInput, true,
         ODJ_DECK_EXT_CONTROL_TRIM},
        {ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT, ODJ_SOUNDCARD_NODE_NAME_XPORT_1, ODJ_SOUNDCARD_NODE_NAME_XPORT_0,
         false, ODJ_DECK_XPORT_CONTROL_PLAY_PAUSE},
    };
    for (const LifeCase &c : cases) {
        SCOPED_TRACE(c.type);
        odj_deck_manager_reset_for_test();
        g_loads = g_unloads = 0;
        dsp(kPrefade)->gain = 1.0f;
        odj_soundcard_node_t *pulled = node(c.pulled_into);
        odj_soundcard_node_t *pushed = node(c.pushed_from);
        odj_deck_t *deck = add(c.type, c.station);
        ASSERT_TRUE(deck);
        odj_deck_hold(deck);  // kept past IDLE to be looked at
        for (int step = 1; step <= 3; ++step) {
            odj_deck_manager_step();
            EXPECT_NE(deck->status.load(), ODJ_DECK_STATUS_RUNNING) << step;
            EXPECT_EQ(pulled->edge_input_link.load(), nullptr) << step;
            route(c.probe, 10);
            EXPECT_FALSE(probe_took(deck, node(kPrefade))) << step;
        }
        odj_deck_manager_step();
        ASSERT_EQ(deck->status.load(), ODJ_DECK_STATUS_RUNNING);
        EXPECT_EQ(pulled->get_edge_input_data.load(), deck->get_edge_data);
        EXPECT_EQ(pulled->edge_input_link.load(), deck);
        EXPECT_EQ(pushed->push_edge_output_data.load(), deck->push_edge_data);
        EXPECT_EQ(pushed->edge_output_link.load(), deck);
        EXPECT_EQ(g_loads, c.ui_callbacks ? 1 : 0);
        route(c.probe, 10);
        EXPECT_TRUE(probe_took(deck, node(kPrefade)));
        // The mixer pulls and pushes through the links.
        odj_soundcard_mix_block(soundcard_.get(), nullptr, nullptr);

        odj_deck_manager_remove_deck(deck);
        odj_deck_manager_step();
        EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_WAIT_SPOOLDOWN);
        EXPECT_EQ(deck->handle_control_event.load(), nullptr);
        EXPECT_EQ(g_unloads, c.ui_callbacks ? 1 : 0);
        odj_deck_manager_step();
        EXPECT_EQ(deck->status.load(), ODJ_DECK_STATUS_IDLE);
        // No mixer edge leads to the deck once it may be freed, the clock's and input's included.
        for (odj_soundcard_node_t *n : {pulled, pushed}) {
            EXPECT_EQ(n->get_edge_input_data.load(), nullptr) << n->name;
            EXPECT_EQ(n->edge_input_link.load(), nullptr) << n->name;
            EXPECT_EQ(n->push_edge_output_data.load(), nullptr) << n->name;
            EXPECT_EQ(n->edge_output_link.load(), nullptr) << n->name;
        }
        const bool exits = c.type == ODJ_DECK_TYPE_XPORT ? odj_xport_deck_state(deck)->exit_thread.load()
                                                         : odj_ext_deck_state(deck)->exit_thread.load();
        EXPECT_TRUE(exits);
        odj_deck_let_go(deck);
        odj_deck_manager_step();
        EXPECT_EQ(odj_deck_manager_get_deck_for_station(c.station), nullptr);
    }
}

// The manager thread may step a deck from the moment it is listed, before add_deck returns: here it
// runs the whole start-up there.
TEST_F(ThreadlessDecks, TheLoadReachesTheCallbacksWhenTheDeckRunsBeforeAddDeckReturns) {
    odj_deck_test_hooks().manager_listed_hook = [](odj_deck_t *deck) {
        for (int step = 0; step < 8 && deck->status.load() != ODJ_DECK_STATUS_RUNNING; ++step) odj_deck_manager_step();
    };
    odj_deck_t *deck = add(ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT);
    odj_deck_test_hooks().manager_listed_hook = nullptr;
    ASSERT_TRUE(deck);
    ASSERT_EQ(deck->status.load(), ODJ_DECK_STATUS_RUNNING);
    EXPECT_EQ(g_loads, 1);
    odj_deck_manager_remove_deck(deck);
    odj_deck_manager_step();
    EXPECT_EQ(g_unloads, 1);
}

TEST_F(ThreadlessDecks, ANewTransportDeckTakesTheClockOverAndTheOldOneLeavesNoEdgeBehind) {
    odj_deck_t *old_deck = running(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT);
    ASSERT_TRUE(old_deck);
    odj_deck_t *new_deck = add(ODJ_DECK_TYPE_XPORT, ODJ_DECK_STATION_XPORT);
    ASSERT_TRUE(new_deck);
    odj_soundcard_node_t *clock_out = node(ODJ_SOUNDCARD_NODE_NAME_XPORT_1);
    for (int step = 1; step <= 4; ++step) {
        odj_deck_manager_step();
        // The old deck is freed after its teardown: from then on the mix must not reach it.
        odj_soundcard_mix_block(soundcard_.get(), nullptr, nullptr);
        const odj_deck_t *leads_to = static_cast<odj_deck_t *>(clock_out->edge_input_link.load());
        const odj_deck_t *want = step == 1 ? old_deck : step == 4 ? new_deck : nullptr;
        EXPECT_EQ(leads_to, want) << step;
    }
    EXPECT_EQ(new_deck->status.load(), ODJ_DECK_STATUS_RUNNING);
}

TEST_F(ThreadlessDecks, TheExternalDeckOpensItsChannelAsItStarts) {
    dsp(kExtCue)->mute = false;
    dsp(kExtCue)->gain = 0.2f;
    dsp(kPrefade)->gain = 0.3f;
    dsp(kInput)->gain = 0.4f;
    ASSERT_TRUE(running(ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT));
    EXPECT_TRUE(dsp(kExtCue)->mute);
    EXPECT_EQ(dsp(kExtCue)->gain, 1.0f);
    EXPECT_EQ(dsp(kPrefade)->gain, 1.0f);
    EXPECT_EQ(dsp(kInput)->gain, 1.0f);
    odj_deck_t *deck = odj_deck_manager_get_deck_for_station(ODJ_DECK_STATION_EXT);
    EXPECT_FALSE(deck->can_sync);
}

// ---- The external deck's controls -----------------------------------------------------------------

TEST_F(ThreadlessDecks, EachExternalControlMovesItsOneKnobAndTheRestDoNothing) {
    odj_deck_t *deck = running(ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT);
    ASSERT_TRUE(deck);
    std::vector<ExtControlCase> cases = {
        {.id = ODJ_DECK_EXT_CONTROL_TRIM, .steps = 10, .changes = trim, .to = 1.28f, .blocked = true},
        {.id = ODJ_DECK_EXT_CONTROL_EQ_LO, .steps = 10, .changes = eq_lo, .to = 1.9729f},
        {.id = ODJ_DECK_EXT_CONTROL_EQ_MID, .steps = -10, .changes = eq_mid, .to = 0.0271f},
        {.id = ODJ_DECK_EXT_CONTROL_EQ_HI, .steps = 1, .changes = eq_hi, .to = 1.09729f},
        {.id = ODJ_DECK_EXT_CONTROL_FILTER_0, .steps = 10, .changes = cutoff, .to = 0.61f},
        {.id = ODJ_DECK_EXT_CONTROL_FILTER_1, .steps = 10},
        {.id = ODJ_DECK_EXT_CONTROL_FILTER_2, .steps = 10, .changes = resonance, .to = 0.19f},
        {.id = ODJ_DECK_EXT_CONTROL_FILTER_RESET, .steps = 1, .changes = cutoff, .to = 0.0f},
        {.id = ODJ_DECK_EXT_CONTROL_PFL_TRIM, .steps = 10, .changes = cue_trim, .to = 1.28f, .blocked = true},
        {.id = ODJ_DECK_EXT_CONTROL_PFL_TOGGLE_MUTE, .steps = 1, .changes = cue_mute, .to = 0.0f, .blocked = true},
    };
    for (int id = ODJ_DECK_EXT_CONTROL_LOOP_TOGGLE; id <= ODJ_DECK_EXT_CONTROL_CUE_NEXT; ++id)
        cases.push_back({.id = odj_control_id_t(id), .steps = 3});
    for (const ExtControlCase &c : cases) expect_control(c);
}

// The earlier generation's external deck works only its three EQ bands; its crossfader (the
// mixer-wide one, routed to it as well), trim, pre-listen trim and mute and play/pause only say
// what they are, each without a newline; everything else does nothing.
TEST_F(ThreadlessDecks, TheEarlierGenerationsExternalDeckWorksOnlyItsEqAndNamesTheRest) {
    odj_deck_manager();  // up before the generation changes: its start-up lines are not this test's
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_deck_t *deck = running(ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT);
    ASSERT_TRUE(deck);
    std::vector<ExtControlCase> cases = {
        {.id = ODJ_DECK_CONTROL_XFADE, .steps = 200, .printed = "ext deck xfad"},
        {.id = ODJ_DECK_EXT_CONTROL_TRIM, .steps = 10, .printed = "ext deck trim"},
        {.id = ODJ_DECK_EXT_CONTROL_EQ_LO, .steps = 10, .changes = eq_lo, .to = 1.9729f},
        {.id = ODJ_DECK_EXT_CONTROL_EQ_MID, .steps = -10, .changes = eq_mid, .to = 0.0271f},
        {.id = ODJ_DECK_EXT_CONTROL_EQ_HI, .steps = 1, .changes = eq_hi, .to = 1.09729f},
        {.id = ODJ_DECK_EXT_CONTROL_FILTER_0, .steps = 10},
        {.id = ODJ_DECK_EXT_CONTROL_FILTER_2, .steps = 10},
        {.id = ODJ_DECK_EXT_CONTROL_FILTER_RESET, .steps = 1},
        {.id = ODJ_DECK_EXT_CONTROL_PFL_TRIM, .steps = 10, .printed = "ext deck pfl trim"},
        {.id = ODJ_DECK_EXT_CONTROL_PFL_TOGGLE_MUTE, .steps = 1, .printed = "ext deck pfl mute"},
        {.id = ODJ_DECK_EXT_CONTROL_PLAY_PAUSE, .steps = 1, .printed = "ext deck toggle play/pause"},
    };
    for (int id = ODJ_DECK_EXT_CONTROL_LOOP_TOGGLE; id <= ODJ_DECK_EXT_CONTROL_CUE_NEXT; ++id)
        if (id != ODJ_DECK_EXT_CONTROL_PLAY_PAUSE) cases.push_back({.id = odj_control_id_t(id), .steps = 3});
    for (ExtControlCase c : cases) {
        if (!c.printed) c.printed = "";  // every other control prints nothing
        expect_control(c);
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(ThreadlessDecks, ExternalControlsWaitForARunningMixer) {
    odj_deck_t *deck = running(ODJ_DECK_TYPE_EXTERNAL, ODJ_DECK_STATION_EXT);
    ASSERT_TRUE(deck);
    dsp(kPrefade)->gain = 1.0f;
    for (odj_soundcard_state_t state : {ODJ_SOUNDCARD_STATE_INIT, ODJ_SOUNDCARD_STATE_TEARDOWN}) {
        soundcard_->state = state;
        // The deck itself is RUNNING and takes the event, but the mixer is rebuilding its nodes.
        odj_control_event_t event = odj_test::event(ODJ_DECK_EXT_CONTROL_TRIM, 10);
        deck->handle_control_event.load()(deck, &event);
        EXPECT_EQ(dsp(kPrefade)->gain, 1.0f) << state;
        EXPECT_FALSE(event.blocked);
    }
}

}  // namespace
