// A performer's gesture from the front panel to the deck ring, stepping the control cycle by hand:
// the panel is driven through the PC panel window, the same stand-in the console simulator writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "controls_fixture.h"

namespace {

struct DeckCall {
    int cycle;
    std::vector<odj_control_id_t> ids;
};
std::vector<DeckCall> g_deck_calls;
int g_cycle = 0;

void record_deck_events(int start, int end) {
    DeckCall call{g_cycle, {}};
    for (int i = start; i != end;) {
        i = odj_control_ring_next(i);
        call.ids.push_back(odj_deck_event(i)->id);
    }
    g_deck_calls.push_back(call);
}

class PanelToDeck : public ControlsTest, public ::testing::WithParamInterface<odj_control_map_id_t> {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        panel = TestPanel();
        ASSERT_TRUE(panel.ok());
        odj_control_prepare_hmi_input_scan();
        g_deck_calls.clear();
        g_cycle = 0;
        odj_control_set_deck_event_handler(record_deck_events);
    }
    void step(int cycles) {
        for (int i = 0; i < cycles; ++i) {
            ++g_cycle;
            odj_control_cycle_step();
        }
    }
    TestPanel panel;
};

TEST_P(PanelToDeck, NavAndTone1PressIsStation1HotCue0InTheSameCycle) {
    EXPECT_EQ(odj_activate_control_map(GetParam()), ODJ_ERROR_OKAY);
    const int tone_1 = 2;
    panel.nav(true);
    step(5);
    panel.press_switch(tone_1, true);
    step(1);  // the machine sees the press
    EXPECT_TRUE(g_deck_calls.empty());
    step(1);  // ... and sends it as a modified press, which reaches the deck in this cycle
    ASSERT_EQ(g_deck_calls.size(), 1u);
    EXPECT_EQ(g_deck_calls[0].cycle, 7);
    EXPECT_EQ(g_deck_calls[0].ids, std::vector<odj_control_id_t>{ODJ_DECK_1_CONTROL_HOTCUE_0});
    step(10);
    panel.press_switch(tone_1, false);
    step(10);
    panel.nav(false);
    step(20);
    EXPECT_EQ(g_deck_calls.size(), 1u) << "releases mean nothing on this page";
    EXPECT_EQ(odj_ui_event_write_ind(), 0) << "nothing for the UI";
}

INSTANTIATE_TEST_SUITE_P(Station1Pages, PanelToDeck,
                         ::testing::Values(ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_CONTROL_MAP_STATION_1_TRIM,
                                           ODJ_CONTROL_MAP_STATION_1_LOOP, ODJ_CONTROL_MAP_STATION_1_SYNC,
                                           ODJ_CONTROL_MAP_STATION_1_FILT));

// Without NAV the same press is the page's own TONE 1 action; with a station 2 page, station 2's
// hot cue.
TEST_F(PanelToDeck, Tone1PressMeaningFollowsModifierAndPage) {
    struct Case {
        odj_control_map_id_t map;
        bool nav;
        odj_control_id_t expected;
    };
    for (Case c : {Case{ODJ_CONTROL_MAP_STATION_2_EQ, true, ODJ_DECK_2_CONTROL_HOTCUE_0},
                   Case{ODJ_CONTROL_MAP_STATION_1_LOOP, false, ODJ_DECK_1_CONTROL_LOOP_TOGGLE},
                   Case{ODJ_CONTROL_MAP_STATION_1_FILT, false, ODJ_DECK_1_CONTROL_FILTER_RESET}}) {
        EXPECT_EQ(odj_activate_control_map(c.map), ODJ_ERROR_OKAY);
        g_deck_calls.clear();
        panel.nav(c.nav);
        step(5);
        panel.press_switch(2, true);
        step(5);
        panel.press_switch(2, false);
        panel.nav(false);
        step(20);
        ASSERT_EQ(g_deck_calls.size(), 1u) << odj_control_map_names[c.map];
        EXPECT_EQ(g_deck_calls[0].ids, std::vector<odj_control_id_t>{c.expected});
    }
}

// A menu screen gets the jog turn as UI adjusts, one per scan step, in the UI ring.
TEST_F(PanelToDeck, JogTurnOnAMenuReachesTheUiRing) {
    EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_BASE), ODJ_ERROR_OKAY);
    const int jog = 1;
    for (int sample : {3, 2, 0, 1, 3}) {  // anticlockwise, four steps
        panel.set_sample(jog, sample);
        step(1);
    }
    std::vector<int> steps;
    const int r = odj_ui_event_read_ind(), w = odj_ui_event_write_ind();
    for (int i = r; i != w;) {
        i = odj_control_ring_next(i);
        EXPECT_EQ(odj_ui_event(i)->id, ODJ_UI_CONTROL_JOG_ADJUST_0);
        steps.push_back(odj_ui_event(i)->i_val);
    }
    odj_set_ui_event_read_ind(w);
    EXPECT_EQ(steps, (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_TRUE(g_deck_calls.empty());
}

}  // namespace

namespace {

std::atomic<bool> g_hot_cue_seen{false};

void watch_for_hot_cue(int start, int end) {
    for (int i = start; i != end;) {
        i = odj_control_ring_next(i);
        if (odj_deck_event(i)->id == ODJ_DECK_1_CONTROL_HOTCUE_0) g_hot_cue_seen = true;
    }
}

// The same gesture with the real control thread running on its 800 us cycle. A program never
// stops the thread, so the check runs in a child process that ends as a program does, with the
// thread still running.
TEST_F(OdjRootTest, TheControlThreadCarriesTheGestureToTheDeck) {
    EXPECT_EXIT(
        {
            TestPanel panel;
            ASSERT_TRUE(panel.ok());
            odj_controls_init();
            EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_STATION_1_EQ), ODJ_ERROR_OKAY);
            odj_control_set_deck_event_handler(watch_for_hot_cue);
            panel.nav(true);
            ASSERT_TRUE(panel.wait_scans(8)) << "NAV is held before TONE 1 is pressed";
            panel.press_switch(2, true);
            ASSERT_TRUE(panel.wait_scans(8));
            std::fflush(stdout);
            std::_Exit(g_hot_cue_seen && odj_control_cycle_count() > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
