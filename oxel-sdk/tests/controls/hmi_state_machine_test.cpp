/*
 * Runs the input state machines one control cycle at a time and compares the events, and the
 * cycles they appear on, with tables. DigitalMachine feeds steps and a pressed flag straight into
 * one input, while ModifierRule and FaderMachine write the state window and process the whole
 * panel, so inputs can affect each other. Cycles count from 1, and events are taken after every
 * cycle, which is what ties an event to its cycle. The modifier tests also switch the SDK
 * generation, which outlives a test and is put back afterwards. The last test fills the event ring
 * with leftovers and checks that a new event shows none of them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "controls_fixture.h"
#include "oxeldj/system/odj_generation.h"

namespace {

// The same steps and pressed flag are fed in on each of the given cycles, so {3, +1, 1} means one
// step on each of three cycles, not three steps in one.
struct Segment {
    int cycles;
    int steps;
    int pressed;
};
struct Expected {
    // Counted from the start of the whole script, not of the segment.
    int cycle;
    odj_hmi_input_event_type_t type;
    int i_val;  // checked for the adjust types
};
// The state as the given cycle's call left it. It can be ahead of the events:
// PressAndReleaseInOneCycle is in PRESS after cycle 1, but the PRESS event only comes on cycle 2.
struct StateAt {
    int cycle;
    odj_hmi_input_state_type_t state;
};
// A script that checks the way back to IDLE has to go on after the last event. After a plain
// release that takes five cycles (UP on 2, IDLE on 7 in PressAndReleaseInOneCycle), after a
// press-turn four (DEBOUNCE on 7, IDLE on 11).
struct DigitalCase {
    std::string name;
    odj_hmi_input_id_t input;
    std::vector<Segment> script;
    std::vector<Expected> events;
    std::vector<StateAt> states;
};

bool is_adjust(odj_hmi_input_event_type_t t) {
    // This relies on the adjust types standing next to each other in the enum. A type of another
    // kind placed between the two ends would have its i_val compared as well.
    return t >= ODJ_HMI_EVENT_ADJUST && t <= ODJ_HMI_EVENT_MOD_PRESS_ADJUST;
}

class DigitalMachine : public ControlsTest, public ::testing::WithParamInterface<DigitalCase> {};

TEST_P(DigitalMachine, EmitsTheGesturesEvents) {
    const DigitalCase &c = GetParam();
    odj_hmi_input_state_t *in = odj_hmi_input_state(c.input);
    std::vector<Expected> got;
    std::vector<StateAt> states;
    int cycle = 0;
    for (const Segment &s : c.script) {
        for (int i = 0; i < s.cycles; ++i) {
            ++cycle;
            // The input is driven directly, without the window and the other inputs, so just its
            // own state machine is under test.
            odj_control_process_hmi_digital_input(in, s.steps, s.pressed);
            for (const auto &e : take_hmi_events()) {
                EXPECT_EQ(e.id, c.input);
                got.push_back({cycle, e.type, e.i_val});
            }
            // One entry is added per cycle, whether or not an event came out, so the index is
            // always the cycle minus 1.
            states.push_back({cycle, in->current_state});
        }
    }
    // Fatal on purpose: the loop below indexes both lists with the same i and would run past the
    // end of the shorter one.
    ASSERT_EQ(got.size(), c.events.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].cycle, c.events[i].cycle);
        EXPECT_EQ(got[i].type, c.events[i].type);
        if (is_adjust(got[i].type)) {
            EXPECT_EQ(got[i].i_val, c.events[i].i_val);
        }
    }
    // A cycle beyond the end of the script makes at() throw, so a wrong table entry fails the test
    // instead of reading past the vector.
    for (const StateAt &s : c.states) EXPECT_EQ(states.at(s.cycle - 1).state, s.state) << "cycle " << s.cycle;
}

// A press or plain release changes the state at once and sends its event a cycle later: held on
// cycles 1 to 500, the button sends PRESS on 2 and LONG_RELEASE on 502. LONG_PRESS is entered on
// 462 and sent on 463. A turn from IDLE is reported in its own cycle. While pressed, the steps of
// cycles 2 to 4 only lead into PRESS_TURN; the first one reported is that of cycle 5. The steps
// +1, -1, -1 are three as well, but they do not add up in one direction, so the input stays in
// PRESS.
INSTANTIATE_TEST_SUITE_P(
    Gestures, DigitalMachine,
    ::testing::Values(
        DigitalCase{
            "ButtonHeld500Cycles",
            ODJ_HMI_PB_0_HOTCUE,
            {{500, 0, 1}, {10, 0, 0}},
            {{2, ODJ_HMI_EVENT_PRESS, 0}, {463, ODJ_HMI_EVENT_LONG_PRESS, 0}, {502, ODJ_HMI_EVENT_LONG_RELEASE, 0}},
            {{461, ODJ_HMI_STATE_PRESS},
             {462, ODJ_HMI_STATE_LONG_PRESS},
             {501, ODJ_HMI_STATE_LONG_PRESS_UP},
             {505, ODJ_HMI_STATE_DEBOUNCE},
             {506, ODJ_HMI_STATE_IDLE}}},
        DigitalCase{
            "PressAndReleaseInOneCycle",
            ODJ_HMI_PB_1_PLAY,
            {{1, 0, 1}, {8, 0, 0}},
            {{2, ODJ_HMI_EVENT_PRESS, 0}, {3, ODJ_HMI_EVENT_RELEASE, 0}},
            {{1, ODJ_HMI_STATE_PRESS}, {2, ODJ_HMI_STATE_UP}, {6, ODJ_HMI_STATE_DEBOUNCE}, {7, ODJ_HMI_STATE_IDLE}}},
        DigitalCase{"PressTurnSendsPressAdjustsAndNoRelease",
                    ODJ_HMI_ENCO_2_JOG,
                    {{1, 0, 1}, {3, +1, 1}, {1, +1, 1}, {1, -1, 1}, {1, 0, 0}, {6, 0, 0}},
                    {{2, ODJ_HMI_EVENT_PRESS, 0},
                     {5, ODJ_HMI_EVENT_PRESS_ADJUST, 1},
                     {6, ODJ_HMI_EVENT_PRESS_ADJUST, -1},
                     {7, ODJ_HMI_EVENT_PRESS_ADJUST_RELEASE, 0}},
                    {{4, ODJ_HMI_STATE_PRESS_TURN}, {7, ODJ_HMI_STATE_DEBOUNCE}, {11, ODJ_HMI_STATE_IDLE}}},
        DigitalCase{"TurnBackWhilePressedStaysAPress",
                    ODJ_HMI_ENCO_3_TONE_1,
                    {{1, 0, 1}, {1, +1, 1}, {2, -1, 1}, {6, 0, 0}},
                    {{2, ODJ_HMI_EVENT_PRESS, 0}, {6, ODJ_HMI_EVENT_RELEASE, 0}},
                    {{4, ODJ_HMI_STATE_PRESS}}},
        // A turn ends 41 quiet cycles after its last step; the next turn from IDLE keeps the old
        // quiet count and falls back after one quiet cycle, its steps still reported.
        DigitalCase{
            "TurnEndsAfterQuietCycles",
            ODJ_HMI_ENCO_4_TONE_2,
            {{1, +1, 0}, {41, 0, 0}, {1, -1, 0}, {1, 0, 0}, {1, +1, 0}},
            {{1, ODJ_HMI_EVENT_ADJUST, 1}, {43, ODJ_HMI_EVENT_ADJUST, -1}, {45, ODJ_HMI_EVENT_ADJUST, 1}},
            {{41, ODJ_HMI_STATE_TURN}, {42, ODJ_HMI_STATE_IDLE}, {43, ODJ_HMI_STATE_TURN}, {44, ODJ_HMI_STATE_IDLE}}},
        DigitalCase{"PressDuringTurnStartsAPress",
                    ODJ_HMI_ENCO_1_VOL,
                    {{1, +1, 0}, {1, +1, 0}, {1, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 0, 0}},
                    {{1, ODJ_HMI_EVENT_ADJUST, 1},
                     {2, ODJ_HMI_EVENT_ADJUST, 1},
                     {4, ODJ_HMI_EVENT_PRESS, 0},
                     {6, ODJ_HMI_EVENT_RELEASE, 0}},
                    {{3, ODJ_HMI_STATE_PRESS}}}),
    [](const auto &info) { return info.param.name; });

// ---- Several inputs at once: NAV as modifier -------------------------------------------------------
struct Hold {
    odj_hmi_input_id_t input;
    int from, to;  // pressed on cycles from..to
};
struct Turn {
    odj_hmi_input_id_t input;
    // The steps count for this one cycle; the test loop clears the field again before the next.
    int cycle, steps;
};
// The value of an adjust event is not kept here, so these cases check when and how a turn is
// reported but not its direction.
struct PanelEvent {
    int cycle;
    odj_hmi_input_id_t input;
    odj_hmi_input_event_type_t type;
};
struct ModifierCase {
    std::string name;
    std::vector<Hold> holds;
    std::vector<Turn> turns;
    // It has to reach well past the last release, since the modifier bitmap is expected to be
    // empty at the end.
    int cycles;
    std::vector<PanelEvent> events;
    odj_sdk_generation_t generation = ODJ_SDK_GEN_CURRENT;
    std::string printed = "";  // what the promotions print
};

class ModifierRule : public ControlsTest, public ::testing::WithParamInterface<ModifierCase> {
protected:
    // The generation belongs to the whole process, so without this reset a case for an earlier one
    // would change the tests after it. TearDown also runs when an assertion ended the test body
    // early.
    void TearDown() override {
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        ControlsTest::TearDown();
    }
};

TEST_P(ModifierRule, AModifierModifiesOnlyGesturesStartedWhileItIsHeld) {
    const ModifierCase &c = GetParam();
    odj_set_sdk_generation(c.generation);
    odj_hmi_m7_state_model_t *w = odj_hmi_state_window();
    ASSERT_NE(w, nullptr);
    std::vector<PanelEvent> got;
    // The fatal checks are kept outside the stretch between this call and GetCapturedStdout. One
    // that returned in between would leave the capture open for the next test.
    testing::internal::CaptureStdout();
    for (int cycle = 1; cycle <= c.cycles; ++cycle) {
        // The test does the scan's work here: every scanned field is built anew for each cycle.
        // Without the clearing, a hold would not end after its last cycle and a single turn would
        // repeat on every later one.
        for (int f = 0; f < ODJ_HMI_SCAN_FIELD_COUNT; ++f) odj_hmi_window_field(w, f) = 0;
        for (const Hold &h : c.holds)
            if (cycle >= h.from && cycle <= h.to) odj_hmi_window_field(w, odj_hmi_input_fields[h.input].pb_field) = 1;
        for (const Turn &t : c.turns)
            if (cycle == t.cycle) odj_hmi_window_field(w, odj_hmi_input_fields[t.input].value_field) = t.steps;
        // All inputs are processed in one call, which lets a held input modify another one in the
        // same cycle.
        odj_control_process_hmi_input();
        for (const auto &e : take_hmi_events()) got.push_back({cycle, e.id, e.type});
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    ASSERT_EQ(got.size(), c.events.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].cycle, c.events[i].cycle);
        EXPECT_EQ(got[i].input, c.events[i].input);
        EXPECT_EQ(got[i].type, c.events[i].type);
    }
    EXPECT_EQ(odj_hmi_modifier_bitmap(), 0) << "the modifier ends with the gesture";
}

// For a hold, PRESS comes on from + 1 and the release on to + 2: TONE 1 held on 3 to 5 gives 4 and
// 7. Once another gesture starts under it, NAV is a modifier and sends no RELEASE of its own. In
// the second case TONE 1 began first, so NAV stays an ordinary press and releases on 9. Each event
// is judged at its own time: in the third case NAV is up from cycle 5, so the press on 4 is
// modified and the release on 9 is plain.
INSTANTIATE_TEST_SUITE_P(Nav, ModifierRule,
                         ::testing::Values(ModifierCase{"NavHeldThenTone1Pressed",
                                                        {{ODJ_HMI_PB_5_NAV, 1, 8}, {ODJ_HMI_ENCO_3_TONE_1, 3, 5}},
                                                        {},
                                                        20,
                                                        {{2, ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_PRESS},
                                                         {4, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_MOD_PRESS},
                                                         {7, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_MOD_RELEASE}}},
                                           ModifierCase{"Tone1PressedBeforeNavStaysPlain",
                                                        {{ODJ_HMI_ENCO_3_TONE_1, 1, 5}, {ODJ_HMI_PB_5_NAV, 3, 7}},
                                                        {},
                                                        20,
                                                        {{2, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS},
                                                         {4, ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_PRESS},
                                                         {7, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_RELEASE},
                                                         {9, ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_RELEASE}}},
                                           ModifierCase{"NavReleasedFirstMakesAPlainRelease",
                                                        {{ODJ_HMI_PB_5_NAV, 1, 4}, {ODJ_HMI_ENCO_3_TONE_1, 3, 7}},
                                                        {},
                                                        20,
                                                        {{2, ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_PRESS},
                                                         {4, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_MOD_PRESS},
                                                         {9, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_RELEASE}}},
                                           ModifierCase{"NavHeldJogTurnIsAModifiedAdjust",
                                                        {{ODJ_HMI_PB_5_NAV, 1, 6}},
                                                        {{ODJ_HMI_ENCO_2_JOG, 3, -1}, {ODJ_HMI_ENCO_2_JOG, 4, -1}},
                                                        20,
                                                        {{2, ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_PRESS},
                                                         {3, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_MOD_ADJUST},
                                                         {4, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_MOD_ADJUST}}}),
                         [](const auto &info) { return info.param.name; });

// The earlier generations let any held button or encoder but FN 1 to FN 3 become a modifier, each
// with its own bit, and print each promotion; today only NAV modifies. The same gestures in both.
const std::vector<Hold> kTone1ThenPlay = {{ODJ_HMI_ENCO_3_TONE_1, 1, 8}, {ODJ_HMI_PB_1_PLAY, 3, 5}};
// TONE 1 held, HOTCUE pressed (TONE 1 becomes its modifier), the jog turned (HOTCUE becomes a
// modifier too), TONE 1 let go while HOTCUE is still held, then HOTCUE let go.
const std::vector<Hold> kTwoModifiers = {{ODJ_HMI_ENCO_3_TONE_1, 1, 10}, {ODJ_HMI_PB_0_HOTCUE, 3, 16}};
// The three turns fall into the three phases of kTwoModifiers: on 6 both inputs are held, on 14
// HOTCUE alone, on 20 neither.
const std::vector<Turn> kJogTurns = {
    {ODJ_HMI_ENCO_2_JOG, 6, 1}, {ODJ_HMI_ENCO_2_JOG, 14, 1}, {ODJ_HMI_ENCO_2_JOG, 20, 1}};

// The number printed is the whole bitmap after the promotion, not just the new bit. HOTCUE is
// promoted while TONE 1 still holds 4, so its line says 36, which is 4 plus its own 32. A promoted
// input sends no release, so in that case TONE 1 and HOTCUE show a press alone. A held FN button
// is not promoted: the gesture under it stays plain and the button sends its own RELEASE.
INSTANTIATE_TEST_SUITE_P(
    AnyHeldInput, ModifierRule,
    ::testing::Values(ModifierCase{"TodayAHeldTone1ModifiesNothing",
                                   kTone1ThenPlay,
                                   {},
                                   20,
                                   {{2, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS},
                                    {4, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_PRESS},
                                    {7, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_RELEASE},
                                    {10, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_RELEASE}}},
                      ModifierCase{"EarlierAHeldTone1ModifiesPlayAndEndsWithoutARelease",
                                   kTone1ThenPlay,
                                   {},
                                   20,
                                   {{2, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS},
                                    {4, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_MOD_PRESS},
                                    {7, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_MOD_RELEASE}},
                                   ODJ_SDK_GEN_EARLIER,
                                   "promoting ODJ_HMI_ENCO_3_TONE_1 to mod:4\n"},
                      ModifierCase{"EarliestTheSame",
                                   kTone1ThenPlay,
                                   {},
                                   20,
                                   {{2, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS},
                                    {4, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_MOD_PRESS},
                                    {7, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_MOD_RELEASE}},
                                   ODJ_SDK_GEN_EARLIEST,
                                   "promoting ODJ_HMI_ENCO_3_TONE_1 to mod:4\n"},
                      ModifierCase{"EarlierNavIsPromotedAsTodayAndSaysSo",
                                   {{ODJ_HMI_PB_5_NAV, 1, 8}, {ODJ_HMI_ENCO_3_TONE_1, 3, 5}},
                                   {},
                                   20,
                                   {{2, ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_PRESS},
                                    {4, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_MOD_PRESS},
                                    {7, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_MOD_RELEASE}},
                                   ODJ_SDK_GEN_EARLIER,
                                   "promoting ODJ_HMI_PB_5_NAV to mod:1024\n"},
                      ModifierCase{"EarlierAHeldFnButtonNeverModifies",
                                   {{ODJ_HMI_PB_3_FN_2, 1, 8}, {ODJ_HMI_ENCO_3_TONE_1, 3, 5}},
                                   {},
                                   20,
                                   {{2, ODJ_HMI_PB_3_FN_2, ODJ_HMI_EVENT_PRESS},
                                    {4, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS},
                                    {7, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_RELEASE},
                                    {10, ODJ_HMI_PB_3_FN_2, ODJ_HMI_EVENT_RELEASE}},
                                   ODJ_SDK_GEN_EARLIER},
                      ModifierCase{"EarliestAHeldFnButtonNeverModifiesEither",
                                   {{ODJ_HMI_PB_2_FN_1, 1, 8}, {ODJ_HMI_PB_1_PLAY, 3, 5}},
                                   {},
                                   20,
                                   {{2, ODJ_HMI_PB_2_FN_1, ODJ_HMI_EVENT_PRESS},
                                    {4, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_PRESS},
                                    {7, ODJ_HMI_PB_1_PLAY, ODJ_HMI_EVENT_RELEASE},
                                    {10, ODJ_HMI_PB_2_FN_1, ODJ_HMI_EVENT_RELEASE}},
                                   ODJ_SDK_GEN_EARLIEST},
                      ModifierCase{"TodayTwoHeldInputsModifyNothing",
                                   kTwoModifiers,
                                   kJogTurns,
                                   30,
                                   {{2, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS},
                                    {4, ODJ_HMI_PB_0_HOTCUE, ODJ_HMI_EVENT_PRESS},
                                    {6, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_ADJUST},
                                    {12, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_RELEASE},
                                    {14, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_ADJUST},
                                    {18, ODJ_HMI_PB_0_HOTCUE, ODJ_HMI_EVENT_RELEASE},
                                    {20, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_ADJUST}}},
                      // The modifier let go first takes only its own bit away: the jog stays modified while
                      // HOTCUE is held.
                      ModifierCase{
                          "EarlierEachModifierKeepsItsOwnBit",
                          kTwoModifiers,
                          kJogTurns,
                          30,
                          {{2, ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS},
                           {4, ODJ_HMI_PB_0_HOTCUE, ODJ_HMI_EVENT_MOD_PRESS},
                           {6, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_MOD_ADJUST},
                           {14, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_MOD_ADJUST},
                           {20, ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_ADJUST}},
                          ODJ_SDK_GEN_EARLIER,
                          "promoting ODJ_HMI_ENCO_3_TONE_1 to mod:4\npromoting ODJ_HMI_PB_0_HOTCUE to mod:36\n"}),
    [](const auto &info) { return info.param.name; });

// ---- Faders -------------------------------------------------------------------------------------------
struct FaderStep {
    int cycles;
    int position;
};
class FaderMachine : public ControlsTest {};

TEST_F(FaderMachine, ReportsMovesBeyondTheHysteresisAndFallsIdle) {
    odj_hmi_m7_state_model_t *w = odj_hmi_state_window();
    ASSERT_NE(w, nullptr);
    // The position has to be in the window before init reads it. Set afterwards, the jump from 0
    // to 100 would itself count as a move.
    w->fade_1_state = 100;
    odj_control_hmi_input_init();  // a fader starts where it stands: no event until it moves
    EXPECT_EQ(odj_hmi_input_get_fader_val(ODJ_HMI_POT_0_CH_1), 100);
    // Starting from 100, the script tries a move of 1, which is ignored, and one of 3, which wakes
    // the fader. The 200 cycles at 104 are there to let it fall idle again, and the last steps
    // repeat the small and the large move from that new rest.
    const std::vector<FaderStep> script = {{1, 101},   {1, 103}, {1, 103}, {1, 104},
                                           {200, 104}, {1, 105}, {1, 107}, {1, 107}};
    std::vector<std::pair<int, int>> got;  // (cycle, position)
    std::vector<odj_hmi_input_state_type_t> states;
    int cycle = 0;
    for (const FaderStep &s : script) {
        for (int i = 0; i < s.cycles; ++i) {
            ++cycle;
            w->fade_1_state = s.position;
            // The whole panel is processed, but the other inputs are left alone, so an event with
            // another id would be a fault.
            odj_control_process_hmi_input();
            for (const auto &e : take_hmi_events()) {
                EXPECT_EQ(e.id, ODJ_HMI_POT_0_CH_1);
                EXPECT_EQ(e.type, ODJ_HMI_EVENT_ADJUST);
                got.push_back({cycle, e.i_val});
            }
            states.push_back(odj_hmi_input_state(ODJ_HMI_POT_0_CH_1)->current_state);
        }
    }
    // 101: within the hysteresis; 103: wakes up, reported the next cycle; every change while
    // moving; idle after 202 quiet cycles (3 to 204); 105 is within 2 of the reference 103.
    const std::vector<std::pair<int, int>> expected = {{3, 103}, {4, 104}, {207, 107}};
    EXPECT_EQ(got, expected);
    // The list starts at 0, so states[1] is cycle 2, where the fader wakes without an event yet.
    // In the same way states[202] and states[203] are cycles 203 and 204, the last moving cycle
    // and the first idle one.
    EXPECT_EQ(states[1], ODJ_HMI_STATE_TURN);
    EXPECT_EQ(states[202], ODJ_HMI_STATE_TURN);
    EXPECT_EQ(states[203], ODJ_HMI_STATE_IDLE);
    EXPECT_EQ(states[204], ODJ_HMI_STATE_IDLE);
    EXPECT_EQ(odj_hmi_input_get_fader_val(ODJ_HMI_POT_0_CH_1), 107);
    EXPECT_EQ(odj_hmi_input_get_fader_val(ODJ_HMI_POT_1_CH_2), 0);
    // Ids outside the table read as 0: one below the first and one past the last.
    EXPECT_EQ(odj_hmi_input_get_fader_val(-1), 0);
    EXPECT_EQ(odj_hmi_input_get_fader_val(ODJ_HMI_CONTROL_ID_COUNT), 0);
}

// A ring slot is reused every 24 events: nothing of the event it held before may leak.
TEST_F(ControlsTest, AReusedInputEventSlotStartsCleared) {
    odj_hmi_input_event_ring_t *ring = odj_hmi_input_event_ring();
    // Every slot is filled, so the test does not depend on which one the next event lands in.
    for (auto &slot : ring->slots) {
        // Zeroing first gives the members not set below a known value too.
        std::memset(static_cast<void *>(&slot), 0, sizeof slot);
        slot.mod_bitmap = 0xFFFF;
        slot.blocked = true;
        slot.i_val = 77;
        slot.d_val = 1.5;
        slot.b_val = true;
    }
    odj_hmi_input_state_t *play = odj_hmi_input_state(ODJ_HMI_PB_1_PLAY);
    // Two calls are needed: the first enters PRESS and the second sends the event.
    odj_control_process_hmi_digital_input(play, 0, 1);
    odj_control_process_hmi_digital_input(play, 0, 1);
    auto events = take_hmi_events();
    // Fatal, because the checks below read events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, ODJ_HMI_EVENT_PRESS);
    // No modifier is held, so anything but 0 would be left over from the 0xFFFF written above.
    EXPECT_EQ(events[0].mod_bitmap, 0);
    EXPECT_FALSE(events[0].blocked);
    EXPECT_EQ(events[0].i_val, 0);
    EXPECT_EQ(events[0].d_val, 0.0);
    EXPECT_FALSE(events[0].b_val);
}

}  // namespace
