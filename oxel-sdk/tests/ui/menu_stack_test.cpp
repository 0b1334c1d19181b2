// The menu stack: deploying and retracting, and what reaches its top menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_stack.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "ui_test_support.h"

namespace {

// What the callbacks below have recorded. The back, item and map callbacks are given no user
// pointer, so they write to the one global instance, which SetUp resets for each test.
struct seen_t {
    int retracts = 0;
    void *retract_data = nullptr;
    int backs = 0;
    int item_events = 0;
    // Kept in order with repeats, so a test can tell one activation from two of the same map.
    std::vector<odj_control_map_id_t> maps;
};
seen_t seen;

void on_retract(void *data) {
    seen.retracts++;
    seen.retract_data = data;
}
void on_back(odj_view_t *) { seen.backs++; }
void on_item_event(odj_view_t *, odj_control_event_t *) { seen.item_events++; }
void on_map(odj_control_map_id_t map) { seen.maps.push_back(map); }

class MenuStackTest : public OdjUiTest {
protected:
    void SetUp() override {
        OdjUiTest::SetUp();
        start_ui();
        // Reset before the listener goes in, so maps reported while the UI starts are not
        // recorded.
        seen = {};
        odj_control_set_map_listener(on_map);
    }
    void TearDown() override {
        odj_control_set_map_listener(nullptr);
        // One test switches the generation; restoring it here keeps that from reaching later
        // tests, even when an assertion has failed.
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        OdjUiTest::TearDown();
    }

    // A stack on the root holding one menu of three rows with a back header, deployed.
    void make_stack(bool with_retract) {
        const odj_rect_t frame{0, 0, 128, 64};
        // The callback decides who gets a navigation release: with one the stack retracts, with
        // null the release goes on to the top menu.
        stack = odj_new_menu_stack(&frame, with_retract ? on_retract : nullptr, &seen);
        odj_push_subview(odj_root_view(), stack, false);
        menu = odj_new_menu_view(ODJ_VERTICAL, &frame);
        odj_view_t *header =
            odj_new_menu_header("h", "Browse", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
        odj_menu_header_state(header)->handle_back = on_back;
        odj_menu_view_add_header(menu, header);
        for (int i = 0; i < 3; ++i) {
            odj_view_t *item = odj_new_menu_item("Row", ODJ_MENU_ITEM_LAYOUT_CUSTOM);
            // All three rows share this handler, so item_events tells that a row was chosen but
            // not which.
            item->handle_control_event = on_item_event;
            odj_menu_view_add_item(menu, item);
        }
        odj_push_subview(stack, menu, false);
        // Deployed only once the menu is on it, since an empty stack activates no control map.
        odj_menu_stack_deploy(stack);
        frames(30);  // slid in, predelay and all
        // Drops the maps reported during setup, leaving only those a test causes itself. The other
        // counts are kept.
        seen.maps.clear();
    }
    odj_menu_stack_state_t *st() { return odj_menu_stack_state(stack); }
    odj_menu_view_state_t *menu_st() { return odj_menu_view_state(menu); }

    odj_view_t *stack = nullptr;
    odj_view_t *menu = nullptr;
};

TEST_F(MenuStackTest, IsMadeHiddenAndEnabled) {
    const odj_rect_t frame{0, 0, 128, 64};
    stack = odj_new_menu_stack(&frame, nullptr, nullptr);
    EXPECT_EQ(stack->type, ODJ_VIEW_MENU_STACK);
    // Two below the 64-high frame, so out of sight until deployed. A retracted stack comes to rest
    // at 65 instead.
    EXPECT_EQ(stack->frame.y, 66.0f);
    EXPECT_TRUE(st()->is_enabled);
    // Never pushed onto the root view, so the test has to free it itself.
    odj_free_view(stack);
}

TEST_F(MenuStackTest, DeployedStackHandsTheJogToItsTopMenu) {
    make_stack(true);
    EXPECT_EQ(stack->frame.y, 0.0f);
    // A turn of 3 moves the selection by a single row, from 0 to 1, once the frames have run.
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_ADJUST_0, 3);
    frames(40);
    EXPECT_EQ(menu_st()->scroll_index, 1);
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_RELEASE_0);
    frames(1);
    EXPECT_EQ(seen.item_events, 1);
}

TEST_F(MenuStackTest, WhileRetractedNothingReachesTheMenu) {
    make_stack(true);
    odj_menu_stack_retract(stack);
    EXPECT_FALSE(st()->is_enabled);
    EXPECT_EQ(seen.retracts, 1) << "the callback runs at once, not when the slide ends";
    EXPECT_EQ(seen.retract_data, &seen);
    EXPECT_EQ(stack->anim, &stack->out_anim);

    for (odj_control_id_t id : {ODJ_UI_CONTROL_JOG_ADJUST_0, ODJ_UI_CONTROL_JOG_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_0,
                                ODJ_UI_CONTROL_NAV_PRESS_1})
        odj_test_post_ui_event(id, 3);
    // As many frames as the deployed stack needs to move its selection on the same turn of 3, so
    // an index of 0 is not just a matter of waiting too little.
    frames(40);
    EXPECT_EQ(menu_st()->scroll_index, 0);
    // Catches a turn that reached the menu but was too small to change the row.
    EXPECT_EQ(menu_st()->scroll_filter.position, 0.0f);
    EXPECT_EQ(seen.item_events + seen.backs, 0);
    EXPECT_EQ(seen.retracts, 1) << "a retracted stack does not retract again";
    EXPECT_EQ(stack->frame.y, 65.0f);
}

TEST_F(MenuStackTest, TheNavigationButtonRetractsTheWholeStack) {
    for (odj_control_id_t id : {ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_NAV_PRESS_1}) {
        SCOPED_TRACE(id);
        make_stack(true);
        // SetUp runs once for both rounds, so without this the second round would count 2.
        seen.retracts = 0;
        testing::internal::CaptureStdout();
        odj_control_event_t e{};
        e.id = id;
        // Handed straight to the stack instead of posted, so that the blocked flag, false at
        // first, can be read back from the event.
        odj_view_handle_control_event(stack, &e);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(e.blocked);
        EXPECT_EQ(seen.retracts, 1);
        EXPECT_FALSE(st()->is_enabled);
        EXPECT_EQ(seen.backs, 0) << "the menu never saw it";
        EXPECT_EQ(out, id == ODJ_UI_CONTROL_NAV_PRESS_1 ? "handling retract long press\n" : "");
        odj_remove_subview_of(odj_root_view(), stack);
        frames(1);
    }
}

TEST_F(MenuStackTest, WithoutARetractCallbackTheNavigationReleaseGoesToTheTopMenu) {
    make_stack(false);
    odj_test_post_ui_event(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(1);
    EXPECT_EQ(seen.backs, 1);
    EXPECT_TRUE(st()->is_enabled);
    EXPECT_TRUE(odj_menu_header_state(menu_st()->header_view)->is_blinking);
}

TEST_F(MenuStackTest, DeployingAgainRestartsTheSlideAndReactivatesTheMap) {
    make_stack(true);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        (void)odj_activate_control_map(ODJ_CONTROL_MAP_IMAGE_VIEWER);
        // Cleared by hand, so finding it true below proves that deploying set it.
        menu->needs_layout_init = false;
        seen.maps.clear();
        // No frame runs between the rounds, so the second one deploys over a slide still in its
        // predelay.
        odj_menu_stack_deploy(stack);
        EXPECT_EQ(seen.maps, std::vector<odj_control_map_id_t>{ODJ_CONTROL_MAP_MENU_BASE});
        EXPECT_TRUE(odj_control_is_active(ODJ_UI_CONTROL_JOG_RELEASE_0));
        EXPECT_TRUE(menu->needs_layout_init);
        EXPECT_EQ(stack->anim, &stack->in_anim);
        EXPECT_LT(stack->in_anim.frame, 0) << "the slide starts over, after its predelay";
        EXPECT_TRUE(st()->is_enabled);
    }
}

TEST_F(MenuStackTest, TheEarlierGenerationDeploysWithoutAskingForALayout) {
    make_stack(true);
    // Switched after make_stack, so the first deploy ran under the current generation and only the
    // one below runs under the earlier.
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    menu->needs_layout_init = false;
    odj_menu_stack_deploy(stack);
    EXPECT_FALSE(menu->needs_layout_init);
    testing::internal::CaptureStdout();
    odj_control_event_t e{};
    e.id = ODJ_UI_CONTROL_NAV_RELEASE_0;
    odj_view_handle_control_event(stack, &e);
    // Searching back from position 0 can match only at the start, so this checks the prefix and
    // leaves the rest of the output open.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("handling retract release: ", 0), 0u);
}

TEST_F(MenuStackTest, TheRootMenusBackRowDoesNothing) {
    make_stack(false);
    odj_menu_stack_set_root_menu(stack, menu);
    // Index -1 is the header's back row, just above the first item at 0.
    odj_menu_view_set_scroll_index(menu, -1);
    odj_test_post_ui_event(ODJ_UI_CONTROL_JOG_RELEASE_0);
    odj_test_post_ui_event(ODJ_UI_CONTROL_NAV_RELEASE_0);
    frames(1);
    // Without the root menu set, the same navigation release would count one back.
    EXPECT_EQ(seen.backs, 0);
    EXPECT_EQ(seen.item_events, 0);
}

TEST_F(MenuStackTest, AnEmptyStackSwallowsNothingAndDeploysWithoutAMap) {
    const odj_rect_t frame{0, 0, 128, 64};
    stack = odj_new_menu_stack(&frame, nullptr, nullptr);
    odj_push_subview(odj_root_view(), stack, false);
    seen.maps.clear();
    odj_menu_stack_deploy(stack);
    EXPECT_TRUE(seen.maps.empty());
    odj_control_event_t e{};
    e.id = ODJ_UI_CONTROL_NAV_RELEASE_0;
    odj_view_handle_control_event(stack, &e);
    // With neither a retract callback nor a top menu, nothing claims the release.
    EXPECT_FALSE(e.blocked);
    frames(1);
}

}  // namespace
