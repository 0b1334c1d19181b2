/*
 * Steps the control cycle by hand and checks the path of an event: taken from the HMI ring, it is
 * mapped to a control id, routed by that id to the UI ring or the deck ring, and a deck event is
 * handed to the handler in the same cycle. Further tests cover a full ring, the cycle's period and
 * count by generation, and the special handler slots. All of this works on state shared by the
 * process, and the last test checks that the area's reset puts the listed parts of it back as at
 * start-up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "controls_fixture.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_perf.h"
#include "system/perf_test_support.h"

namespace {

// The ring a case expects its id to travel in, with NONE for an id that neither ring takes.
enum Ring { NONE, UI, DECK };

// The id is a plain int because the cases also include numbers that are no control id, such as -1
// and 318.
struct RouteCase {
    int id;
    Ring ring;
};

// The cases sit on both sides of a change of ring, such as 131 for the UI and 132 for the deck.
// Both questions are asked of each id, so an id claimed by both rings would fail.
TEST(ControlRouting, IdsTravelInTheirRingAtTheBoundaries) {
    const RouteCase cases[] = {{0, NONE},   {1, UI},     {11, UI},    {12, NONE},  {13, UI},    {16, UI},
                               {17, NONE},  {18, UI},    {28, UI},    {29, NONE},  {30, UI},    {41, NONE},
                               {53, NONE},  {64, UI},    {65, NONE},  {66, UI},    {131, UI},   {132, DECK},
                               {276, DECK}, {277, NONE}, {288, NONE}, {289, DECK}, {295, DECK}, {296, NONE},
                               {298, NONE}, {299, DECK}, {303, DECK}, {304, NONE}, {306, NONE}, {307, DECK},
                               {315, DECK}, {316, NONE}, {317, NONE}, {318, NONE}, {-1, NONE}};
    for (const RouteCase &c : cases) {
        odj_control_event_t e{};
        e.id = odj_control_id_t(c.id);
        EXPECT_EQ(odj_control_event_is_ui_control(&e), c.ring == UI) << c.id;
        EXPECT_EQ(odj_control_event_is_deck_control(&e), c.ring == DECK) << c.id;
    }
    int ui = 0, deck = 0;
    for (int id = 0; id < ODJ_CONTROL_ID_COUNT; ++id) {
        ui += odj_control_id_is_ui_control(id);
        deck += odj_control_id_is_deck_control(id);
    }
    // Ids 1 to 131 without the six gaps 12, 17, 29, 41, 53 and 65 make 125. The total catches a
    // wrong id inside a range, which the boundary cases do not visit.
    EXPECT_EQ(ui, 125);
    // The four deck ranges are 132-276, 289-295, 299-303 and 307-315, which hold 145, 7, 5 and 9
    // ids.
    EXPECT_EQ(deck, 145 + 7 + 5 + 9);
}

class ControlCycle : public ControlsTest {
protected:
    // Writes straight into the HMI ring, past the panel and the input state machines, so a test
    // can choose the exact event. A failed ASSERT returns from this helper only, not from the test
    // that called it.
    void push_hmi(odj_hmi_input_id_t input, odj_hmi_input_event_type_t type, int i_val = 0) {
        odj_hmi_input_event_t e{};
        e.id = input;
        e.type = type;
        e.i_val = i_val;
        ASSERT_TRUE(odj_hmi_input_event_ring()->push(e));
    }
};

TEST_F(ControlCycle, TransformRoutesUiAndDeckIdsAndDropsTheRest) {
    // ODJ_UI_CONTROL_JOG_PRESS_3 is made active on purpose: its event is then dropped because id
    // 12 belongs to no ring, whereas the NAV press is dropped because no id is active for it.
    for (odj_control_id_t id :
         {ODJ_UI_CONTROL_JOG_PRESS_3, ODJ_UI_CONTROL_OUT_ADJUST_0, ODJ_DECK_EXT_CONTROL_FILTER_RESET})
        odj_activate_control(id);
    push_hmi(ODJ_HMI_ENCO_2_JOG, ODJ_HMI_EVENT_MOD_LONG_PRESS);  // maps to 12: in no ring
    push_hmi(ODJ_HMI_ENCO_1_VOL, ODJ_HMI_EVENT_ADJUST, -1);
    push_hmi(ODJ_HMI_ENCO_3_TONE_1, ODJ_HMI_EVENT_PRESS);  // 274
    push_hmi(ODJ_HMI_PB_5_NAV, ODJ_HMI_EVENT_PRESS);       // nothing active
    odj_control_transform_hmi_events();
    auto ui = take(odj_ui_event_ring());
    auto deck = take(odj_deck_event_ring());
    ASSERT_EQ(ui.size(), 1u);
    EXPECT_EQ(ui[0].id, ODJ_UI_CONTROL_OUT_ADJUST_0);
    EXPECT_EQ(ui[0].i_val, -1);
    ASSERT_EQ(deck.size(), 1u);
    EXPECT_EQ(deck[0].id, ODJ_DECK_EXT_CONTROL_FILTER_RESET);
    // Equal indices mean an empty ring, so the two dropped events were consumed as well and will
    // not come up again in the next cycle.
    EXPECT_EQ(odj_hmi_input_event_ring()->read_ind, odj_hmi_input_event_ring()->write_ind);
}

// The UI falls behind (a slow frame during a jog turn): the writer never takes a slot the reader
// has not finished with. The oldest unread events stay whole and in order, the newest are dropped,
// and once the reader has caught up the ring takes events again.
TEST_F(ControlCycle, AFullRingKeepsTheOldestEventsAndDropsTheNewest) {
    struct Case {
        int written;
        int kept;
    };
    // The cases step across the limit of 23 unread events: 23 all fit, and of 24 the last is
    // refused. As equal indices mean empty, the write index may not catch up with the read index
    // from behind.
    for (const Case &c : {Case{22, 22}, Case{23, 23}, Case{24, 23}, Case{25, 23}, Case{60, 23}}) {
        SCOPED_TRACE(c.written);
        odj_clear_controls();
        odj_control_event_ring_t *ring = odj_ui_event_ring();
        int accepted = 0;
        for (int i = 0; i < c.written; ++i) {
            odj_control_event_t e{};
            // Ties the id to the value, so an even value must come with the first id and an odd
            // one with the second. A slot overwritten in part would break the pair.
            e.id = odj_control_id_t(ODJ_UI_CONTROL_JOG_ADJUST_0 + i % 2);  // ids alternate with the values
            e.i_val = i;
            // A push returns whether the event was taken, so this counts the accepted ones: 60
            // written gives 23, and the refused pushes must leave the stored events alone.
            accepted += ring->push(e);
        }
        EXPECT_EQ(accepted, c.kept);

        // The view stack's way of reading.
        std::vector<int> got;
        // Both indices are taken once, before the walk. The read index names the slot read last,
        // so the loop steps forward before it reads and ends after reading slot `w`.
        const int r = odj_ui_event_read_ind(), w = odj_ui_event_write_ind();
        for (int i = r; i != w;) {
            i = odj_control_ring_next(i);
            const odj_control_event_t *e = odj_ui_event(i);
            EXPECT_EQ(e->id, ODJ_UI_CONTROL_JOG_ADJUST_0 + e->i_val % 2) << "slot " << i;
            got.push_back(e->i_val);
        }
        // Moved only after the slots have been read, because this is what gives them back to the
        // writer.
        odj_set_ui_event_read_ind(w);
        std::vector<int> want(c.kept);
        // The kept events are the first ones written, so with 60 written the values must be 0 to
        // 22 in order.
        for (int i = 0; i < c.kept; ++i) want[i] = i;
        EXPECT_EQ(got, want);

        odj_control_event_t next{};
        next.id = ODJ_UI_CONTROL_NAV_PRESS_0;
        EXPECT_TRUE(ring->push(next)) << "room again once read";
        auto after = take(ring);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].id, ODJ_UI_CONTROL_NAV_PRESS_0);
    }
}

TEST_F(ControlCycle, DeckEventsAreHandedOnInTheSameCycle) {
    // Static, as the handler is a lambda without captures; cleared below because they keep their
    // contents if the test runs again.
    static std::vector<std::pair<int, int>> calls;
    static std::vector<odj_control_event_t> seen;
    calls.clear();
    seen.clear();
    odj_control_set_deck_event_handler([](int start, int end) {
        calls.push_back({start, end});
        for (int i = start; i != end;) {
            i = odj_control_ring_next(i);
            // Copies the event, since its slot may be written again once the ring's read index has
            // moved past it.
            seen.push_back(*odj_deck_event(i));
        }
    });
    odj_activate_control(ODJ_DECK_CONTROL_XFADE);
    odj_hmi_state_window()->xfade_state = 200;  // from 0: a move
    odj_control_cycle_step();                   // wakes the fader
    EXPECT_TRUE(calls.empty());
    odj_control_cycle_step();
    ASSERT_EQ(calls.size(), 1u);
    // The handler gets the index read last and the index written last, so (0, 1) means slot 1
    // alone.
    EXPECT_EQ(calls[0], std::make_pair(0, 1));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, ODJ_DECK_CONTROL_XFADE);
    EXPECT_EQ(seen[0].i_val, 200);
    // The cycle has moved the read index on to the end it handed over, which is why the next step
    // makes no further call.
    EXPECT_EQ(odj_deck_event_ring()->read_ind, 1u);
    odj_control_cycle_step();
    EXPECT_EQ(calls.size(), 1u);  // nothing new, no call
}

TEST_F(ControlCycle, DeckEventsWithoutAHandlerAreDropped) {
    odj_activate_control(ODJ_DECK_CONTROL_XFADE);
    odj_hmi_state_window()->xfade_state = 200;
    // The first step wakes the fader, the second produces the event and the third has nothing to
    // add.
    for (int i = 0; i < 3; ++i) odj_control_cycle_step();
    EXPECT_EQ(odj_deck_event_ring()->read_ind, odj_deck_event_ring()->write_ind);
    // Shows that an event was really written; otherwise the equal indices above could just be two
    // zeros.
    EXPECT_EQ(odj_deck_event_ring()->write_ind, 1u);
}

// The earlier generations' cycles come every 400 us, the current one's every 800 us (the
// simulator learns the period from the scan); only the earliest's are timed in the control
// thread's tags, even while timing is off.
TEST_F(ControlCycle, TheEarlierGenerationsRunTwiceAsOftenAndTheEarliestTimesEveryCycle) {
    struct Case {
        odj_sdk_generation_t gen;
        uint64_t sleep_ns;
        bool timed;
    };
    const Case cases[] = {{ODJ_SDK_GEN_EARLIEST, 400000, true},
                          {ODJ_SDK_GEN_EARLIER, 400000, false},
                          {ODJ_SDK_GEN_CURRENT, 800000, false}};
    TestPanel panel;
    ASSERT_TRUE(panel.ok());
    // A second mapping of the window that TestPanel keeps private, needed here to read the scan
    // period that the cycle publishes.
    auto *window = static_cast<odj_pc_panel_window_t *>(
        odj_platform_map_window(ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE));
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.gen));
        odj_set_sdk_generation(c.gen);
        odj_perf_init(8);
        // Timing must be off at this point, or the cycles timed for the earliest generation would
        // not show that it ignores the switch.
        EXPECT_FALSE(odj_perf_enabled());
        EXPECT_EQ(odj_control_cycle_sleep_ns(), c.sleep_ns);
        testing::internal::CaptureStdout();  // every tag taken prints "new tag"
        for (int i = 0; i < 3; ++i) odj_control_cycle_step();
        testing::internal::GetCapturedStdout();
        // Read after the steps, because it is the scan inside the cycle that publishes the period.
        EXPECT_EQ(window->scan_period_ns.load(), c.sleep_ns);
        odj_test_expect_timed_cycles(ODJ_PERF_TAG_CONTROL_CYCLE, c.timed, 3);
    }
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
}

TEST_F(ControlCycle, AResetMakesTheNextCyclesCountZero) {
    // Used as a base, so the test does not depend on the counter starting from zero.
    const uint32_t start = odj_control_cycle_count();
    for (int i = 0; i < 3; ++i) odj_control_cycle_step();
    EXPECT_EQ(odj_control_cycle_count(), start + 3);
    // Only asks for the reset: the next step carries it out and itself leaves the count at 0, and
    // the step after that makes it 1.
    odj_control_cycle_request_reset();
    odj_control_cycle_step();
    EXPECT_EQ(odj_control_cycle_count(), 0u);
    odj_control_cycle_step();
    EXPECT_EQ(odj_control_cycle_count(), 1u);
}

// The earlier generation keeps no cycle count (it has no performance widget): its cycles leave the
// counter where it was, and a reset request changes nothing either.
TEST_F(ControlCycle, OnlyTheEarlierGenerationKeepsNoCycleCount) {
    struct Case {
        odj_sdk_generation_t gen;
        uint32_t after_three, after_reset_and_one;
    };
    // The current and earliest generations count three cycles and then show 0, because the cycle
    // that carries out the reset does not count itself. The earlier one stays at 0 throughout.
    const Case cases[] = {{ODJ_SDK_GEN_CURRENT, 3, 0}, {ODJ_SDK_GEN_EARLIEST, 3, 0}, {ODJ_SDK_GEN_EARLIER, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.gen));
        // The expected counts are absolute, so the counter must start from zero in each case. The
        // reset also drops the HMI window and the input machines, hence the new initialisation
        // after it.
        odj_controls_reset_for_test();
        odj_control_hmi_input_init();
        odj_set_sdk_generation(c.gen);
        testing::internal::CaptureStdout();  // the earliest's tags say "new tag"
        for (int i = 0; i < 3; ++i) odj_control_cycle_step();
        const uint32_t after_three = odj_control_cycle_count();
        odj_control_cycle_request_reset();
        odj_control_cycle_step();
        const uint32_t after_reset = odj_control_cycle_count();
        testing::internal::GetCapturedStdout();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        EXPECT_EQ(after_three, c.after_three);
        EXPECT_EQ(after_reset, c.after_reset_and_one);
    }
}

// Slots 0 to 4 exist, so 5 and -1 are refused, as is an id past the last one. A refused
// registration must not make its id active, which is checked before the same id is registered
// successfully in slot 4.
TEST_F(ControlCycle, SpecialHandlerSlots) {
    auto cb = [](odj_control_event_t *) {};
    EXPECT_EQ(odj_register_special_control_handler(5, ODJ_UI_CONTROL_OUT_PRESS_2, cb), ODJ_ERROR_BAD_COMMAND);
    EXPECT_EQ(odj_register_special_control_handler(-1, ODJ_UI_CONTROL_OUT_PRESS_2, cb), ODJ_ERROR_BAD_COMMAND);
    EXPECT_EQ(odj_register_special_control_handler(0, odj_control_id_t(318), cb), ODJ_ERROR_BAD_COMMAND);
    EXPECT_FALSE(odj_control_is_active(ODJ_UI_CONTROL_OUT_PRESS_2));
    EXPECT_EQ(odj_register_special_control_handler(4, ODJ_UI_CONTROL_OUT_PRESS_2, cb), ODJ_ERROR_OKAY);
    EXPECT_TRUE(odj_control_is_active(ODJ_UI_CONTROL_OUT_PRESS_2));
    const odj_special_control_handler_t *h = odj_special_control_handler(4);
    EXPECT_EQ(h->id, ODJ_UI_CONTROL_OUT_PRESS_2);
    EXPECT_TRUE(h->active);
    EXPECT_EQ(odj_special_control_handler(5), nullptr);
    // Clears the active table, including an id that a special handler had put there.
    odj_deactivate_all_controls();
    EXPECT_FALSE(odj_control_is_active(ODJ_UI_CONTROL_OUT_PRESS_2));
}

// ---- The area's reset ----------------------------------------------------------------------------

bool g_called = false;
// This and note_map set the same flag; a check clears it before it provokes a call, so the flag
// then tells whether a callback is still installed.
void note_call(int, int) { g_called = true; }
void note_map(odj_control_map_id_t) { g_called = true; }
void no_op(odj_control_event_t *) {}

// Inside this template and the next, `Ring` is the template parameter and hides the enum of that
// name.
template <typename Ring>
bool ring_at_start_up(Ring *ring) {
    return ring->write_ind.load() == 0 && ring->read_ind.load() == 0;
}
template <typename Ring>
void push_one(Ring *ring) {
    (void)ring->push({});
}

// Covers the fields of the input records one by one. The "input machines" part needs this to be
// false after odj_control_hmi_input_init, so at least one field must differ once the machines are
// set up.
bool inputs_at_start_up() {
    for (int i = 0; i < ODJ_HMI_CONTROL_ID_COUNT; ++i) {
        const odj_hmi_input_state_t *in = odj_hmi_input_state(i);
        if (in->id != 0 || in->current_state != ODJ_HMI_STATE_IDLE || in->adjust_prev_val.load() != 0 ||
            in->adjust_hyst_val != 0 || in->long_press_timer != 0 || in->is_modifier)
            return false;
    }
    return true;
}

// Each part of the area's state: how a run changes it, and whether it is as at start-up.
struct area_part_t {
    const char *what;
    // Called twice in a round, so it must be repeatable and must leave a visible change each time.
    void (*change)();
    // May itself change state: some checks step a cycle, activate a map or use up a request.
    bool (*at_start_up)();
};

const area_part_t kAreaParts[] = {
    {"active table", [] { odj_activate_control(ODJ_UI_CONTROL_TOGGLE_PANEL); },
     [] {
         for (int id = 0; id < ODJ_CONTROL_ID_COUNT; ++id)
             if (odj_control_is_active(id)) return false;
         return true;
     }},
    {"special handler slots",
     [] { ASSERT_EQ(odj_register_special_control_handler(2, ODJ_UI_CONTROL_TOGGLE_PANEL, no_op), ODJ_ERROR_OKAY); },
     [] {
         for (int i = 0; i < ODJ_SPECIAL_CONTROL_HANDLER_COUNT; ++i) {
             const odj_special_control_handler_t *h = odj_special_control_handler(i);
             if (h->id != 0 || h->cb || h->active) return false;
         }
         return true;
     }},
    {"HMI ring", [] { push_one(odj_hmi_input_event_ring()); },
     [] { return ring_at_start_up(odj_hmi_input_event_ring()); }},
    {"UI ring", [] { push_one(odj_ui_event_ring()); }, [] { return ring_at_start_up(odj_ui_event_ring()); }},
    {"deck ring", [] { push_one(odj_deck_event_ring()); }, [] { return ring_at_start_up(odj_deck_event_ring()); }},
    {"deck event handler", [] { odj_control_set_deck_event_handler(note_call); },
     [] {
         // A handler cannot be read back, so the check sends a deck event through one cycle and
         // sees whether anyone is called.
         g_called = false;
         push_one(odj_deck_event_ring());
         odj_control_cycle_step();
         return !g_called;
     }},
    {"map listener", [] { odj_control_set_map_listener(note_map); },
     [] {
         // Activating even the empty map would be reported to a listener, so silence means that
         // none is set.
         g_called = false;
         EXPECT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_NONE), ODJ_ERROR_OKAY);
         return !g_called;
     }},
    {"requested map", [] { odj_request_control_map(ODJ_CONTROL_MAP_MENU_BASE); },
     [] { return !odj_apply_requested_control_map(); }},
    {"cycle counter", [] { odj_control_cycle_step(); }, [] { return odj_control_cycle_count() == 0; }},
    {"cycle counter reset request", [] { odj_control_cycle_request_reset(); },
     [] {
         // A request still pending would bring the count to 0 in this step, while without one it
         // goes up by exactly one.
         const uint32_t before = odj_control_cycle_count();
         odj_control_cycle_step();
         return odj_control_cycle_count() == before + 1;  // counted on, not reset
     }},
    {"HMI window", [] { odj_control_hmi_input_init(); }, [] { return odj_hmi_state_window() == nullptr; }},
    {"input machines", [] { odj_control_hmi_input_init(); }, inputs_at_start_up},
    {"encoder scans", [] { odj_hmi_enco_scan_model(1)->presam = 3; },
     [] {
         for (int e = 0; e < ODJ_HMI_ENCODER_COUNT; ++e) {
             const odj_hmi_enco_scan_model_t *m = odj_hmi_enco_scan_model(e);
             if (m->cursam != 0 || m->presam != 0 || m->upval != 0) return false;
         }
         return true;
     }},
    {"modifier bitmap", [] { odj_hmi_set_modifier_bitmap(ODJ_HMI_NAV_MODIFIER_BIT); },
     [] { return odj_hmi_modifier_bitmap() == 0; }},
};

class ControlsReset : public ControlsTest {
protected:
    void TearDown() override {
        // Leaves nothing of the last part behind, neither its change nor what its check did, and
        // does so before the base fixture is taken down.
        odj_controls_reset_for_test();
        ControlsTest::TearDown();
    }
};

// Each part is checked on its own: a part's check may use the others (a cycle step, a map change).
TEST_F(ControlsReset, PutsEveryPartOfTheAreaBackAsAtStartUp) {
    for (const area_part_t &part : kAreaParts) {
        SCOPED_TRACE(part.what);
        odj_controls_reset_for_test();
        part.change();
        // Proves that the check can notice the change at all; without this, a check that always
        // passed would make the reset look complete.
        EXPECT_FALSE(part.at_start_up()) << "the change shows";
        // Made again because the check may have undone it: the one for the requested map applies
        // the request, and the reset would then have nothing left to clear.
        part.change();
        odj_controls_reset_for_test();
        EXPECT_TRUE(part.at_start_up());
    }
}

}  // namespace
