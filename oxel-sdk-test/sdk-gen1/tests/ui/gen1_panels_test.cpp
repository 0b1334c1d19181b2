// The earliest generation's volume and recording panels: the main-volume meter kept on screen by
// the deck manager's change flag and sent away a hundred frames after the last change, and the
// recording panel's mini meter, built once while a mixer runs.
#include <gtest/gtest.h>

#include <string>

#include "gen1_ui_test_support.h"
#include "oxeldj/signal/deck/odj_deck_manager.h"
#include "oxeldj/signal/deck/odj_deck_test_hooks.h"
#include "oxeldj/ui/deck/odj_soundcard_meter_view.h"
#include "oxeldj/ui/widget/odj_volume_widget.h"

namespace {

// Starts each test on a cleared deck manager with the panels registered and a mixer running. The
// tests turn a control or call a panel directly, let frames pass, then read the state the panel
// keeps behind its view. The manager is shared by the whole process, so it is reset on both sides
// of a test.
class Gen1MeterPanels : public Gen1UiTest {
protected:
    void SetUp() override {
        Gen1UiTest::SetUp();
        odj_deck_manager_reset_for_test();
        odj_deck_test_hooks().manager_launcher = nullptr;
    }
    void TearDown() override {
        // The base draws one more frame while it takes the views down, so the manager is reset
        // only after that.
        Gen1UiTest::TearDown();
        odj_deck_manager_reset_for_test();
    }
    // The control thread routes one turn of the main volume.
    static void turn_main_volume() {
        *odj_deck_event(1) = odj_control_event_t{.id = ODJ_DECK_CONTROL_LR_VOL, .i_val = 1};
        odj_deck_manager_handle_events(0, 1);
    }
    // Lit pixels of a whole frame drawn afresh, right of x0.
    static int lit_pixels_right_of(int x0) {
        // This update is a frame like any other, so a call here moves the volume panel's countdown
        // on by one.
        odj_ui_update();
        int lit = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = x0; x < 128; ++x) lit += odj_test_screen_pixel(x, y) != kBlackPx;
        return lit;
    }
    static odj_volume_widget_state_t *volume() {
        return odj_view_state_of<odj_volume_widget_state_t>(odj_gen1::odj_volume_panel());
    }
    static odj_gen1::odj_record_panel_state_t *record() {
        return odj_view_state_of<odj_gen1::odj_record_panel_state_t>(odj_gen1::odj_record_panel());
    }
};

TEST_F(Gen1MeterPanels, AChangeEveryFiftyFramesKeepsTheVolumePanelAndItLeavesAHundredAfterTheLast) {
    set_levels(kMain, 1.0f, 1.0f);
    // 120 frames outlast the panel's stay of a hundred: loud levels alone do not bring it up.
    frames(120);
    EXPECT_FALSE(volume()->deployed);
    // If a change did not restart the count, the panel would be gone by the second check, 100
    // frames after the first turn.
    for (int change = 0; change < 5; ++change) {
        turn_main_volume();
        frames(50);
        ASSERT_TRUE(volume()->deployed) << "change " << change;
        // Drawing clears the flag the turn raised, so one turn is not counted again on later
        // frames.
        EXPECT_EQ(odj_deck_manager()->control_change_flags[ODJ_DECK_CONTROL_LR_VOL], 0) << "the flag is taken";
    }
    EXPECT_EQ(volume()->container->frame.x, 114);
    EXPECT_GT(lit_pixels_right_of(114), 0) << "the meter shows at the display's right edge";
    EXPECT_EQ(volume()->meter->frame.x, 2);
    EXPECT_EQ(volume()->meter->frame.y, 2);
    EXPECT_EQ(odj_soundcard_meter_state(volume()->meter)->label, ODJ_SOUNDCARD_LABEL_MAIN_BUS);

    frames(48);  // 99 frames after the last change, counting the one drawn afresh above
    EXPECT_TRUE(volume()->deployed);
    // 50 + 1 + 48 frames came before, so this is the hundredth. The flag drops at once, while the
    // container still has to slide out, hence the settling before its position is read.
    frames(1);
    EXPECT_FALSE(volume()->deployed);
    settle();
    // The display ends at 128, so 130 lies wholly outside it.
    EXPECT_EQ(volume()->container->frame.x, 130);
    EXPECT_EQ(lit_pixels_right_of(114), 0);
}

TEST_F(Gen1MeterPanels, TheRecordingPanelBuildsItsMeterOnceAndOnlyWithAMixer) {
    // Must come before the first deploy, while no panel holds a meter on the mixer's nodes.
    take_down_mixer_keeping_panels();
    testing::internal::CaptureStdout();
    odj_gen1::odj_record_panel_deploy(odj_gen1::odj_record_panel());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(record()->deployed);
    EXPECT_EQ(record()->meter, nullptr);
    odj_gen1::odj_record_panel_retract(odj_gen1::odj_record_panel());
    settle();

    bring_up_mixer();
    // One capture spans both deploys, so a single "init_ui" line proves that the second built
    // nothing.
    testing::internal::CaptureStdout();
    odj_gen1::odj_record_panel_deploy(odj_gen1::odj_record_panel());
    settle();
    odj_gen1::odj_record_panel_retract(odj_gen1::odj_record_panel());
    // Kept from before the second deploy, to compare with the meter found after it.
    odj_view_t *built = record()->meter;
    odj_gen1::odj_record_panel_deploy(odj_gen1::odj_record_panel());
    settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "init_ui\n");
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(record()->meter, built);
    EXPECT_EQ(built->frame.x, 2);
    EXPECT_EQ(built->frame.y, 1);
    EXPECT_EQ(odj_soundcard_meter_state(built)->config_context->node, node(kRecord));
    EXPECT_EQ(record()->container->frame.y, 0) << "shown at the top";
    EXPECT_TRUE(record()->container->is_visible);

    odj_gen1::odj_record_panel_retract(odj_gen1::odj_record_panel());
    settle();
    EXPECT_FALSE(record()->deployed);
    EXPECT_EQ(record()->container->frame.y, -8);
}

}  // namespace
