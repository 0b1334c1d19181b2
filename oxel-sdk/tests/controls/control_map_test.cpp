/*
 * Activates control maps and compares what follows with values written out by hand: the ids that
 * become active, the meaning an input event is given, the map reported as in front, and the text
 * logged or printed. The active table, the special handler slots and the map listener are shared
 * by the whole process, so ControlsTest::SetUp clears them before a test, and a test must activate
 * its map before it maps an event. The last two tests add a second thread that reads the table
 * while the first keeps changing maps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controls_fixture.h"
#include "oxeldj/controls/odj_input_map.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"

namespace {

// Asks about the ids one by one and returns a set, so a test can compare it with a literal or with
// an earlier call, whatever the order of activation was.
std::set<int> active_ids() {
    std::set<int> ids;
    for (int id = 0; id < ODJ_CONTROL_ID_COUNT; ++id)
        if (odj_control_is_active(id)) ids.insert(id);
    return ids;
}

// The active ids as "first-last" runs and single ids, in order.
std::string active_runs() {
    std::string out;
    // With 1, 2, 3 and 11 active the result is "1-3 11": the walk finds 1, extends the run to 3,
    // writes it and goes on from there. Two neighbours already make a run, as in "185-186", and an
    // empty table gives an empty string.
    for (int id = 0; id < ODJ_CONTROL_ID_COUNT; ++id) {
        if (!odj_control_is_active(id)) continue;
        // The bound is tested before the id, so a run that reaches the last id ends there and
        // nothing is asked about ODJ_CONTROL_ID_COUNT itself.
        int last = id;
        while (last + 1 < ODJ_CONTROL_ID_COUNT && odj_control_is_active(last + 1)) ++last;
        if (!out.empty()) out += ' ';
        out += std::to_string(id);
        if (last > id) out += '-' + std::to_string(last);
        // The loop's own increment then moves to the id after the run. Without this line the run
        // 1-3 would be followed by "2-3" and "3".
        id = last;
    }
    return out;
}

// What every map activated when its table was written with numbers: the table, rewritten with the
// ids' names, must activate exactly the same ids.
const std::string kActiveRuns[ODJ_CONTROL_MAP_COUNT] = {
    /*  0 */ "",
    /*  1 */ "1-3 11 13 86 91 99 107 120 127-129 132",
    /*  2 */ "1-3 13 86 94 102 110 120 127-129 132",
    /*  3 */ "1 11 13 30 42 54 86 120 127-129 132",
    /*  4 */ "1 13 30 37 42 49 54 61 86 90 94 98 102 106 110 120 127-129 132",
    /*  5 */ "86 94 102 110 127-129 132 178 183 185-186",
    /*  6 */ "1 13 30 42 54 86 91 99 107 120 124-125 127-129 132-133 135 143 205",
    /*  7 */ "1 13 30 42 54 86 91 99 107 120 124-125 127-129 132-133 135 143 205",
    /*  8 */ "1 13 30 42 54 86 91 99 107 120 124-125 127-129 132-133 135 143 205",
    /*  9 */ "1-2 13 30 37 42 86 91 94 99 102 107 110 120 124-125 127-129 132-133 135 143 205",
    /* 10 */ "1-2 13 30 37 42 86 91 94 99 102 107 110 127-129 132-133 135 143 205",
    /* 11 */ "1 13 30 42 54 86 91 99 107 120 124-125 127-129 132-133 135 143 205",
    /* 12 */ "1 86 94 102 110 127-129",
    /* 13 */ "1 13 30 37 42 49 54 61 86 90-91 96 98 106 120 127-129 132 183 185-186",
    /* 14 */ "2-3 9 13 30-33 37 42-45 49 54-57 61 86 120 127-129 132-133 136 178 180 183 185-186",
    /* 15 */ "2-3 9 13 30-33 37 42-45 49 54-57 61 86 120 127-129 132-133 136 178 180 183 185-186",
    /* 16 */ "1 13 30 37 42 49 54 61 86 90-91 96 98 106 120 127-129 132 245 247-248",
    /* 17 */ "2-3 9 13 30-33 37 42-45 49 54-57 61 86 120 127-129 132-133 136 240 242 245 247-248",
    /* 18 */ "2-3 9 13 30-33 37 42-45 49 54-57 61 86 120 127-129 132-133 136 240 242 245 247-248",
    /* 19 */ "9 13 31-32 37 43-44 49 55-56 61 86 120 127-129 132-133 157 160 165 178 183 185-186",
    /* 20 */ "1 13 86 96 102 106 120 127-129 132-136 143 181 205",
    /* 21 */ "94-95 120 127-129 132-135 142-143 145-148 178 181 183 185-187 205",
    /* 22 */ "13 86 94 96 102 106 120 127-129 132-136 142-143 145-147 178 180-181 183 185-187 189-196 205",
    /* 23 */ "13 86 94 96 102 106 120 127-129 132-136 143-144 152-153 178 180-181 183 185-187 189-196 205",
    /* 24 */
    "13 49 86 94 96 102 106 120 127-129 132-136 143 154 157 159-160 162 165 167-169 178 180-181 "
    "183 185-187 189-196 205",
    /* 25 */
    "13 49 86 94 96 102 106 120 127-129 132-136 143 154 157-158 160-163 165 167 178 180-181 183 "
    "185-196 205",
    /* 26 */
    "13 49 86 94 96 102 106 120 127-129 132-136 143 154 160-161 163 165-169 178 180-181 183 "
    "185-196 205",
    /* 27 */ "13 86 94 96 102 106 120 127-129 132-136 139 143 177-178 180-181 183 185-187 189-196 205",
    /* 28 */ "13 86 94 96 102 106 120 127-129 132-136 143 148-151 178 180-181 183 185-187 189-196 205",
    /* 29 */ "",
    /* 30 */ "1 13 86 90 96 102 120 127-129 132-136 143 205 243",
    /* 31 */ "110-111 120 127-129 132-135 142-143 205 207-210 240 243 245 247-249",
    /* 32 */ "13 86 90 102 110 112 120 127-129 132-136 142-143 205 207-210 240 242-243 245 247-249 251-258",
    /* 33 */ "13 86 90 102 110 112 120 127-129 132-136 143 205-206 214-215 240 242-243 245 247-249 251-258",
    /* 34 */
    "13 86 90 102 110 112 120 127-129 132-136 143 205 216 219-222 224 227 229-231 240 242-243 "
    "245 247-249 251-258",
    /* 35 */
    "13 86 90 102 110 112 120 127-129 132-136 143 205 216 219-220 222-225 227 229 240 242-243 "
    "245 247-249 251-258",
    /* 36 */
    "13 86 90 102 110 112 120 127-129 132-136 143 205 216 222-225 227-231 240 242-243 245 "
    "247-249 251-258",
    /* 37 */ "13 86 90 102 110 112 120 127-129 132-136 139 143 205 239-240 242-243 245 247-249 251-258",
    /* 38 */ "13 86 90 102 110 112 120 127-129 132-136 143 205 210-213 240 242-243 245 247-249 251-258",
    /* 39 */ "",
    /* 40 */ "94 102 110 120 127-129 132-135 143 205 268-271 307 309 311",
    /* 41 */ "13 86 94 96 102 104 110 120 127-129 132-136 142-143 205 268-270 307 309 311",
    /* 42 */ "13 86 94 96 102 104 110 120 127-129 132-136 143 205 267 275-276 307 309 311",
    /* 43 */ "",
    /* 44 */ "",
    /* 45 */ "",
    /* 46 */ "13 86 94 96 102 104 110 120 127-129 132-136 139 143 205 307-309 311",
    /* 47 */ "13 86 94 96 102 104 110 120 127-129 132-136 143 205 271-274 307 309 311",
    /* 48 */ "",
};

// Does nothing, because the tests here look only at whether registering it makes its id active.
void on_special(odj_control_event_t *) {}

// SetUp empties the special handler slots before it activates ODJ_CONTROL_MAP_NONE, so a test
// begins with no id active.
class ControlMap : public ControlsTest {};

// The expected set has two sources: 23 is ODJ_UI_CONTROL_OUT_PRESS_2, held active by the special
// handler, and the other ids are the map's own. The deck 1 tempo id must be gone.
TEST_F(ControlMap, ImageViewerActivatesExactlyItsIdsAndTheSpecialHandlers) {
    odj_activate_control(ODJ_DECK_1_CONTROL_TEMPO);  // replaced, not added to
    // Registered before the map is activated, so the test shows that the change of map carries a
    // slot's id over into the new table.
    ASSERT_EQ(odj_register_special_control_handler(1, ODJ_UI_CONTROL_OUT_PRESS_2, on_special), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_IMAGE_VIEWER), ODJ_ERROR_OKAY);
    EXPECT_EQ(active_ids(), (std::set<int>{1, 23, 86, 94, 102, 110, 127, 128, 129}));
}

// The slots are empty in this test, so the runs come from the map tables alone. A run that differs
// is reported and the loop goes on to the next map, but a refused activation ends the test,
// because the table would then not be the one to compare.
TEST_F(ControlMap, EveryMapActivatesTheIdsItWasWrittenWith) {
    for (int map = 0; map < ODJ_CONTROL_MAP_COUNT; ++map) {
        ASSERT_EQ(odj_activate_control_map(odj_control_map_id_t(map)), ODJ_ERROR_OKAY);
        EXPECT_EQ(active_runs(), kActiveRuns[map]) << odj_control_map_names[map];
    }
}

// Id 24 is ODJ_UI_CONTROL_OUT_PRESS_3, held by slot 0. It is what remains once a map without ids
// of its own is in front.
TEST_F(ControlMap, EmptyMapsLeaveOnlyTheSpecialHandlers) {
    odj_register_special_control_handler(0, ODJ_UI_CONTROL_OUT_PRESS_3, on_special);
    for (odj_control_map_id_t map :
         {ODJ_CONTROL_MAP_STATION_1_DELAY, ODJ_CONTROL_MAP_STATION_EXT_LOOP, ODJ_CONTROL_MAP_NONE}) {
        // Fills the table first, so that the empty map has ids to remove. Without it the later
        // rounds would start from a table already down to 24 and would show nothing.
        EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_BASE), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_activate_control_map(map), ODJ_ERROR_OKAY);
        EXPECT_EQ(active_ids(), (std::set<int>{24})) << map;
    }
}

// The same TONE 1 turn is mapped under six maps, and the ids active in the map in front decide its
// meaning: 145 on the EQ page, 148 on the filter page, and no meaning at all on the menu base.
TEST_F(ControlMap, StationPagesGiveTone1ItsMeaning) {
    struct Case {
        odj_control_map_id_t map;
        int tone_1_turn;
    };
    for (Case c : {Case{ODJ_CONTROL_MAP_STATION_1_EQ, 145}, Case{ODJ_CONTROL_MAP_STATION_1_FILT, 148},
                   Case{ODJ_CONTROL_MAP_STATION_1_LOOP, 160}, Case{ODJ_CONTROL_MAP_STATION_2_TRIM, 206},
                   Case{ODJ_CONTROL_MAP_MENU_BASE, -1}, Case{ODJ_CONTROL_MAP_LOG, 30}}) {
        EXPECT_EQ(odj_activate_control_map(c.map), ODJ_ERROR_OKAY);
        odj_hmi_input_event_t in{ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_ADJUST, 0, false, 1, 0.0, false};
        odj_control_event_t out{};
        // The id is read only after a successful mapping. Otherwise -1 is compared, which is no
        // control id, so an unmapped turn cannot be mistaken for id 0.
        const bool mapped = odj_control_map_hmi_input_event(&in, &out);
        EXPECT_EQ(mapped ? int(out.id) : -1, c.tone_1_turn) << odj_control_map_names[c.map];
    }
}

// The earlier generation's mark editors take the jog's turn themselves; today's give it to the
// station's scrub.
TEST_F(ControlMap, TheEarlierGenerationsMarkEditorsTakeTheJogTurn) {
    struct Case {
        odj_sdk_generation_t generation;
        odj_control_map_id_t map;
        odj_control_id_t jog_turn;
    };
    // The cases vary generation and page separately: the beatgrid page gives a different id under
    // each of the two generations, while the EQ page gives the scrub even under the earlier one,
    // so the difference belongs to the editors and not to the generation as a whole.
    for (Case c : {Case{ODJ_SDK_GEN_CURRENT, ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID, ODJ_DECK_1_CONTROL_SCRUB},
                   Case{ODJ_SDK_GEN_EARLIER, ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID, ODJ_UI_CONTROL_JOG_ADJUST_0},
                   Case{ODJ_SDK_GEN_EARLIER, ODJ_CONTROL_MAP_STATION_2_EDIT_CUEPOINT, ODJ_UI_CONTROL_JOG_ADJUST_0},
                   Case{ODJ_SDK_GEN_EARLIER, ODJ_CONTROL_MAP_STATION_1_EQ, ODJ_DECK_1_CONTROL_SCRUB}}) {
        // Set before the activation and left until the event is mapped, so that both steps run
        // under the generation of the case.
        odj_set_sdk_generation(c.generation);
        EXPECT_EQ(odj_activate_control_map(c.map), ODJ_ERROR_OKAY);
        odj_hmi_input_event_t in{ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_ADJUST, 0, false, 1, 0.0, false};
        odj_control_event_t out{};
        // An ASSERT, because there is no mapped id to compare when the mapping fails.
        ASSERT_TRUE(odj_control_map_hmi_input_event(&in, &out)) << odj_control_map_names[c.map];
        EXPECT_EQ(out.id, c.jog_turn) << odj_control_map_names[c.map] << " generation " << int(c.generation);
    }
    // The generation is a global setting and would otherwise carry over into whatever runs next in
    // this process.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

// Today a map change is logged (user interface, debug level); the earlier generation prints it
// on standard output instead.
TEST_F(ControlMap, TheEarlierGenerationPrintsTheMapItActivatesInsteadOfLoggingIt) {
    // Static because the sink below is a lambda without captures and can reach only variables of
    // static storage. It therefore outlives the test and has to be cleared at the start.
    static std::vector<std::string> logged;
    logged.clear();
    rooted("/media/internal/.system/settings.db", true);
    testing::internal::CaptureStdout();
    ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
    testing::internal::GetCapturedStdout();
    // The map line is a user interface line at debug level, so both the level and the UI switch
    // must let it through for the first case to log anything.
    ASSERT_EQ(odj_setting_set_int(ODJ_SETTING_LOG_LEVEL, ODJ_LOG_DEBUG), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_setting_set_bool(ODJ_SETTING_LOG_UI, true), ODJ_ERROR_OKAY);
    odj_log_set_line_sink([](const char *line) { logged.emplace_back(line); });
    odj_log_init();
    // In each case just one of `printed` and `logged` is filled, and both are compared, so a
    // message sent to both places fails as well as one sent to neither.
    struct Case {
        odj_sdk_generation_t generation;
        odj_control_map_id_t map;
        std::string printed;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {ODJ_SDK_GEN_CURRENT, ODJ_CONTROL_MAP_IMAGE_VIEWER, "", {"[UI] Map: Image Viewer"}},
        {ODJ_SDK_GEN_EARLIER, ODJ_CONTROL_MAP_IMAGE_VIEWER, "odj_activate_control_map: Image Viewer\n", {}},
        {ODJ_SDK_GEN_EARLIER, ODJ_CONTROL_MAP_STATION_2_EQ, "odj_activate_control_map: Deck 2 EQ\n", {}},
        // No subject logger: its log line, printed as it stands.
        {ODJ_SDK_GEN_EARLIEST, ODJ_CONTROL_MAP_NONE, "Map: None\n", {}},
    };
    for (const Case &c : cases) {
        logged.clear();
        odj_set_sdk_generation(c.generation);
        testing::internal::CaptureStdout();
        // The result is only stored here and compared once the capture has ended: gtest reports
        // failures on standard output, and a report made now would land in the captured text.
        const odj_error_type_t activated = odj_activate_control_map(c.map);
        const std::string printed = testing::internal::GetCapturedStdout();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        EXPECT_EQ(activated, ODJ_ERROR_OKAY);
        EXPECT_EQ(printed, c.printed) << odj_control_map_names[c.map];
        EXPECT_EQ(logged, c.logged) << odj_control_map_names[c.map];
        EXPECT_EQ(odj_active_control_map(), c.map) << "the map is activated all the same";
    }
    // Takes the sink away, or lines logged later would go on being added to the static vector.
    odj_log_set_line_sink(nullptr);
}

// The rows of kActiveRuns go from 0 to 48, so 49 is the first number past the maps and -1 the last
// before them. A refusal must leave the ids, the listener and the map in front as they were.
TEST_F(ControlMap, ABadMapIndexIsRefusedAndChangesNothing) {
    EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_STATION_1_EQ), ODJ_ERROR_OKAY);
    const std::set<int> before = active_ids();
    int told = 0;
    // The listener captures nothing, so it reaches the local counter through this static pointer.
    static int *told_ptr;
    // Assigned apart from the declaration, because a static's initialiser runs only once and would
    // keep the address from the first run if the test were repeated.
    told_ptr = &told;
    odj_control_set_map_listener([](odj_control_map_id_t) { ++*told_ptr; });
    EXPECT_EQ(odj_activate_control_map(odj_control_map_id_t(49)), ODJ_ERROR_BAD_COMMAND);
    EXPECT_EQ(odj_activate_control_map(odj_control_map_id_t(-1)), ODJ_ERROR_BAD_COMMAND);
    EXPECT_EQ(active_ids(), before);
    EXPECT_EQ(told, 0);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_STATION_1_EQ) << "the map in front stays the one read back";
}

// A screen that takes the controls for a while (the panel deck) reads the map in front first, to
// give it back when it goes.
TEST_F(ControlMap, TheMapActivatedLastCanBeReadBack) {
    // ODJ_CONTROL_MAP_NONE is among the maps, so a map without ids must be reported as itself and
    // not as the one before it.
    for (const odj_control_map_id_t map : {ODJ_CONTROL_MAP_MENU_DJ_ROOT, ODJ_CONTROL_MAP_STATION_2_LOOP,
                                           ODJ_CONTROL_MAP_NONE, ODJ_CONTROL_MAP_SETTINGS_PANEL}) {
        ASSERT_EQ(odj_activate_control_map(map), ODJ_ERROR_OKAY);
        EXPECT_EQ(odj_active_control_map(), map);
    }
    odj_request_control_map(ODJ_CONTROL_MAP_RECORDING_PANEL);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SETTINGS_PANEL) << "a request is not in front yet";
    // The result is true because a request was waiting; with none pending the call returns false,
    // which the reset tests in controls_test.cpp rely on.
    EXPECT_TRUE(odj_apply_requested_control_map());
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_RECORDING_PANEL);
}

TEST_F(ControlMap, TheDeckManagerIsToldWhichMapIsInFront) {
    static std::vector<int> seen;
    seen.clear();
    odj_control_set_map_listener([](odj_control_map_id_t map) { seen.push_back(map); });
    EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_STATION_2_LOOP), ODJ_ERROR_OKAY);
    EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_NONE), ODJ_ERROR_OKAY);
    // The maps arrive as their numbers, in the order they were activated, and the empty map is
    // reported too. The activation made in SetUp is not in the list, since no listener was set
    // then.
    EXPECT_EQ(seen, (std::vector<int>{34, 0}));
}

// Runs `check` again and again on a second thread, as the control thread would, while this thread
// switches between maps `a` and `b` `switches` times (and on until the check has run 1000 times);
// returns how many checks failed.
template <typename Check>
int failures_while_switching(odj_control_map_id_t a, odj_control_map_id_t b, int switches, Check check) {
    // SetUp leaves ODJ_CONTROL_MAP_NONE in front, and a check made on that map would count as a
    // failure that no switch had caused.
    EXPECT_EQ(odj_activate_control_map(a), ODJ_ERROR_OKAY);  // before the checking thread starts
    std::atomic<bool> stop{false};
    // Lets the switching loop see that the second thread has really run. Otherwise the loop could
    // end before that thread was first scheduled, and zero failures would prove nothing.
    std::atomic<long> runs{0};
    std::atomic<int> failures{0};
    std::thread control([&] {
        while (!stop.load()) {
            if (!check()) failures++;
            runs++;
        }
    });
    // Map `a` is already in front, so round 0 goes to `b`, round 1 back to `a`, and no round
    // activates the map it finds there.
    for (int i = 0; i < switches || runs.load() < 1000; ++i)
        EXPECT_EQ(odj_activate_control_map(i % 2 ? a : b), ODJ_ERROR_OKAY);
    stop = true;
    // The thread uses this function's locals by reference, so it must have ended before they go
    // out of scope; the join also makes the failure count final.
    control.join();
    return failures.load();
}

// The control thread maps events while the UI thread changes maps: an id that both maps activate
// must never be seen inactive in between.
TEST_F(ControlMap, AMapChangeNeverLeavesAMomentWithoutTheSharedIds) {
    // A change that first cleared the table and then filled it would leave a gap in which the
    // check returns false, and that would be counted here.
    EXPECT_EQ(failures_while_switching(ODJ_CONTROL_MAP_MENU_BASE, ODJ_CONTROL_MAP_STATION_1_EQ, 20000,
                                       [] {
                                           // The two ids are read one after the other and the map
                                           // may change in between. That does not matter, since
                                           // both maps have both ids active.
                                           return odj_control_is_active(ODJ_DECK_CONTROL_LR_VOL) &&
                                                  odj_control_is_active(ODJ_UI_CONTROL_TOGGLE_PERF_WIDGET);
                                       }),
              0);
}

// An event mapped while the map changes gets the meaning of the old map or of the new one, never
// a mix: a TONE 3 turn is the UI adjust (first of 18 candidates) on the log view and station 1's
// sync multiplier (15th) on its sync page; walking the first candidates in one table and the rest
// in the other would drop it.
TEST_F(ControlMap, AnEventMappedDuringAMapChangeGetsTheOldOrTheNewMeaning) {
    EXPECT_EQ(failures_while_switching(ODJ_CONTROL_MAP_LOG, ODJ_CONTROL_MAP_STATION_1_SYNC, 200000,
                                       [] {
                                           const odj_hmi_input_event_t in{
                                               ODJ_HMI_ENCO_5_TONE_3, ODJ_HMI_EVENT_ADJUST, 0, false, 1, 0.0, false};
                                           odj_control_event_t out{};
                                           // The checking thread cannot tell which map is in front
                                           // at this moment, so either meaning passes. A mixed
                                           // walk would find the first candidate inactive in the
                                           // sync table and the 15th inactive in the log table,
                                           // and the mapping would fail.
                                           return odj_control_map_hmi_input_event(&in, &out) &&
                                                  (out.id == ODJ_UI_CONTROL_TONE_3_ADJUST_0 ||
                                                   out.id == ODJ_DECK_1_CONTROL_SYNC_MULT);
                                       }),
              0);
}

}  // namespace
