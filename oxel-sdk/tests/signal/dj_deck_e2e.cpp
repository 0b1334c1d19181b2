// A performer's hot cue, from the front panel to the sound: a song with a beat grid and cue points
// plays on a DJ deck at station 1; with the station's playback page in front, NAV + TONE 1 is hot
// cue 0. The control cycle, the mixer, the manager and the deck's pipeline thread are all stepped
// here in lockstep (no threads), and what the mixer takes from the deck is checked sample by
// sample against the song.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "controls/controls_fixture.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/signal/deck/odj_dj_deck_platter.h"
#include "oxeldj/system/odj_settings.h"
#include "signal/dj_deck_rig.h"

namespace odj_dj_deck_test {
namespace {

// The control cycle runs every 800 us: about 14 cycles per 512-frame block.
constexpr int kControlCyclesPerBlock = 14;

class DjDeckFromThePanel : public DjDeckTest {
protected:
    void SetUp() override {
        DjDeckTest::SetUp();
        odj_platform_test_hooks().manual_clock.store(true);
        odj_control_hmi_input_init();
        odj_clear_controls();
        panel = TestPanel();  // its window lies under this test's root
        odj_control_prepare_hmi_input_scan();
        odj_deck_manager();  // takes the deck events
        ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_STATION_1_EQ), ODJ_ERROR_OKAY);
    }
    void TearDown() override {
        odj_control_set_deck_event_handler(nullptr);
        odj_control_set_map_listener(nullptr);
        odj_platform_test_hooks().manual_clock.store(false);
        DjDeckTest::TearDown();
    }

    // One block of the whole system: the control cycles of the block, then the audio block.
    // Returns the frame indexes the mixer took from the deck.
    std::vector<int64_t> block(DjDeckRig &rig) {
        for (int i = 0; i < kControlCyclesPerBlock; ++i) odj_control_cycle_step();
        rig.block();
        std::vector<int64_t> out(kBlock);
        const float *edge = rig.edge_block();
        for (int i = 0; i < kBlock; ++i) out[size_t(i)] = index_at(edge + 2 * i);
        return out;
    }

    TestPanel panel;
};

TEST_F(DjDeckFromThePanel, HotCueJumpsOnTheBeatAndPlaysTheSongFromTheCue) {
    // Key lock off, so that the deck's output is the song's own samples (the varispeed reads them
    // at the head's speed of exactly 1).
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_DECK_STRETCH_OVERRIDE, true), ODJ_ERROR_OKAY);
    ASSERT_TRUE(panel.ok());
    DjDeckRig rig;
    ASSERT_TRUE(rig.ok());

    constexpr int64_t kCue = 700000;
    constexpr int64_t kGridStep = 11025;  // 0.125 grid unit (half a beat) at 120 BPM
    SongShape shape;
    shape.frames = 44100 * 20;
    shape.cues = {kCue, 500000};
    odj_deck_t *deck = odj_deck_manager_add_deck(ODJ_DECK_TYPE_DJ, ODJ_DECK_STATION_1, make_song(shape), 10);
    ASSERT_NE(deck, nullptr);
    ASSERT_TRUE(rig.blocks_until([&] { return deck->status.load() == ODJ_DECK_STATUS_RUNNING; }));

    // Playing, and settled into steady motion.
    ASSERT_TRUE(odj_dj_deck_post_platter_request(deck, ODJ_DECK_PLATTER_REQUEST_START_MOTOR, false, false, 0));
    for (int b = 0; b < 60; ++b) block(rig);
    ASSERT_EQ(deck->controls.platter.slip.state, ODJ_PLATTER_MODE_LAMINAR);
    const double head_at_press = odj_dj_deck_state(deck)->head_origin_d;

    const int tone_1 = 2;
    panel.nav(true);
    std::vector<int64_t> heard;
    for (int b = 0; b < 2; ++b) block(rig);
    panel.press_switch(tone_1, true);
    for (int b = 0; b < 40; ++b) {
        const std::vector<int64_t> one = block(rig);
        heard.insert(heard.end(), one.begin(), one.end());
        if (b == 2) {
            panel.press_switch(tone_1, false);
            panel.nav(false);
        }
    }

    // The head's speed is exactly 1, but its sub-sample phase from the start-up is carried along:
    // each frame reads as its index or the next, and the frame across the cut mixes both sides.
    // A frame that straddles the index's 15-bit wrap reads as anything within 32768 of it and is
    // left out; the jump is far larger.
    size_t jump = 0;
    for (size_t i = 1; i < heard.size() && !jump; ++i)
        if (std::llabs(heard[i] - heard[i - 1]) > 40000) jump = i;
    ASSERT_GT(jump, 4u) << "the deck never jumped";
    ASSERT_LT(jump + 4, heard.size());
    auto straddles = [](int64_t index) { return (index & 0x7fff) == 0x7fff || (index & 0x7fff) == 0; };

    // The departure lies at least 300 samples past the press, on a half-beat boundary.
    const int64_t departure = heard[jump - 4] + 4;
    EXPECT_GE(double(departure), head_at_press + 300.0);
    const int64_t off_grid = departure % kGridStep;
    EXPECT_TRUE(off_grid <= 1 || off_grid >= kGridStep - 1) << "departed at " << departure;

    // From the landing on, the song's own samples from the cue, every one of them.
    const int64_t phase = heard[jump + 4] - 4 - kCue;
    EXPECT_TRUE(phase == 0 || phase == 1) << "landed at " << heard[jump + 4] - 4;
    for (size_t i = jump + 1; i < heard.size(); ++i) {
        const int64_t expected = kCue + phase + int64_t(i - jump);
        if (!straddles(expected)) {
            ASSERT_EQ(heard[i], expected) << "frame " << i - jump << " after the cut";
        }
    }
}

}  // namespace
}  // namespace odj_dj_deck_test
