/*
 * Checks which control a hardware input event turns into when several controls could take it. The
 * parameterised test activates a set of controls, sends one event through the mapper and compares
 * the id and the copied values. The plain test reads the candidate lists directly, with no control
 * activated, so a wrong order there shows up apart from the activation logic.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_fixture.h"
#include "oxeldj/controls/odj_input_map.h"

namespace {

// One row of the table. The order of `active` is only the order of activation, not a priority:
// OutTurnPrefersTheUiAdjust activates the volume control first and still expects 18, not the 132
// that the volume control gets when it is alone.
struct MapCase {
    std::string name;
    std::vector<odj_control_id_t> active;
    odj_hmi_input_id_t input;
    odj_hmi_input_event_type_t type;
    int expected;  // the control id, or -1 when the event is dropped
};

// Takes only the parameter interface, because ControlsTest already brings the test base class and
// TestWithParam would add a second one.
class InputMap : public ControlsTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(InputMap, FirstActiveCandidateWins) {
    const MapCase &c = GetParam();
    for (odj_control_id_t id : c.active) odj_activate_control(id);
    odj_hmi_input_event_t in{};
    in.id = c.input;
    in.type = c.type;
    // The three values differ from the zeroes that `out{}` starts with, so the checks at the end
    // pass only if the mapper copies them. 0.25 is exact in binary, which allows a plain equality
    // check.
    in.i_val = -2;
    in.d_val = 0.25;
    in.b_val = true;
    odj_control_event_t out{};
    out.id = ODJ_CONTROL_ID_COUNT;  // untouched when nothing maps
    // Starts as true so that the later check proves the mapper clears it on a match.
    out.blocked = true;
    const bool mapped = odj_control_map_hmi_input_event(&in, &out);
    if (c.expected < 0) {
        EXPECT_FALSE(mapped);
        EXPECT_EQ(out.id, ODJ_CONTROL_ID_COUNT);
        return;
    }
    ASSERT_TRUE(mapped);
    EXPECT_EQ(out.id, c.expected);
    EXPECT_FALSE(out.blocked);
    EXPECT_EQ(out.i_val, -2);
    EXPECT_EQ(out.d_val, 0.25);
    EXPECT_TRUE(out.b_val);
}

// Expected ids are written as numbers, so renumbering the control enum fails these cases even if
// the mapping is unchanged. The case names become test names and must be unique, with letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(
    Candidates, InputMap,
    ::testing::Values(
        MapCase{"OutTurnIsMainVolume", {ODJ_DECK_CONTROL_LR_VOL}, ODJ_HMI_ENCO_1_VOL, ODJ_HMI_EVENT_ADJUST, 132},
        MapCase{"OutTurnPrefersTheUiAdjust",
                {ODJ_DECK_CONTROL_LR_VOL, ODJ_UI_CONTROL_OUT_ADJUST_0},
                ODJ_HMI_ENCO_1_VOL,
                ODJ_HMI_EVENT_ADJUST,
                18},
        MapCase{"JogLongPressTogglesThePanel",
                {ODJ_UI_CONTROL_JOG_PRESS_2, ODJ_UI_CONTROL_TOGGLE_PANEL},
                ODJ_HMI_ENCO_2_JOG,
                ODJ_HMI_EVENT_LONG_PRESS,
                120},
        MapCase{"NavJogTurnStation1First",
                {ODJ_DECK_2_CONTROL_SCRUB_ALT_1, ODJ_DECK_1_CONTROL_SCRUB_ALT_1},
                ODJ_HMI_ENCO_2_JOG,
                ODJ_HMI_EVENT_MOD_ADJUST,
                180},
        MapCase{"NavJogPressTurnIsTempo",
                {ODJ_DECK_1_CONTROL_TEMPO, ODJ_DECK_1_CONTROL_LOOP_START_ALT},
                ODJ_HMI_ENCO_2_JOG,
                ODJ_HMI_EVENT_MOD_PRESS_ADJUST,
                181},
        MapCase{"JogPressTurnIsTempo", {ODJ_DECK_1_CONTROL_TEMPO}, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_PRESS_ADJUST, 181},
        MapCase{
            "FaderWithNothingActiveIsDropped", {ODJ_DECK_2_CONTROL_FADE}, ODJ_HMI_POT_0_CH_1, ODJ_HMI_EVENT_ADJUST, -1},
        MapCase{"FaderIsTheChannelFader", {ODJ_DECK_1_CONTROL_FADE}, ODJ_HMI_POT_0_CH_1, ODJ_HMI_EVENT_ADJUST, 143},
        MapCase{"Tone1TurnLowEqBeforeTrim",
                {ODJ_DECK_EXT_CONTROL_TRIM, ODJ_DECK_2_CONTROL_EQ_LO},
                ODJ_HMI_ENCO_3_TONE_1,
                ODJ_HMI_EVENT_ADJUST,
                207},
        MapCase{"NavTone1IsHotCue0",
                {ODJ_DECK_1_CONTROL_HOTCUE_0, ODJ_DECK_2_CONTROL_HOTCUE_0},
                ODJ_HMI_ENCO_3_TONE_1,
                ODJ_HMI_EVENT_MOD_PRESS,
                189},
        MapCase{"PlayModReleaseIsRecordToggle",
                {ODJ_UI_CONTROL_PLAY_RELEASE_2, ODJ_DECK_CONTROL_TOGGLE_RECORD},
                ODJ_HMI_PB_1_PLAY,
                ODJ_HMI_EVENT_MOD_RELEASE,
                136},
        MapCase{"Fn1ModReleaseFallsBackToLogWidget",
                {ODJ_UI_CONTROL_TOGGLE_LOG_WIDGET},
                ODJ_HMI_PB_2_FN_1,
                ODJ_HMI_EVENT_MOD_RELEASE,
                129},
        MapCase{"HotcueModReleaseIsUiRelease2",
                {ODJ_UI_CONTROL_HOTCUE_RELEASE_2},
                ODJ_HMI_PB_0_HOTCUE,
                ODJ_HMI_EVENT_MOD_RELEASE,
                80},
        MapCase{"ButtonHasNoModAdjust", {ODJ_UI_CONTROL_NAV_PRESS_0}, ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_MOD_ADJUST, -1},
        MapCase{"PressAdjustReleaseNeverMaps",
                {ODJ_UI_CONTROL_JOG_RELEASE_0},
                ODJ_HMI_ENCO_2_JOG,
                ODJ_HMI_EVENT_PRESS_ADJUST_RELEASE,
                -1}),
    [](const auto &info) { return info.param.name; });

// Compares the whole list, so a missing, added or swapped candidate fails. 207 stands third:
// Tone1TurnLowEqBeforeTrim gets it because neither 30 nor 145 is active there.
TEST(InputMapTable, ListsKeepTheirPriorityOrder) {
    auto tone1 = odj_input_map_candidates(ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_ADJUST);
    const std::vector<int> expected = {30, 145, 207, 268, 144, 206, 267, 160, 222, 148, 210, 271};
    EXPECT_EQ(std::vector<int>(tone1.begin(), tone1.end()), expected);
    // Each call puts one index at its count and leaves the other at 0, so both bounds are tested
    // separately.
    EXPECT_TRUE(odj_input_map_candidates(ODJ_HMI_CONTROL_ID_COUNT, 0).empty());
    EXPECT_TRUE(odj_input_map_candidates(0, ODJ_HMI_EVENT_TYPE_COUNT).empty());
}

}  // namespace
