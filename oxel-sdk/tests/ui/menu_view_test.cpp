// The menu view: the jog's filter stepped per frame, section jumps, move mode, removal, edit mode,
// the back row and rebuilding a list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "ui_test_support.h"

namespace {

// What the menu asked of its items and header.
struct calls_t {
    // Counts runs of the row handler, whatever the event id, so a test can tell an event handed to
    // the row from one the menu kept.
    int item_events = 0;
    int enters = 0;
    int exits = 0;
    int backs = 0;
    // The menu passed to the last back handler, null until one has run.
    odj_view_t *back_menu = nullptr;
};
// The handlers below are plain function pointers with no context argument, so they record into
// this one global. SetUp clears it, because it outlives each test.
calls_t calls;

// Leaves the event's blocked flag alone, so any consumption a test sees after this handler has run
// comes from the menu itself.
void count_item_event(odj_view_t *, odj_control_event_t *) { calls.item_events++; }
void count_enter(odj_view_t *) { calls.enters++; }
void count_exit(odj_view_t *) { calls.exits++; }
void count_back(odj_view_t *menu) {
    calls.backs++;
    calls.back_menu = menu;
}

// Value-initialised, so blocked starts out false and a true value afterwards was set while the
// event was being handled.
odj_control_event_t event(odj_control_id_t id, int32_t i_val = 0) {
    odj_control_event_t e{};
    e.id = id;
    e.i_val = i_val;
    return e;
}

// Fixture for the menu tests. make_menu builds a menu whose rows and header report into calls,
// handle feeds it one event directly, and the small accessors read the state that results. Work
// the menu leaves to its draw, such as showing the back glyph or restoring a selection, needs a
// frames() call before it can be checked.
class MenuViewTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        calls = {};
    }
    void TearDown() override {
        // The generation is process-wide and several tests change it. Restoring it here, rather
        // than at the end of those tests, also covers a test that an ASSERT ends early.
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjUiTest::TearDown();
    }

    // A full-screen menu, shown at once, with `rows` items; "S" in `layout` adds a section row.
    odj_view_t *make_menu(const std::string &layout, odj_menu_view_header_back_style_t back = {}, bool header = false) {
        const odj_rect_t frame{0, 0, 128, 64};
        odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &frame);
        // Asking for a back style implies a header. With neither, the menu has no header view at
        // all, and header() must not be called on it.
        if (header || back != ODJ_MENU_HEADER_BACK_STYLE_NONE) {
            odj_view_t *h = odj_new_menu_header("h", "Header", ODJ_MENU_HEADER_STYLE_NORMAL, back);
            // Replaces the header's back handler, so going back is only counted and the menu stays
            // on screen for further checks.
            odj_menu_header_state(h)->handle_back = count_back;
            odj_menu_view_add_header(menu, h);
        }
        for (char c : layout) {
            // Any character other than 'S' makes an item; the tests write 'i'. Section rows take
            // no scroll index: in "SiiSi" the items are 0, 1 and 2.
            if (c == 'S') {
                odj_menu_view_add_section(menu, odj_new_menu_section("Section"));
            } else {
                odj_view_t *item = odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_CUSTOM);
                // Only rows made here report to calls. Rows that a test adds itself keep their own
                // handler and are not counted.
                item->handle_control_event = count_item_event;
                odj_menu_view_add_item(menu, item);
            }
        }
        odj_push_subview(odj_root_view(), menu, false);
        return menu;
    }
    static odj_menu_view_state_t *st(odj_view_t *menu) { return odj_menu_view_state(menu); }
    static odj_menu_item_view_state_t *item(odj_view_t *menu, int index) {
        // The index must be that of an existing item. The lookup gives null past the last row, and
        // -1 is the back row, which belongs to the header.
        return odj_menu_item_state(odj_menu_view_item_at_scroll_index(menu, index));
    }
    static odj_menu_header_view_state_t *header(odj_view_t *menu) {
        return odj_menu_header_state(st(menu)->header_view);
    }
    // Hands one event straight to the menu, with no queue and no frame in between, and returns
    // whether it was consumed. An event that comes back false is left for other views.
    static bool handle(odj_view_t *menu, odj_control_id_t id, int32_t i_val = 0) {
        odj_control_event_t e = event(id, i_val);
        odj_menu_handle_control(menu, &e);
        return e.blocked;
    }
    // Collects all highlighted rows instead of testing one, so comparing with a single index also
    // proves that no previously selected row kept its highlight.
    static std::vector<int> hilited(odj_view_t *menu) {
        std::vector<int> out;
        for (int i = 0; i < st(menu)->item_count; ++i)
            if (item(menu, i)->is_hilite) out.push_back(i);
        return out;
    }
};

// ---- the jog's filter ----------------------------------------------------------------------------------

struct filter_case {
    const char *name;
    int start;                // selected before the turn
    std::vector<int> bursts;  // one jog event per frame, then the filter is left to settle
    bool back_row;
    int want_index;
    float want_peak_move;  // the largest distance the position travels from the start
};

// Runs each case at 115 Hz and at 20 Hz and compares the positions frame by frame. Both runs get
// the same number of frames, so any scaling by elapsed time would make the trajectories differ.
TEST_F(MenuViewTest, JogFilterMovesTheSelectionTheSameWayAtAnyRefreshRate) {
    const filter_case cases[] = {
        {"a lone step nudges and springs back", 0, {1}, false, 0, 0.216f},
        {"two steps spring back", 0, {2}, false, 0, 0.4616f},
        {"two single steps in a row spring back", 2, {1, 1}, false, 2, 0.0f},
        {"a burst of three advances one row", 0, {3}, false, 1, 0.0f},
        {"three single steps in a row advance one row", 0, {1, 1, 1}, false, 1, 0.0f},
        {"a long burst stops on the last row", 3, {12}, false, 4, 0.0f},
        {"turning above the first row stops on it", 0, {-6}, false, 0, 0.0f},
        {"with a back row it stops on the back row", 0, {-3}, true, -1, 0.0f},
        {"and no further", 0, {-12}, true, -1, 0.0f},
    };
    // After 120 frames at 5 % each, about 0.95^120 = 0.002 of a gap is left, well inside the 0.02
    // tolerance used for the resting position.
    constexpr int kSettle = 120;  // the spring closes 5 % of the gap a frame
    for (const filter_case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> trajectory[2];
        for (int r = 0; r < 2; ++r) {
            odj_ui_set_refresh_hz(r == 0 ? 115 : 20);
            odj_view_t *menu =
                make_menu("iiiii", c.back_row ? ODJ_MENU_HEADER_BACK_STYLE_BACK : ODJ_MENU_HEADER_BACK_STYLE_NONE);
            odj_menu_view_set_scroll_index(menu, c.start);
            frames(1);
            for (size_t f = 0; f < c.bursts.size() + kSettle; ++f) {
                // One burst is a single event carrying several steps, so {3} and {1, 1, 1} turn
                // equally far but spread it over one frame or three. Once the bursts run out, the
                // remaining frames only let the filter settle.
                if (f < c.bursts.size()) odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, c.bursts[f]);
                frames(1);
                trajectory[r].push_back(st(menu)->scroll_filter.position);
            }
            EXPECT_EQ(st(menu)->scroll_index, c.want_index);
            EXPECT_NEAR(st(menu)->scroll_filter.position, float(c.want_index), 0.02f) << "the filter came to rest";
            EXPECT_EQ(st(menu)->scroll_filter.velocity, 0.0f);
            // On the back row, index -1, there is no item to carry the highlight.
            if (c.want_index >= 0) {
                EXPECT_EQ(hilited(menu), std::vector<int>{c.want_index});
            }
            // Zero means the peak is not checked, not that nothing moves. The cases with a value
            // start on row 0 and turn forward, so the largest positive offset is the peak: 0.4616
            // for two steps, short of half a row.
            if (c.want_peak_move > 0) {
                float peak = 0;
                for (float p : trajectory[r]) peak = std::max(peak, p - float(c.start));
                EXPECT_NEAR(peak, c.want_peak_move, 0.002f);
            }
            // Each run pushes a new menu onto the same root view, so the old one goes first, and a
            // frame completes its removal before the next run.
            odj_remove_subview_of(odj_root_view(), menu);
            frames(1);
        }
        // Exact float equality is intended: the same inputs over the same number of frames must
        // give identical values, not merely close ones.
        EXPECT_EQ(trajectory[0], trajectory[1]) << "the filter is stepped per frame, not per second";
    }
}

// With no rows the index falls to -1 whether or not a header exists. The jog release is still
// consumed there, while the navigation button is the menu's only if there is a header to go back
// from.
TEST_F(MenuViewTest, EmptyMenuLandsOnTheBackRowOrOnNothing) {
    odj_view_t *with_back = make_menu("", ODJ_MENU_HEADER_BACK_STYLE_BACK);
    frames(1);
    EXPECT_EQ(st(with_back)->scroll_index, -1);
    EXPECT_FALSE(header(with_back)->back_hidden) << "show_back was raised and the header drew it";

    odj_view_t *bare = make_menu("");
    frames(1);
    // Without a header there is no back glyph to ask for, and selecting there does nothing.
    EXPECT_EQ(st(bare)->scroll_index, -1);
    EXPECT_TRUE(handle(bare, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_FALSE(handle(bare, ODJ_UI_CONTROL_NAV_RELEASE_0)) << "no header: the button is not the menu's";
    EXPECT_EQ(calls.item_events + calls.backs, 0);

    // Rows arriving later take the selection off the back row again.
    odj_menu_view_add_item(bare, odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
    // The selection moves at the next frame, not inside the add, so the index is read after it.
    frames(1);
    EXPECT_EQ(st(bare)->scroll_index, 0);
    EXPECT_EQ(hilited(bare), std::vector<int>{0});
}

// ---- the back row --------------------------------------------------------------------------------------

TEST_F(MenuViewTest, BackRowRaisesShowAndHideAndSelectingItGoesBack) {
    // The menu opens on row 0 with the back glyph hidden. Changing the index only raises show_back
    // or hide_back on the header, and back_hidden follows when the header is drawn, hence a frame
    // before each check of it.
    odj_view_t *menu = make_menu("iii", ODJ_MENU_HEADER_BACK_STYLE_BACK);
    frames(1);
    ASSERT_TRUE(st(menu)->has_back);
    EXPECT_TRUE(header(menu)->back_hidden);

    odj_menu_view_set_scroll_index(menu, -1);
    EXPECT_TRUE(header(menu)->show_back);
    EXPECT_FALSE(item(menu, 0)->is_hilite);
    frames(1);
    EXPECT_FALSE(header(menu)->back_hidden);

    // Selecting on the back row blinks the header and runs its back handler with the menu.
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_EQ(calls.backs, 1);
    EXPECT_EQ(calls.back_menu, menu);
    EXPECT_TRUE(header(menu)->is_blinking);
    EXPECT_EQ(calls.item_events, 0);

    odj_menu_view_set_scroll_index(menu, 0);
    EXPECT_TRUE(header(menu)->hide_back);
    EXPECT_TRUE(item(menu, 0)->is_hilite);
    frames(1);
    EXPECT_TRUE(header(menu)->back_hidden);
}

TEST_F(MenuViewTest, NavigationReleaseGoesBackFromAnyRowAndReportsAnOpenEditMode) {
    odj_view_t *menu = make_menu("iii", ODJ_MENU_HEADER_BACK_STYLE_BACK);
    // Row 2 is neither the back row nor next to it, which shows that the button goes back without
    // first scrolling up.
    odj_menu_view_set_scroll_index(menu, 2);
    st(menu)->input_mode = ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_NAV_RELEASE_0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "exit edit mode on close\n");
    EXPECT_EQ(calls.backs, 1);
    EXPECT_TRUE(header(menu)->is_blinking);
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS) << "reported, not left";
}

// Going back says so in the earlier generations, each in its own words: the earliest names the NAV
// release, the back row's jog release and the back handler it runs; the earlier one the menu's input
// mode on NAV; today's says nothing.
TEST_F(MenuViewTest, GoingBackPrintsEachGenerationsOwnLines) {
    // Expected output for the two ways of going back, compared exactly: an empty string means that
    // nothing may be printed.
    const struct {
        odj_sdk_generation_t gen;
        const char *nav_release;
        const char *back_row_release;
    } cases[] = {
        {ODJ_SDK_GEN_CURRENT, "", ""},
        {ODJ_SDK_GEN_EARLIER, "nav menu input mode: 0\n", ""},
        {ODJ_SDK_GEN_EARLIEST, "handling nav release\nhandle_back\n", "handling back jog release\nhandle_back\n"},
    };
    odj_view_t *menu = make_menu("ii", ODJ_MENU_HEADER_BACK_STYLE_BACK);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.gen));
        odj_set_sdk_generation(c.gen);
        calls = {};
        // Row 1 is an ordinary row, so the navigation release is what goes back here. The jog
        // release further down has to be sent from index -1, where it means back instead of
        // select.
        odj_menu_view_set_scroll_index(menu, 1);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_NAV_RELEASE_0));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.nav_release);
        odj_menu_view_set_scroll_index(menu, -1);
        // A second capture keeps the lines of the two releases apart, so a line printed by the
        // wrong one cannot go unnoticed.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.back_row_release);
        // One back from the navigation release and one from the jog release; calls was cleared at
        // the top of this pass.
        EXPECT_EQ(calls.backs, 2) << "back, whatever it prints";
    }
}

// Without the flag, an id that the menu does not use never reaches the row. With it the row gets
// the FN release and, as there is no header, the navigation release too: two events, neither
// consumed because the counting handler does not block.
TEST_F(MenuViewTest, ARowThatCapturesAllEventsGetsWhatTheMenuLeaves) {
    odj_view_t *menu = make_menu("ii");
    odj_menu_view_set_scroll_index(menu, 1);
    EXPECT_FALSE(handle(menu, ODJ_UI_CONTROL_FN_1_RELEASE_0));
    EXPECT_EQ(calls.item_events, 0);

    item(menu, 1)->captures_all_events = true;
    EXPECT_FALSE(handle(menu, ODJ_UI_CONTROL_FN_1_RELEASE_0)) << "consumed only if the row says so";
    EXPECT_FALSE(handle(menu, ODJ_UI_CONTROL_NAV_RELEASE_0)) << "no header: the button goes to the row";
    EXPECT_EQ(calls.item_events, 2);
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_ADJUST_0, 1)) << "the menu's own ids stay the menu's";
    EXPECT_EQ(calls.item_events, 2);

    // Built by hand because handle() starts from an unblocked event. Unblocked, this release would
    // select row 1 and raise the count to 3.
    odj_control_event_t blocked = event(ODJ_UI_CONTROL_JOG_RELEASE_0);
    blocked.blocked = true;
    odj_menu_handle_control(menu, &blocked);
    EXPECT_EQ(calls.item_events, 2) << "a consumed event is ignored";
}

// ---- section jumps -----------------------------------------------------------------------------------

TEST_F(MenuViewTest, TurningWhilePressedJumpsBetweenSections) {
    // A start row, a turn direction and the row expected afterwards, as scroll indices that skip
    // the section rows.
    struct jump {
        int from, dir, want;
    };
    // Sections: {0, 1}, {2, 3}, {4}.
    const jump jumps[] = {
        {0, 1, 2},  {1, 1, 2},  {3, 1, 4},   // forward: the first row of the next section
        {4, 1, 4},                           // nothing after the last section
        {3, -1, 1}, {2, -1, 1}, {4, -1, 3},  // backward: the last row of the previous section
        {0, -1, 0}, {1, -1, 1},              // nothing before the first section
        {2, 0, 2},
    };
    // Every case reuses this menu, since each sets its own start row. From 3 a turn back lands on
    // 1, the last row of the section above, while from 1 it stays on 1 and does not go to the
    // section's first row.
    odj_view_t *menu = make_menu("SiiSiiSi");
    for (const jump &j : jumps) {
        SCOPED_TRACE(testing::Message() << "from " << j.from << " dir " << j.dir);
        odj_menu_view_set_scroll_index(menu, j.from);
        EXPECT_FALSE(handle(menu, ODJ_UI_CONTROL_JOG_ADJUST_1, j.dir)) << "left for views below";
        EXPECT_EQ(st(menu)->scroll_index, j.want);
        // The jump has to move the filter's position along with the index. If the position stayed
        // at the old row, the next frames would work from there and undo the jump.
        EXPECT_EQ(st(menu)->scroll_filter.position, float(j.want)) << "the filter does not pull it back";
    }
}

TEST_F(MenuViewTest, SectionJumpsNeedARowToStartFromAndACurrentGeneration) {
    odj_view_t *menu = make_menu("SiiSii", ODJ_MENU_HEADER_BACK_STYLE_BACK);
    odj_menu_view_set_scroll_index(menu, -1);
    handle(menu, ODJ_UI_CONTROL_JOG_ADJUST_1, 1);
    EXPECT_EQ(st(menu)->scroll_index, -1);

    // From row 0 the current generation would jump to row 2, the first of the second section. The
    // earlier one leaves the index where it is.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    odj_menu_view_set_scroll_index(menu, 0);
    handle(menu, ODJ_UI_CONTROL_JOG_ADJUST_1, 1);
    EXPECT_EQ(st(menu)->scroll_index, 0);
}

// ---- move mode ------------------------------------------------------------------------------------------

TEST_F(MenuViewTest, MovingARowSwapsItsPlaceExactlyAndStopsAtTheBounds) {
    // Puts the menu into move mode by setting its state directly: row 2 is being moved and may
    // travel between indices 1 and 3. The view pointer is kept because the row's index changes as
    // it moves, while the view stays the same.
    odj_view_t *menu = make_menu("iiiii");
    odj_view_t *moving = odj_menu_view_item_at_scroll_index(menu, 2);
    odj_menu_view_state_t *s = st(menu);
    odj_menu_view_set_scroll_index(menu, 2);
    s->input_mode = ODJ_MENU_INPUT_MODE_EDIT_ITEM_POSITION;
    s->move_item_index = 2;
    s->edit_item_move_top_index = 1;
    s->edit_item_move_bottom_index = 3;

    // Sends single steps, one event each, so that the moved row crosses its neighbours one at a
    // time.
    auto turn = [&](int steps) {
        for (int i = 0; i < std::abs(steps); ++i)
            EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_ADJUST_0, steps > 0 ? 1 : -1));
    };
    auto rows = [&] {  // the rows' y from the top, in scroll index order
        std::vector<float> ys;
        for (int i = 0; i < s->item_count; ++i) ys.push_back(odj_menu_view_item_at_scroll_index(menu, i)->frame.y);
        return ys;
    };
    // Five rows of 9 pixels with no section between them, so the row at index n sits at y = 9n.
    // The list must read like this after every swap, whichever view holds the place.
    const std::vector<float> packed{0, 9, 18, 27, 36};

    turn(2);
    EXPECT_EQ(odj_menu_item_state(moving)->scroll_index, 2) << "two steps are not half a row";
    turn(1);
    EXPECT_EQ(odj_menu_item_state(moving)->scroll_index, 3);
    EXPECT_EQ(moving->frame.y, 27.0f);
    EXPECT_EQ(rows(), packed) << "the rows stay packed";
    EXPECT_EQ(s->scroll_index, 3);
    EXPECT_EQ(s->scroll_filter.position, 3.0f);
    EXPECT_EQ(hilited(menu), std::vector<int>{3});

    // Ten steps would be enough to pass row 4, but the bottom index is 3. The events are still
    // consumed at the bound, as turn() checks.
    turn(10);
    EXPECT_EQ(odj_menu_item_state(moving)->scroll_index, 3) << "the bottom bound holds";

    turn(-15);
    EXPECT_EQ(odj_menu_item_state(moving)->scroll_index, 1) << "the top bound holds";
    EXPECT_EQ(moving->frame.y, 9.0f);
    EXPECT_EQ(rows(), packed);

    // A release in move mode ends it.
    item(menu, 1)->edit_enabled = true;
    item(menu, 1)->exit_edit_mode = count_exit;
    s->edit_enabled = true;
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_EQ(calls.exits, 1);
    EXPECT_EQ(s->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);
}

// ---- removing rows ---------------------------------------------------------------------------------------

TEST_F(MenuViewTest, RemovingARowClosesTheGapAndRenumbersTheRest) {
    // The rows start at y = 0, 9 and 18, the section at 27 and the last item at 36, which is index
    // 3 because the section has none. Removing index 1 pulls everything below it up by 9.
    odj_view_t *menu = make_menu("iiiSi");
    odj_view_t *last = odj_menu_view_item_at_scroll_index(menu, 3);
    odj_view_t *third = odj_menu_view_item_at_scroll_index(menu, 2);
    // Reaches the section as the fourth child, since it has no scroll index to look it up by. This
    // relies on children being linked in the order they were added, which the type check confirms.
    odj_view_t *section = st(menu)->scroll_view->subviews->next->next->next;
    ASSERT_EQ(section->type, ODJ_VIEW_MENU_SECTION);

    // Refused without any change: the back row's index, a lower one, the first index past the end
    // (4 with four items) and one far beyond it.
    for (int refused : {-1, -5, 4, 9}) {
        odj_menu_view_remove_item_at_scroll_index(menu, refused);
        EXPECT_EQ(st(menu)->item_count, 4) << refused;
    }

    odj_menu_view_remove_item_at_scroll_index(menu, 1);
    EXPECT_EQ(st(menu)->item_count, 3);
    EXPECT_EQ(odj_menu_view_item_at_scroll_index(menu, 1), third);
    EXPECT_EQ(third->frame.y, 9.0f);
    EXPECT_EQ(section->frame.y, 18.0f);
    EXPECT_EQ(odj_menu_view_item_at_scroll_index(menu, 2), last);
    EXPECT_EQ(last->frame.y, 27.0f);
    EXPECT_EQ(odj_menu_view_item_at_scroll_index(menu, 3), nullptr);
    odj_point_t size{};
    odj_scroll_view_get_size(st(menu)->scroll_view, &size);
    // Three items and a section at 9 pixels each. The scrollable height must shrink with the list,
    // or it could be scrolled past its last row.
    EXPECT_EQ(size.y, 36.0f);
    frames(1);  // the removed row is freed with the frame
}

// ---- edit mode ----------------------------------------------------------------------------------------------

class MenuEditTest : public MenuViewTest {
protected:
    // Edit mode needs permission from both the menu and the row, so both are granted on row 1.
    // Tests withdraw one of them or change the row's action to reach the other paths.
    void SetUp() override {
        MenuViewTest::SetUp();
        menu = make_menu("iii");
        odj_menu_view_set_scroll_index(menu, 1);
        st(menu)->edit_enabled = true;
        row = item(menu, 1);
        row->edit_enabled = true;
        row->enter_edit_mode = count_enter;
        row->exit_edit_mode = count_exit;
    }
    odj_view_t *menu = nullptr;
    // State of the item at index 1, owned by the menu's view and valid only while that item
    // exists.
    odj_menu_item_view_state_t *row = nullptr;
};

// The first release enters and the second does two things: it hands the event to the row, which
// can then read the chosen option, and it leaves the mode through the row's exit handler.
TEST_F(MenuEditTest, AReleaseEntersOptionsModeAndASelectingReleaseLeavesIt) {
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS);
    EXPECT_EQ(st(menu)->edit_item, odj_menu_view_item_at_scroll_index(menu, 1));
    EXPECT_EQ(calls.enters, 1);
    EXPECT_EQ(calls.item_events, 0) << "entering is not selecting";
    EXPECT_FALSE(row->is_blinking);

    // Other ids of the select group change nothing.
    for (odj_control_id_t id : {ODJ_UI_CONTROL_JOG_PRESS_2, ODJ_UI_CONTROL_JOG_RELEASE_1, ODJ_UI_CONTROL_JOG_ADJUST_2})
        EXPECT_TRUE(handle(menu, id));
    EXPECT_EQ(calls.item_events, 0);

    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_EQ(calls.item_events, 1) << "the row reads the chosen option";
    EXPECT_EQ(calls.exits, 1);
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);
}

TEST_F(MenuEditTest, ChoosingStartMoveLeavesTheModeToTheRowsHandler) {
    // With this action the second release still reaches the row, but the menu does not run the
    // exit handler or reset the mode. The counting handler does nothing with the move, so the
    // options mode remains.
    row->edit_action = ODJ_MENU_ITEM_ACTION_START_MOVE;
    handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0);
    handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_EQ(calls.item_events, 1);
    EXPECT_EQ(calls.exits, 0);
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS);
}

// The handler that starts the move marks its row as moving: the menu goes by the option chosen.
TEST_F(MenuEditTest, ARowMarkedMovingByItsHandlerIsNotTakenOutOfEditMode) {
    row->edit_action = ODJ_MENU_ITEM_ACTION_START_MOVE;
    odj_menu_view_item_at_scroll_index(menu, 1)->handle_control_event = [](odj_view_t *item, odj_control_event_t *) {
        odj_menu_item_enter_move_mode(item);
    };
    handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0);
    handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0);
    // The action changed from START_MOVE to END_MOVE while the handler ran. The menu therefore has
    // to judge by the value from before the call, or it would no longer see that a move was
    // started.
    EXPECT_EQ(row->edit_action, ODJ_MENU_ITEM_ACTION_END_MOVE);
    EXPECT_EQ(calls.exits, 0);
}

TEST_F(MenuEditTest, WithLongPressToEditOnlyTheLongPressEnters) {
    st(menu)->long_press_to_edit = true;
    // The release is consumed but neither selects nor enters.
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);
    EXPECT_EQ(calls.item_events + calls.enters, 0);

    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_PRESS_2));
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS);
    EXPECT_EQ(calls.enters, 1);

    // Without it, the long press does not enter.
    st(menu)->long_press_to_edit = false;
    // Reset directly, without the exit handler, so that the next press starts from the normal
    // mode.
    st(menu)->input_mode = ODJ_MENU_INPUT_MODE_NORMAL;
    handle(menu, ODJ_UI_CONTROL_JOG_PRESS_2);
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);
}

// One permission alone is not enough: the first pass grants only the row's, the second only the
// menu's. In both, a release is a plain selection.
TEST_F(MenuEditTest, WithoutEditPermissionAReleaseSelectsAndBlinks) {
    for (bool menu_allows : {false, true}) {
        st(menu)->edit_enabled = menu_allows;
        row->edit_enabled = !menu_allows;
        // Cleared on every pass, otherwise the blink of the first pass would satisfy the check in
        // the second.
        row->is_blinking = false;
        const int before = calls.item_events;
        EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
        EXPECT_EQ(calls.item_events, before + 1);
        EXPECT_TRUE(row->is_blinking);
        EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);
        EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_PRESS_2));
        EXPECT_EQ(calls.item_events, before + 1) << "only the release selects";
    }
    EXPECT_EQ(calls.enters, 0);
}

// Both permissions are still granted by SetUp, yet no edit mode is entered. The long press and the
// release each reach the row, which makes two events, but only the release blinks it.
TEST_F(MenuEditTest, TheEarliestGenerationHandsEverySelectIdToTheRow) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST);
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_PRESS_2));
    EXPECT_FALSE(row->is_blinking);
    EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_RELEASE_0));
    EXPECT_TRUE(row->is_blinking);
    EXPECT_EQ(calls.item_events, 2);
    EXPECT_EQ(calls.enters, 0);
    EXPECT_EQ(st(menu)->input_mode, ODJ_MENU_INPUT_MODE_NORMAL);
}

TEST_F(MenuEditTest, ScrollingTheStripToItsEndsLeavesEditModeWhenTheRowAsks) {
    // One turn of the option strip: the option it starts from, the steps in a single event, and
    // whether the turn ends edit mode. A step moves the strip by 0.2 of an option, so five steps
    // make one whole option.
    struct strip {
        odj_menu_item_options_type_t type;
        bool scroll_to_exit;
        double start;
        int steps;
        bool leaves;
    };
    const strip strips[] = {
        {ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST, true, 1.0, -5, true},  // to option 0
        {ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST, true, 9.0, 5, true},   // to option 10, its last
        {ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST, true, 9.0, 5, false},   // 10 is not its last
        {ODJ_MENU_ITEM_OPTIONS_DJ_PLAYLIST, true, 10.0, 5, true},   // 11 is
        {ODJ_MENU_ITEM_OPTIONS_FILE, true, 9.0, 5, true},
        {ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST, true, 1.0, -2, false},   // 0.6 rounds to 1
        {ODJ_MENU_ITEM_OPTIONS_LIB_PLAYLIST, false, 1.0, -5, false},  // the row does not ask
        {ODJ_MENU_ITEM_OPTIONS_DJ_SONG_MENU, true, 0.0, -5, false},   // a strip without exits
    };
    for (const strip &c : strips) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " from " << c.start << " by " << c.steps);
        // Set again for each case, because a case that leaves has put the menu back into the
        // normal mode.
        st(menu)->input_mode = ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS;
        row->edit_options_type = c.type;
        row->scroll_to_exit_edit_mode = c.scroll_to_exit;
        row->edit_option_index = c.start;
        // The counter runs on across the cases, so each one compares the difference.
        const int exits = calls.exits;
        EXPECT_TRUE(handle(menu, ODJ_UI_CONTROL_JOG_ADJUST_0, c.steps));
        EXPECT_EQ(calls.exits - exits, c.leaves ? 1 : 0);
        EXPECT_EQ(st(menu)->input_mode, c.leaves ? ODJ_MENU_INPUT_MODE_NORMAL : ODJ_MENU_INPUT_MODE_EDIT_ITEM_OPTIONS);
        EXPECT_EQ(st(menu)->scroll_filter.jog_force, 0.0f) << "the strip, not the list, takes the turn";
    }
}

// ---- rebuilding ----------------------------------------------------------------------------------------------

TEST_F(MenuViewTest, RebuildingTheListKeepsTheSelectedRow) {
    // Run with and without a header because the header takes space from the scroll view, and the
    // replacement has to get the same place and height as a new one would.
    for (bool with_header : {false, true}) {
        SCOPED_TRACE(with_header ? "with a header" : "without a header");
        odj_view_t *menu = make_menu("iiiiii", {}, with_header);
        odj_menu_view_set_scroll_index(menu, 4);
        frames(1);
        odj_view_t *old_scroll = st(menu)->scroll_view;

        odj_menu_view_remove_all_items(menu);
        odj_view_t *fresh = st(menu)->scroll_view;
        // The old scroll view is only marked for deletion and still exists here, so the two
        // addresses are sure to differ and is_deleting can still be read.
        EXPECT_NE(fresh, old_scroll);
        EXPECT_TRUE(old_scroll->is_deleting);
        EXPECT_EQ(menu->subviews, fresh) << "at the bottom, behind the header";
        EXPECT_EQ(fresh->frame.y, with_header ? 6.0f : 0.0f);
        EXPECT_EQ(fresh->frame.h, with_header ? 59.0f : 64.0f);
        EXPECT_EQ(st(menu)->item_count, 0);
        // The index reads 0 while the list is empty, but the former selection is remembered: with
        // six rows added again, the next frame brings back row 4.
        EXPECT_EQ(st(menu)->scroll_index, 0);

        for (int i = 0; i < 6; ++i) odj_menu_view_add_item(menu, odj_new_menu_item("New", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
        frames(1);
        EXPECT_EQ(st(menu)->scroll_index, 4);
        EXPECT_EQ(hilited(menu), std::vector<int>{4});

        // A shorter list keeps the nearest row.
        odj_menu_view_remove_all_items(menu);
        // Row 4 was selected and only indices 0 to 2 exist now, so the selection lands on 2.
        for (int i = 0; i < 3; ++i) odj_menu_view_add_item(menu, odj_new_menu_item("New", ODJ_MENU_ITEM_LAYOUT_CUSTOM));
        frames(1);
        EXPECT_EQ(st(menu)->scroll_index, 2);
        EXPECT_EQ(hilited(menu), std::vector<int>{2});
    }
}

// Both removal calls check the view's type first and print the same line, so the null subview in
// the second call plays no part.
TEST_F(MenuViewTest, RemovalOperationsRefuseWhatIsNotAMenu) {
    odj_view_t *plain = odj_test_probe_view();
    odj_add_subview(odj_root_view(), plain);
    testing::internal::CaptureStdout();
    odj_menu_view_remove_all_subviews(plain);
    odj_menu_view_remove_subview(plain, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Remove Subviews called on non-menu\nRemove Subviews called on non-menu\n");
    EXPECT_EQ(plain->subview_count, 0);

    // An empty menu is rebuilt by remove_all_subviews, not by remove_all_items.
    odj_view_t *menu = make_menu("");
    // Kept for comparing identity: remove_all_items has nothing to do on an empty menu and leaves
    // this scroll view in place, while remove_all_subviews replaces it regardless.
    odj_view_t *scroll = st(menu)->scroll_view;
    odj_menu_view_remove_all_items(menu);
    EXPECT_EQ(st(menu)->scroll_view, scroll);
    odj_menu_view_remove_all_subviews(menu);
    EXPECT_NE(st(menu)->scroll_view, scroll);
    frames(1);
}

}  // namespace
