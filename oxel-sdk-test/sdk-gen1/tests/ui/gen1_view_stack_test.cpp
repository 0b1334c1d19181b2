// The earliest generation's view stack: the root layer alone at start-up, its six panels laid over
// it, the order in which the panels and the root see a frame's events and are drawn, the frame's
// timing tag and capture, and the panels the function buttons toggle in every map.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <string>
#include <vector>

#include "gen1_ui_test_support.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/ui/odj_ui.h"

namespace {

using Gen1ViewStack = Gen1UiTest;

std::vector<std::string> &gen1_log() {
    static std::vector<std::string> log;
    return log;
}

// A view that logs its name when it draws and when it is handed an event, and takes FN 3.
odj_view_t *logging_view(const char *name, odj_rect_t frame = {0, 0, 128, 64}) {
    odj_view_t *v = odj_new_view(&frame);
    v->state = const_cast<char *>(name);  // not freed: no deinit_state
    v->draw = [](odj_view_t *view, odj_view_clip_t *) {
        gen1_log().push_back(std::string("draw ") + static_cast<const char *>(view->state));
    };
    v->handle_control_event = [](odj_view_t *view, odj_control_event_t *e) {
        gen1_log().push_back(std::string(e->blocked ? "blocked " : "event ") + static_cast<const char *>(view->state));
        if (e->id == ODJ_UI_CONTROL_FN_3_PRESS_0) e->blocked = true;
    };
    return v;
}

// A panel holding one logging container as its top subview.
odj_view_t *logging_panel(const char *name) {
    odj_view_t *panel = logging_view(name);
    panel->handle_control_event = nullptr;
    odj_add_subview(panel, logging_view(name));
    return panel;
}

TEST_F(Gen1ViewStack, StartsWithTheRootLayerAloneAndSixPanelsOverIt) {
    EXPECT_NE(odj_root_view(), nullptr);
    EXPECT_EQ(odj_panel_view(), nullptr);
    EXPECT_EQ(odj_widget_view(), nullptr);
    const odj_view_stack_overlays_t &o = odj_view_stack_overlay_panels();
    const std::vector<odj_view_t *> made = {odj_gen1::odj_widget_panel(), odj_gen1::odj_accessibility_panel(),
                                            odj_gen1::odj_record_panel(), odj_gen1::odj_volume_panel(),
                                            odj_gen1::odj_debug_panel(),  odj_gen1::odj_perf_panel()};
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_NE(made[i], nullptr) << i;
        EXPECT_EQ(o.panels[i], made[i]) << i;
    }
    for (odj_view_t *empty : {odj_gen1::odj_widget_panel(), odj_gen1::odj_accessibility_panel()}) {
        EXPECT_EQ(empty->subviews, nullptr);
        EXPECT_EQ(empty->frame.w, 128);
        EXPECT_EQ(empty->frame.h, 64);
    }
    EXPECT_EQ(std::vector<odj_view_t *>(o.event_panels, o.event_panels + 4),
              (std::vector<odj_view_t *>{made[2], made[4], made[5], nullptr}));
    EXPECT_EQ(std::vector<odj_view_t *>(o.drawn_panels, o.drawn_panels + 5),
              (std::vector<odj_view_t *>{made[2], made[3], made[4], made[5], nullptr}));
    // Hidden at start: the screen is the root's alone.
    frames(3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(odj_test_screen_pixel(x, y), kBlackPx) << x << "," << y;
}

TEST_F(Gen1ViewStack, PanelsSeeTheEventsBeforeTheRootAndAreDrawnOverIt) {
    odj_view_stack_overlays_t o{};
    odj_view_t *record = o.panels[0] = logging_panel("record");
    odj_view_t *volume = o.panels[1] = logging_panel("volume");
    odj_view_t *debug = o.panels[2] = logging_panel("debug");
    odj_view_t *perf = o.panels[3] = logging_panel("perf");
    o.event_panels[0] = record;
    o.event_panels[1] = debug;
    o.event_panels[2] = perf;
    o.drawn_panels[0] = record;
    o.drawn_panels[1] = volume;
    o.drawn_panels[2] = debug;
    o.drawn_panels[3] = perf;
    odj_view_stack_set_overlay_panels(o);
    odj_add_subview(odj_root_view(), logging_view("root below"));
    odj_add_subview(odj_root_view(), logging_view("root top"));
    int special_calls = 0;
    static int *calls = &special_calls;
    ASSERT_EQ(
        odj_register_special_control_handler(0, ODJ_UI_CONTROL_FN_3_PRESS_0, [](odj_control_event_t *) { ++*calls; }),
        ODJ_ERROR_OKAY);

    gen1_log().clear();
    odj_test_post_ui_event(ODJ_UI_CONTROL_FN_3_PRESS_0);
    frames(1);
    EXPECT_EQ(gen1_log(), (std::vector<std::string>{"event record", "blocked debug", "blocked perf", "blocked root top",
                                                    "blocked root below", "draw root below", "draw root top",
                                                    "draw record", "draw record", "draw volume", "draw volume",
                                                    "draw debug", "draw debug", "draw perf", "draw perf"}));
    EXPECT_EQ(special_calls, 0) << "this generation has no special handlers";
    EXPECT_EQ(odj_ui_view_count(), 10);
}

// A view that fills its visible part white.
odj_view_t *white_box(odj_rect_t frame) {
    odj_view_t *v = odj_new_view(&frame);
    v->draw = [](odj_view_t *, odj_view_clip_t *clip) {
        SDL_SetRenderDrawColor(odj_renderer(), 255, 255, 255, 255);
        const SDL_Rect r = odj_int_rect(clip->dst);
        SDL_RenderFillRect(odj_renderer(), &r);
    };
    return v;
}

// A panel is a stack view: of what it holds only its bottom subview shows, cut at the panel's own
// edges. The root layer is no stack view: a screen pushed over another shows over it, as the test
// program's text input does over its launch screen.
TEST_F(Gen1ViewStack, APanelShowsOnlyItsBottomSubviewInsideItselfAndTheRootEveryScreen) {
    const odj_rect_t panel_frame{0, 0, 128, 50};
    odj_view_t *panel = odj_new_view(&panel_frame);
    odj_add_subview(panel, white_box({100, 40, 60, 20}));  // its content, partly outside it
    odj_add_subview(panel, white_box({20, 20, 10, 10}));   // put over the content: never seen
    odj_view_stack_overlays_t o{};
    o.panels[0] = o.drawn_panels[0] = panel;
    odj_view_stack_set_overlay_panels(o);
    odj_add_subview(odj_root_view(), white_box({0, 56, 128, 8}));        // the screen below...
    odj_push_subview(odj_root_view(), white_box({0, 0, 10, 8}), false);  // ...and one over it

    frames(1);
    const struct {
        int x, y;
        bool lit;
        const char *what;
    } pixels[] = {
        {5, 60, true, "the screen below"},
        {5, 4, true, "the screen over it"},
        {110, 45, true, "the panel's content"},
        {127, 49, true, "the content's last row inside the panel"},
        {110, 50, false, "the content below the panel's edge"},
        {110, 55, false, "the content below the panel's edge"},
        {25, 25, false, "the view over the content"},
    };
    for (const auto &p : pixels) EXPECT_EQ(odj_test_screen_pixel(p.x, p.y), p.lit ? kWhitePx : kBlackPx) << p.what;
    EXPECT_EQ(odj_ui_view_count(), 4) << "two screens, the panel and its content";
}

// The frame is one UI cycle of the timing, and an armed capture is written and disarmed whatever the
// writer does.
TEST_F(Gen1ViewStack, TimesEachFrameAndWritesAnArmedCaptureOnce) {
    static int writes = 0;
    writes = 0;
    odj_ui_set_screencap_hook([] { ++writes; });
    ASSERT_EQ(odj_perf_init(16), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_enable_perf(), ODJ_ERROR_OKAY);
    frames(4);
    odj_ui_set_screencap_armed(true);
    frames(2);
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(odj_ui_screencap_armed());

    odj_perf_report_t *report = odj_perf_make_cycle_timing_report();
    ASSERT_NE(report, nullptr);
    const odj_perf_report_line_t *ui = odj_perf_report_line_for_name(report, ODJ_PERF_TAG_UI_CYCLE);
    EXPECT_EQ(ui->count, 5u) << "six frames, the last without a successor";
    EXPECT_GT(ui->avg_cadence, 0u);
    odj_free_perf_report(report);
    (void)odj_disable_perf();
}

// The performance panel, made at start-up, sets the timing up with 3000 tags for each timed thread:
// the 3001st of a thread's cycles reuses its last tag.
TEST_F(Gen1ViewStack, ThePerformancePanelGivesEachThreadThreeThousandTags) {
    ASSERT_EQ(odj_reset_perf(), ODJ_ERROR_OKAY);  // the indices back to the first tag, the arrays kept
    odj_perf_tag_t *const first = odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_UI);
    ASSERT_NE(first, nullptr);
    odj_perf_tag_t *last = first;
    for (int i = 1; i < 3000; ++i) last = odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_UI);
    EXPECT_EQ(last, first + 2999);
    EXPECT_EQ(odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_UI), last);
}

// FN 1 held and pressed slides the debug panel in over the screen and out again; FN 2 the
// performance panel, with the timing on only while it shows. The root sees neither press.
TEST_F(Gen1ViewStack, FunctionButtonsToggleTheDebugAndPerformancePanels) {
    odj_view_t *root = logging_view("root");
    root->draw = [](odj_view_t *, odj_view_clip_t *clip) {
        SDL_SetRenderDrawColor(odj_renderer(), 255, 255, 255, 255);
        const SDL_Rect r = odj_int_rect(clip->dst);
        SDL_RenderFillRect(odj_renderer(), &r);
    };
    odj_add_subview(odj_root_view(), root);
    odj_gen1::odj_overlay_panel_state_t *debug = overlay(odj_gen1::odj_debug_panel());
    odj_gen1::odj_overlay_panel_state_t *perf = overlay(odj_gen1::odj_perf_panel());

    gen1_log().clear();
    testing::internal::CaptureStdout();
    odj_test_post_ui_event(ODJ_UI_CONTROL_FN_1_PRESS_1);
    settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "_odj_debug_panel_handle_control\n");
    EXPECT_EQ(gen1_log().front(), "blocked root");
    EXPECT_TRUE(debug->deployed);
    EXPECT_TRUE(debug->capture);
    EXPECT_EQ(debug->container->frame.x, 0);
    EXPECT_EQ(odj_test_screen_pixel(99, 19), kBlackPx) << "the panel's corner";
    EXPECT_EQ(odj_test_screen_pixel(100, 19), kWhitePx);
    EXPECT_EQ(odj_test_screen_pixel(99, 20), kWhitePx);

    odj_test_post_ui_event(ODJ_UI_CONTROL_TONE_1_RELEASE_0);
    frames(1);
    EXPECT_FALSE(debug->capture) << "the tone encoder's release turns capture off while shown";

    odj_test_post_ui_event(ODJ_UI_CONTROL_FN_2_PRESS_1);
    settle();
    EXPECT_TRUE(perf->deployed);
    EXPECT_TRUE(odj_perf_enabled());
    EXPECT_EQ(odj_test_screen_pixel(127, 49), kBlackPx) << "the screen's width, for its timing lines";
    EXPECT_EQ(odj_test_screen_pixel(127, 50), kWhitePx);

    odj_test_post_ui_event(ODJ_UI_CONTROL_FN_1_PRESS_1);
    odj_test_post_ui_event(ODJ_UI_CONTROL_FN_2_PRESS_1);
    settle();
    EXPECT_FALSE(debug->deployed);
    EXPECT_FALSE(debug->capture);
    EXPECT_FALSE(perf->deployed);
    EXPECT_FALSE(odj_perf_enabled());
    EXPECT_EQ(debug->container->frame.x, -300);
    EXPECT_EQ(odj_test_screen_pixel(50, 10), kWhitePx);

    odj_test_post_ui_event(ODJ_UI_CONTROL_TONE_1_RELEASE_0);
    frames(1);
    EXPECT_FALSE(debug->capture) << "hidden: the release is not the panel's";
    EXPECT_EQ(gen1_log().back(), "event root");
}

TEST_F(Gen1ViewStack, EveryMapThatActivatesAnythingActivatesThePanelTogglesAndOut) {
    const odj_control_id_t everywhere[] = {ODJ_UI_CONTROL_FN_1_PRESS_1, ODJ_UI_CONTROL_FN_2_PRESS_1,
                                           ODJ_UI_CONTROL_OUT_PRESS_0};
    for (int m = 0; m < ODJ_CONTROL_MAP_COUNT; ++m) {
        ASSERT_EQ(odj_activate_control_map(odj_control_map_id_t(m)), ODJ_ERROR_OKAY);
        bool any_other = false;
        for (int id = 0; id < ODJ_CONTROL_ID_COUNT; ++id)
            if (std::find(std::begin(everywhere), std::end(everywhere), id) == std::end(everywhere) &&
                odj_control_is_active(id))
                any_other = true;
        for (odj_control_id_t id : everywhere)
            EXPECT_EQ(odj_control_is_active(id), any_other) << odj_control_map_names[m];
    }
    // Today's generation keeps its maps as they were: the image viewer has none of them.
    odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_IMAGE_VIEWER), ODJ_ERROR_OKAY);
    for (odj_control_id_t id : everywhere) EXPECT_FALSE(odj_control_is_active(id));
}

}  // namespace
