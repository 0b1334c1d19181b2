// The panel deck: deploying and retracting, stepping through the rotation with its animations and
// control maps, the title shown after every deploy and switch, and where the controls go while a
// panel is out. The panels are stand-ins built by test builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oxeldj/ui/anim/odj_anim.h"
#include "panel_test_support.h"

namespace {

using PanelDeck = OdjPanelDeckTest;

// The panel a rotation slot holds.
odj_view_t *odj_panel_for(odj_panel_name_t name) {
    const odj_panel_state_t *s = odj_ui_panel_state();
    switch (name) {
    case ODJ_UI_PANEL_RECORDING: return s->recording_panel;
    case ODJ_UI_PANEL_SOUNDCARD: return s->soundcard_panel;
    case ODJ_UI_PANEL_BROWSER: return s->browser_panel;
    case ODJ_UI_PANEL_USB: return s->usb_panel;
    case ODJ_UI_PANEL_SETTINGS: return s->settings_panel;
    default: return nullptr;
    }
}

// Forgets every panel's running animation, so a step shows which ones it started.
void clear_anims() {
    for (odj_view_t *v = odj_panel_view()->subviews; v; v = v->next) v->anim = nullptr;
}

odj_anim_type_t running(const odj_view_t *panel) {
    return panel && panel->anim && panel->anim->alive ? panel->anim->type : ODJ_ANIM_NONE;
}

TEST_F(PanelDeck, StartsRetractedOnTheMixerPanelWithTheMixerOnTopOfTheLayer) {
    start_deck();
    EXPECT_FALSE(deck()->deployed);
    EXPECT_EQ(deck()->current_panel_name, ODJ_UI_PANEL_SOUNDCARD);
    EXPECT_EQ(deck()->current_panel, deck()->soundcard_panel);
    EXPECT_EQ(deck()->panel_scroll_index, 1.0);
    EXPECT_EQ(odj_panel_view()->top_subview, deck()->soundcard_panel);
    EXPECT_NE(deck()->assist_panel, nullptr) << "built and kept, though not in the rotation";
    EXPECT_EQ(deck()->debug_panel, nullptr);
    const std::vector<odj_view_t *> built_order = {deck()->assist_panel,    deck()->browser_panel,
                                                   deck()->recording_panel, deck()->settings_panel,
                                                   deck()->usb_panel,       deck()->soundcard_panel};
    std::vector<odj_view_t *> layer;
    for (odj_view_t *v = odj_panel_view()->subviews; v; v = v->next) layer.push_back(v);
    EXPECT_EQ(layer, built_order);
}

// Next and previous step one panel at a time, with no wrap-around, sliding the old panel out and
// the new one in on the side they go and taking the new panel's controls.
TEST_F(PanelDeck, StepsThroughTheRotationWithoutWrappingAround) {
    start_deck();
    ASSERT_EQ(send(ODJ_UI_CONTROL_TOGGLE_PANEL).blocked, true);
    struct step_case {
        odj_control_id_t id;
        double index;
        odj_panel_name_t current;
        bool switches;
    };
    const step_case steps[] = {
        {ODJ_UI_CONTROL_NEXT_PANEL, 2, ODJ_UI_PANEL_BROWSER, true},
        {ODJ_UI_CONTROL_NEXT_PANEL, 3, ODJ_UI_PANEL_USB, true},
        {ODJ_UI_CONTROL_NEXT_PANEL, 4, ODJ_UI_PANEL_SETTINGS, true},
        {ODJ_UI_CONTROL_NEXT_PANEL, 4, ODJ_UI_PANEL_SETTINGS, false},  // no wrap to the recording panel
        {ODJ_UI_CONTROL_PREV_PANEL, 3, ODJ_UI_PANEL_USB, true},
        {ODJ_UI_CONTROL_PREV_PANEL, 2, ODJ_UI_PANEL_BROWSER, true},
        {ODJ_UI_CONTROL_PREV_PANEL, 1, ODJ_UI_PANEL_SOUNDCARD, true},
        {ODJ_UI_CONTROL_PREV_PANEL, 0, ODJ_UI_PANEL_RECORDING, true},
        {ODJ_UI_CONTROL_PREV_PANEL, 0, ODJ_UI_PANEL_RECORDING, false},  // no wrap to the settings panel
        {ODJ_UI_CONTROL_NEXT_PANEL, 1, ODJ_UI_PANEL_SOUNDCARD, true},
    };
    int n = 0;
    for (const step_case &c : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        odj_view_t *before = deck()->current_panel;
        (void)odj_activate_control_map(ODJ_CONTROL_MAP_NONE);
        clear_anims();
        const odj_control_event_t event = send(c.id);
        EXPECT_FALSE(event.blocked) << "stepping leaves the event to the layers below";
        EXPECT_EQ(deck()->panel_scroll_index, c.index);
        EXPECT_EQ(deck()->current_panel_name, c.current);
        EXPECT_EQ(deck()->current_panel, odj_panel_for(c.current));
        if (!c.switches) {
            for (odj_view_t *v = odj_panel_view()->subviews; v; v = v->next)
                EXPECT_EQ(running(v), ODJ_ANIM_NONE) << "nothing moves";
            EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_NONE);
            continue;
        }
        const bool next = c.id == ODJ_UI_CONTROL_NEXT_PANEL;
        EXPECT_EQ(running(before), next ? ODJ_ANIM_PANEL_OUT_NEXT : ODJ_ANIM_PANEL_OUT_PREV);
        EXPECT_EQ(running(deck()->current_panel), next ? ODJ_ANIM_PANEL_IN_NEXT : ODJ_ANIM_PANEL_IN_PREV);
        EXPECT_EQ(odj_active_control_map(), deck()->current_panel->map);
        EXPECT_EQ(fake_panel(deck()->current_panel)->page.overlay_counter, odj_ui_msec_to_frames(400));
    }
}

// Deploy, step to the browser, retract, deploy again: the browser comes back, titled for 400 ms
// and listing its storage anew; the retract gives the controls back to the screen below.
TEST_F(PanelDeck, ARedeployBringsBackThePanelLeftWithItsTitleFor400Ms) {
    start_deck();
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_DJ_ROOT), ODJ_ERROR_OKAY);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    EXPECT_TRUE(deck()->deployed);
    EXPECT_EQ(running(deck()->soundcard_panel), ODJ_ANIM_PANEL_DEPLOY);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SOUNDCARD_PANEL);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    ASSERT_EQ(deck()->current_panel_name, ODJ_UI_PANEL_BROWSER);
    frames(200);  // the title long gone
    fake_panel_state_t *browser = fake_panel(deck()->browser_panel);
    browser->page.needs_layout_update = false;
    ASSERT_EQ(browser->page.overlay->frame.x, 129);

    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    EXPECT_FALSE(deck()->deployed);
    EXPECT_EQ(running(deck()->browser_panel), ODJ_ANIM_PANEL_RETRACT);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_MENU_DJ_ROOT);
    frames(50);
    EXPECT_EQ(deck()->browser_panel->frame.y, 66) << "in, below the display";

    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    EXPECT_TRUE(deck()->deployed);
    EXPECT_EQ(deck()->current_panel, deck()->browser_panel);
    EXPECT_EQ(running(deck()->browser_panel), ODJ_ANIM_PANEL_DEPLOY);
    EXPECT_TRUE(browser->page.needs_layout_update) << "the listing is rebuilt";
    const int title_frames = odj_ui_msec_to_frames(400);
    ASSERT_GT(title_frames, 1);
    int shown = 0;
    for (int i = 0; i < 200; ++i) {
        frames(1);
        shown += browser->page.overlay->frame.x == 0;
    }
    EXPECT_EQ(shown, title_frames) << "the title shows for 400 ms of drawn frames, then leaves";
    EXPECT_EQ(browser->page.overlay->frame.x, 129);
    EXPECT_EQ(deck()->browser_panel->frame.y, 0) << "deployed on the display";
}

// Stepping while the deck is in changes the panel the next deploy shows, and leaves the screen
// below alone: nothing slides over it, it keeps its controls, and the retract after that deploy
// gives its map back.
TEST_F(PanelDeck, StepsWhileRetractedLeaveTheScreenBelowAlone) {
    start_deck();
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_DJ_ROOT), ODJ_ERROR_OKAY);
    send(ODJ_UI_CONTROL_PREV_PANEL);
    EXPECT_EQ(deck()->current_panel, deck()->recording_panel);
    EXPECT_EQ(deck()->panel_scroll_index, 0.0);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_MENU_DJ_ROOT);
    frames(50);
    for (odj_view_t *v = odj_panel_view()->subviews; v; v = v->next)
        EXPECT_FALSE(v->is_visible) << "no panel on the display";
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_RECORDING_PANEL);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_MENU_DJ_ROOT);
}

TEST_F(PanelDeck, EveryToggleIdDeploysAndRetractsTheCurrentPanel) {
    start_deck();
    for (const odj_control_id_t id : {ODJ_UI_CONTROL_TOGGLE_PANEL, ODJ_UI_CONTROL_TOGGLE_ASSIST_PANEL,
                                      ODJ_UI_CONTROL_TOGGLE_RECORDING_PANEL, ODJ_UI_CONTROL_TOGGLE_SOUNDCARD_PANEL}) {
        SCOPED_TRACE("id " + std::to_string(id));
        ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_BASE), ODJ_ERROR_OKAY);
        EXPECT_TRUE(send(id).blocked);
        EXPECT_TRUE(deck()->deployed);
        EXPECT_EQ(deck()->current_panel, deck()->soundcard_panel) << "always the current panel, never another";
        EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SOUNDCARD_PANEL);
        EXPECT_TRUE(send(id).blocked);
        EXPECT_FALSE(deck()->deployed);
        EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_MENU_BASE);
    }
}

// While the mixer panel is current, the mixer editor's pages sit above it on the panel layer and
// take the controls; any other panel takes them itself. Retracted, the deck lets them pass.
TEST_F(PanelDeck, OtherControlsGoToTheDeployedPanelOrThePageAboveTheMixer) {
    start_deck();
    odj_view_t *page = odj_test_probe_view();
    page->handle_control_event = [](odj_view_t *view, odj_control_event_t *) { probe(view)->events++; };
    odj_push_subview(odj_panel_view(), page, false);
    fake_panel_state_t *mixer = fake_panel(deck()->soundcard_panel);

    odj_control_event_t jog = send(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    EXPECT_FALSE(jog.blocked) << "retracted: untouched";
    EXPECT_EQ(probe(page)->events + mixer->events, 0);

    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    jog = send(ODJ_UI_CONTROL_JOG_ADJUST_0, 1);
    EXPECT_TRUE(jog.blocked);
    EXPECT_EQ(probe(page)->events, 1) << "the option page pushed above the mixer panel";
    EXPECT_EQ(mixer->events, 0);

    // A page on its way out answers no more; the one below it (here the mixer panel) does.
    odj_pop_subview_of(odj_panel_view(), true);
    send(ODJ_UI_CONTROL_JOG_RELEASE_0);
    EXPECT_EQ(probe(page)->events, 1);
    EXPECT_EQ(mixer->events, 1) << "the page leaving, the mixer panel itself";
    EXPECT_EQ(mixer->last_id, ODJ_UI_CONTROL_JOG_RELEASE_0);
    frames(30);

    // Taken away without the pop that brings the mixer panel back, the page leaves the mixer panel
    // looking like a page on its way out; the controls still reach it and never the panels below.
    odj_view_t *dialog = odj_test_probe_view();
    odj_push_subview(odj_panel_view(), dialog, false);
    deck()->soundcard_panel->anim = &deck()->soundcard_panel->out_anim;
    odj_remove_subview_of(odj_panel_view(), dialog);
    frames(1);
    send(ODJ_UI_CONTROL_JOG_ADJUST_0, -1);
    EXPECT_EQ(mixer->events, 2);
    EXPECT_EQ(fake_panel(deck()->usb_panel)->events, 0);

    send(ODJ_UI_CONTROL_PREV_PANEL);
    ASSERT_EQ(deck()->current_panel_name, ODJ_UI_PANEL_RECORDING);
    EXPECT_TRUE(send(ODJ_UI_CONTROL_NAV_RELEASE_0).blocked);
    EXPECT_EQ(fake_panel(deck()->recording_panel)->events, 1) << "another panel takes them itself";
    EXPECT_EQ(mixer->events, 2) << "though the mixer panel is the layer's top";
}

// A slot the application gave no panel (no builder, or a builder that made none) is passed over
// and never current; with no current panel there is nothing to deploy.
TEST_F(PanelDeck, SlotsWithoutAPanelArePassedOver) {
    struct step_case {
        odj_control_id_t id;
        odj_panel_name_t current;
        double index;
    };
    struct deck_case {
        const char *name;
        std::vector<odj_panel_builder_slot_t> empty;
        std::vector<step_case> steps;
    };
    const deck_case cases[] = {
        {"browser and USB missing",
         {ODJ_UI_PANEL_BUILDER_BROWSER, ODJ_UI_PANEL_BUILDER_USB},
         {{ODJ_UI_CONTROL_NEXT_PANEL, ODJ_UI_PANEL_SETTINGS, 4},
          {ODJ_UI_CONTROL_NEXT_PANEL, ODJ_UI_PANEL_SETTINGS, 4},
          {ODJ_UI_CONTROL_PREV_PANEL, ODJ_UI_PANEL_SOUNDCARD, 1},
          {ODJ_UI_CONTROL_PREV_PANEL, ODJ_UI_PANEL_RECORDING, 0}}},
        {"settings missing: the USB panel is the end",
         {ODJ_UI_PANEL_BUILDER_SETTINGS},
         {{ODJ_UI_CONTROL_NEXT_PANEL, ODJ_UI_PANEL_BROWSER, 2},
          {ODJ_UI_CONTROL_NEXT_PANEL, ODJ_UI_PANEL_USB, 3},
          {ODJ_UI_CONTROL_NEXT_PANEL, ODJ_UI_PANEL_USB, 3}}},
        {"recording missing: the mixer panel is the start",
         {ODJ_UI_PANEL_BUILDER_RECORDING},
         {{ODJ_UI_CONTROL_PREV_PANEL, ODJ_UI_PANEL_SOUNDCARD, 1},
          {ODJ_UI_CONTROL_NEXT_PANEL, ODJ_UI_PANEL_BROWSER, 2}}},
    };
    const odj_panel_builder_fn kMissing[] = {nullptr, odj_test_no_panel};
    int variant = 0;
    start_deck();
    for (const deck_case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int slot = 0; slot < ODJ_UI_PANEL_BUILDER_COUNT; ++slot)
            odj_ui_panel_set_builder(odj_panel_builder_slot_t(slot), kFakeBuilders[slot]);
        // Half the slots have no builder, half one that makes nothing.
        for (odj_panel_builder_slot_t slot : c.empty) odj_ui_panel_set_builder(slot, kMissing[variant++ % 2]);
        // A fresh view stack for each deck.
        for (odj_view_t *layer : {odj_root_view(), odj_panel_view(), odj_widget_view()}) odj_free_view(layer);
        odj_view_stack_init();
        odj_ui_panel_init();
        send(ODJ_UI_CONTROL_TOGGLE_PANEL);
        ASSERT_TRUE(deck()->deployed);
        for (const step_case &s : c.steps) {
            send(s.id);
            EXPECT_EQ(deck()->current_panel_name, s.current);
            EXPECT_EQ(deck()->panel_scroll_index, s.index);
            ASSERT_NE(deck()->current_panel, nullptr);
            EXPECT_EQ(deck()->current_panel, odj_panel_for(s.current));
        }
    }
}

TEST_F(PanelDeck, WithoutAMixerPanelTheDeckDeploysNothingUntilAPanelIsChosen) {
    start_deck({{ODJ_UI_PANEL_BUILDER_SOUNDCARD, odj_test_no_panel}});
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_MENU_DJ_ROOT), ODJ_ERROR_OKAY);
    EXPECT_EQ(deck()->current_panel, nullptr);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    EXPECT_FALSE(deck()->deployed);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_MENU_DJ_ROOT) << "the screen keeps its controls";

    send(ODJ_UI_CONTROL_NEXT_PANEL);
    EXPECT_EQ(deck()->current_panel, deck()->browser_panel);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);
    EXPECT_TRUE(deck()->deployed);
    send(ODJ_UI_CONTROL_PREV_PANEL);
    EXPECT_EQ(deck()->current_panel, deck()->recording_panel) << "the empty mixer slot passed over";
    EXPECT_EQ(deck()->panel_scroll_index, 0.0);
}

// The earlier generation's deck: recording, mixer and settings, and a scroll encoder that moves
// the index a fraction at a time.
TEST_F(PanelDeck, TheEarlierGenerationScrollsThroughThreePanels) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    start_deck({{ODJ_UI_PANEL_BUILDER_BROWSER, nullptr},
                {ODJ_UI_PANEL_BUILDER_USB, nullptr},
                {ODJ_UI_PANEL_BUILDER_ASSIST, nullptr}});
    EXPECT_FALSE(send(ODJ_UI_CONTROL_SCROLL_PANEL, 5).blocked) << "retracted: the scroll passes";
    EXPECT_EQ(deck()->panel_scroll_index, 1.0);
    send(ODJ_UI_CONTROL_TOGGLE_PANEL);

    struct scroll_case {
        int32_t steps;
        odj_panel_name_t current;
        double index;
    };
    const scroll_case scrolls[] = {
        {3, ODJ_UI_PANEL_SOUNDCARD, 1.33},  // rounded, still the mixer
        {2, ODJ_UI_PANEL_SETTINGS, 1.55},   // rounded to 2: the settings panel
        {9, ODJ_UI_PANEL_SETTINGS, 2.0},    // clamped at the last panel
        {-30, ODJ_UI_PANEL_RECORDING, 0.0},
    };
    for (const scroll_case &c : scrolls) {
        SCOPED_TRACE("scroll " + std::to_string(c.steps));
        EXPECT_TRUE(send(ODJ_UI_CONTROL_SCROLL_PANEL, c.steps).blocked);
        EXPECT_EQ(deck()->current_panel_name, c.current);
        EXPECT_EQ(deck()->current_panel, odj_panel_for(c.current));
        EXPECT_NEAR(deck()->panel_scroll_index, c.index, 1e-9);
    }
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    EXPECT_EQ(deck()->current_panel, deck()->settings_panel);
    send(ODJ_UI_CONTROL_NEXT_PANEL);
    EXPECT_EQ(deck()->panel_scroll_index, 2.0) << "three panels only";
}

TEST_F(PanelDeck, APageForwardsUnblockedEventsToItsTargetOrMenuAndBlocksThem) {
    start_deck();
    odj_view_t *menu = odj_test_probe_view();
    odj_view_t *target = odj_test_probe_view();
    menu->handle_control_event = [](odj_view_t *view, odj_control_event_t *) { probe(view)->events++; };
    target->handle_control_event = menu->handle_control_event;
    odj_panel_page_state_t page{};
    page.menu = menu;

    odj_control_event_t event{};
    event.id = ODJ_UI_CONTROL_JOG_ADJUST_0;
    odj_ui_panel_forward_to_page(&page, &event);
    EXPECT_TRUE(event.blocked);
    EXPECT_EQ(probe(menu)->events, 1);
    odj_ui_panel_forward_to_page(&page, &event);
    EXPECT_EQ(probe(menu)->events, 1) << "a blocked event goes nowhere";

    page.event_target = target;
    event.blocked = false;
    odj_ui_panel_forward_to_page(&page, &event);
    EXPECT_EQ(probe(target)->events, 1);
    EXPECT_EQ(probe(menu)->events, 1);
    odj_free_view(menu);
    odj_free_view(target);
}

TEST_F(PanelDeck, TheTitleOverlayCentresItsBoxedTitle) {
    start_deck();
    odj_view_t *overlay = odj_ui_panel_new_overlay("Mixer");
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->type, ODJ_VIEW_OVERLAY);
    EXPECT_EQ(overlay->frame.y, 7);
    ASSERT_EQ(overlay->subview_count, 3);
    const odj_view_t *box = overlay->subviews->next, *label = overlay->top_subview;
    ASSERT_GT(label->frame.w, 0);
    EXPECT_FLOAT_EQ(label->frame.x + label->frame.w / 2, 64);
    EXPECT_EQ(label->frame.y, 22);
    EXPECT_EQ(box->frame.x, label->frame.x - 4);
    EXPECT_EQ(box->frame.w, label->frame.w + 8);
    EXPECT_EQ(box->frame.h, label->frame.h + 8);
    odj_free_view(overlay);
}

// The earlier device menu's "Recording" and "Soundcard" rows: each shows its own panel, and puts
// the deck away when that panel is out.
TEST_F(PanelDeck, ANamedToggleShowsItsPanelOrRetractsIt) {
    odj_set_sdk_generation(ODJ_SDK_GEN_EARLIER);
    start_deck({{ODJ_UI_PANEL_BUILDER_BROWSER, nullptr},
                {ODJ_UI_PANEL_BUILDER_USB, nullptr},
                {ODJ_UI_PANEL_BUILDER_ASSIST, nullptr}});
    odj_ui_panel_toggle_recording();
    EXPECT_TRUE(deck()->deployed);
    EXPECT_EQ(deck()->current_panel, deck()->recording_panel);
    EXPECT_EQ(deck()->panel_scroll_index, 0.0);
    odj_ui_panel_toggle_soundcard();
    EXPECT_TRUE(deck()->deployed) << "out already: it switches to the mixer";
    EXPECT_EQ(deck()->current_panel, deck()->soundcard_panel);
    EXPECT_EQ(deck()->panel_scroll_index, 1.0);
    EXPECT_EQ(odj_active_control_map(), ODJ_CONTROL_MAP_SOUNDCARD_PANEL);
    odj_ui_panel_toggle_soundcard();
    EXPECT_FALSE(deck()->deployed);
    EXPECT_EQ(deck()->current_panel, deck()->soundcard_panel);
}

}  // namespace
