// The crash notice, the memory read-out and the control-loop rate read-out on the widget layer, driven
// through the layer's handler as the control thread's events reach it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "oxeldj/controls/odj_control_id.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/widget/odj_crash_widget.h"
#include "oxeldj/ui/widget/odj_debug_widget.h"
#include "oxeldj/ui/widget/odj_perf_widget.h"
#include "oxeldj/ui/widget/odj_widget.h"
#include "ui_test_support.h"

namespace {

// Drives the widget read-outs by posting UI events and running whole frames, then judges them by
// widget state and by pixels read back from the screen. The fixture sets up settings, hooks and
// the UI in that order; press() takes one event through one frame, and settle() runs frames until
// a slide has ended, which the position and pixel checks depend on. The rate formatter is called
// directly with numbers and runs no frames.
template <typename S>
S *state_of(odj_view_t *widget) {
    // The cast is unchecked: S must be the state type of the very widget passed in, since a
    // mismatch still compiles and reads the wrong fields.
    return static_cast<S *>(widget->state);
}

// The text is copied out, so a reading taken before some frames can be compared with the label
// after them. A null label reads as empty.
std::string label_text(odj_view_t *label) { return label ? static_cast<odj_label_state_t *>(label->state)->str : ""; }

// Non-black pixels in the rectangle x0..x1, y0..y1 (inclusive).
int lit_pixels(int x0, int y0, int x1, int y1) {
    int lit = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) lit += odj_test_screen_pixel(x, y) != 0;
    return lit;
}

class WidgetTest : public OdjUiTest {
protected:
    // The hooks go in before start_ui(). The last assertion guards the tests, which use widgets()
    // without a null check: a fatal failure here makes GoogleTest skip the test body.
    void SetUp() override {
        OdjUiTest::SetUp();
        ASSERT_EQ(odj_settings_init(), ODJ_ERROR_OKAY);
        odj_ui_widget_install_hooks();
        start_ui();
        ASSERT_NE(odj_ui_widget_state(), nullptr);
    }
    // Hooks and the log sink are cleared before the base class takes the UI down, so none is left
    // set for the next test.
    void TearDown() override {
        odj_ui_set_widget_init_hook(nullptr);
        odj_ui_set_crash_log_hook(nullptr);
        odj_ui_set_screencap_hook(nullptr);
        odj_log_set_line_sink(nullptr);
        OdjUiTest::TearDown();
    }
    // Whole frames, the screen filled black first.
    static void ui_frames(int n) {
        for (int i = 0; i < n; ++i) odj_ui_update();
    }
    // Frames until the container's slide has ended.
    static void settle(odj_view_t *container) {
        // The limit of 100 frames turns a slide that does not end into a failed assertion instead
        // of a hang.
        for (int i = 0; i < 100 && container->anim && container->anim->alive; ++i) odj_ui_update();
        ASSERT_FALSE(container->anim && container->anim->alive);
    }
    // The frame after the post makes the event's effect visible when the call returns, so events
    // are handled one at a time.
    static void press(odj_control_id_t id) {
        odj_test_post_ui_event(id);
        odj_ui_update();
    }
    static odj_widget_state_t *widgets() { return odj_ui_widget_state(); }
};

// A screen on the root layer that notes every event that reached it unblocked.
struct screen_probe {
    // Static because the capture-less handler below has no other place to leave what it saw;
    // make() empties it so events do not carry over between tests.
    static std::vector<int> &seen() {
        static std::vector<int> ids;
        return ids;
    }
    static odj_view_t *make() {
        seen().clear();
        odj_view_t *v = odj_new_view(nullptr);
        v->handle_control_event = [](odj_view_t *, odj_control_event_t *e) {
            // Blocked events are left out, so an empty list means that the layer above swallowed
            // what was posted.
            if (!e->blocked) seen().push_back(e->id);
        };
        return v;
    }
};

TEST_F(WidgetTest, TheCrashNoticeSwallowsEveryEventUntilAJogOrNavigationReleaseDismissesIt) {
    odj_add_subview(odj_root_view(), screen_probe::make());
    odj_view_t *crash = widgets()->crash_widget;
    // One round for each dismissing control. Setting the flag and showing the notice again also
    // proves that it can come back after a dismissal.
    for (odj_control_id_t dismiss : {ODJ_UI_CONTROL_NAV_RELEASE_0, ODJ_UI_CONTROL_JOG_RELEASE_0}) {
        odj_setting_set_crash_flag(true);
        odj_ui_widget_show_crash_log();
        ASSERT_TRUE(odj_crash_widget_shown(crash));
        // Near misses: presses of the same controls, a turn of the jog, and releases with the _1
        // suffix must all leave the notice up.
        for (odj_control_id_t other :
             {ODJ_UI_CONTROL_NAV_PRESS_0, ODJ_UI_CONTROL_JOG_PRESS_0, ODJ_UI_CONTROL_JOG_ADJUST_0,
              ODJ_UI_CONTROL_OUT_RELEASE_0, ODJ_UI_CONTROL_NAV_RELEASE_1, ODJ_UI_CONTROL_JOG_RELEASE_1,
              ODJ_UI_CONTROL_PLAY_PRESS_0})
            press(other);
        EXPECT_TRUE(screen_probe::seen().empty());
        EXPECT_TRUE(odj_crash_widget_shown(crash));
        EXPECT_TRUE(odj_setting_get_crash_flag());

        // The dismissing release is swallowed too; what follows reaches the screen again.
        press(dismiss);
        EXPECT_TRUE(screen_probe::seen().empty()) << dismiss;
        EXPECT_FALSE(odj_crash_widget_shown(crash)) << dismiss;
        EXPECT_FALSE(odj_setting_get_crash_flag()) << dismiss;
        press(ODJ_UI_CONTROL_NAV_PRESS_0);
        EXPECT_EQ(screen_probe::seen(), std::vector<int>{ODJ_UI_CONTROL_NAV_PRESS_0}) << dismiss;
        // Emptied so that the next round's checks for no events start clean.
        screen_probe::seen().clear();
    }
}

TEST_F(WidgetTest, TheCrashNoticeSlidesUpAsAHatchedBoxWithTheSkullAndLeavesTheScreenAsItWas) {
    // A white screen below, so that the notice's black backing shows.
    odj_add_subview(odj_root_view(), odj_new_asset_view_in(ODJ_UI_ASSET_WHITE, {0, 0, 128, 64}));
    // The slide runs on the container inside the widget, so that is the view to settle and
    // measure.
    odj_view_t *container = state_of<odj_crash_widget_state_t>(widgets()->crash_widget)->container;
    ui_frames(1);
    // The baseline: all 8192 pixels are white, so any dark pixel found later belongs to the
    // notice.
    ASSERT_EQ(lit_pixels(0, 0, 127, 63), 128 * 64);

    odj_ui_widget_show_crash_log();
    settle(container);
    EXPECT_EQ(container->frame.x, 10);
    EXPECT_EQ(container->frame.y, 7);
    // The container covers 10..117 x 7..44: the hatch at 11..117 x 8..22, the black box inside it
    // at 13..115 x 10..20 with the skull at 14, 11, and black below.
    EXPECT_GT(lit_pixels(11, 8, 117, 9), 0);
    EXPECT_GT(lit_pixels(14, 11, 24, 18), 0);
    EXPECT_EQ(lit_pixels(26, 10, 115, 20), 0);
    EXPECT_EQ(lit_pixels(10, 23, 117, 44), 0);
    EXPECT_EQ(lit_pixels(0, 0, 127, 6), 128 * 7);
    EXPECT_EQ(lit_pixels(0, 45, 127, 63), 128 * 19);
    // Ten columns on the left (0..9) and ten on the right (118..127), over the 38 rows 7..44, are
    // still white.
    EXPECT_EQ(lit_pixels(0, 7, 9, 44) + lit_pixels(118, 7, 127, 44), 20 * 38);

    press(ODJ_UI_CONTROL_JOG_RELEASE_0);
    settle(container);
    // The screen's last row is 63, so at 66 the container is wholly below it and the white returns
    // in full.
    EXPECT_EQ(container->frame.y, 66);
    EXPECT_EQ(lit_pixels(0, 0, 127, 63), 128 * 64);
}

TEST_F(WidgetTest, TheMemoryReadOutSamplesEvery102ndDrawWhileShownAndKeepsItsLastReading) {
    auto *s = state_of<odj_debug_widget_state_t>(widgets()->debug_widget);
    const std::string statm = "/proc/" + std::to_string(getpid()) + "/statm";
    // The expected text is the second number of statm, a count of pages, times the page size: with
    // 4 KB pages, 1000 gives "4000 KB".
    const long page_kb = sysconf(_SC_PAGESIZE) / 1024;
    write_file(statm, "5000 1000 300 10 0 700 0\n");
    press(ODJ_UI_CONTROL_TOGGLE_DEBUG_WIDGET);
    ASSERT_TRUE(s->deployed);
    settle(s->container);

    struct sample_case {
        const char *statm;  // nullptr: no file
        std::string want;
    };
    // The order matters: the three unusable inputs must keep the first case's reading. The
    // six-number line says 2000 so that accepting it would show, and the last case proves that
    // sampling recovers.
    const sample_case cases[] = {
        {"5000 1000 300 10 0 700 0\n", std::to_string(1000 * page_kb) + " KB"},
        {"5000 2000 300 10 0 700\n", std::to_string(1000 * page_kb) + " KB"},  // six numbers
        {"", std::to_string(1000 * page_kb) + " KB"},
        {nullptr, std::to_string(1000 * page_kb) + " KB"},
        {"6000 3000 300 10 0 700 0", std::to_string(3000 * page_kb) + " KB"},
    };
    for (const sample_case &c : cases) {
        if (c.statm)
            write_file(statm, c.statm);
        else
            std::remove(rooted(statm).c_str());
        // Settling drew an unknown number of frames. From zero, 101 draws must change nothing and
        // the 102nd must sample.
        s->update_counter = 0;
        const std::string before = label_text(s->mem_label);
        ui_frames(101);
        EXPECT_EQ(label_text(s->mem_label), before) << (c.statm ? c.statm : "no file");
        ui_frames(1);
        EXPECT_EQ(label_text(s->mem_label), c.want) << (c.statm ? c.statm : "no file");
    }

    // Hidden, it is not drawn and so reads nothing.
    press(ODJ_UI_CONTROL_TOGGLE_DEBUG_WIDGET);
    EXPECT_FALSE(s->deployed);
    settle(s->container);
    // Taken only after the slide has ended, because the widget is still drawn while it slides out.
    const int32_t counted = s->update_counter;
    ui_frames(300);
    EXPECT_EQ(s->update_counter, counted);
}

TEST_F(WidgetTest, ThePerfReadOutShowsTheCyclesSinceItsLastRefreshAndStartsANewCount) {
    auto *s = state_of<odj_perf_widget_state_t>(widgets()->perf_widget);
    // Leaves a count above zero, so that the zero checked below can only come from the reset.
    for (int i = 0; i < 7; ++i) odj_control_cycle_step();
    press(ODJ_UI_CONTROL_TOGGLE_PERF_WIDGET);
    ASSERT_TRUE(s->deployed);
    // Opening it starts the count over.
    odj_control_cycle_step();
    // A reset is a request that the next step carries out, and that step is not itself counted:
    // the result is 0, not 1.
    EXPECT_EQ(odj_control_cycle_count(), 0u);
    settle(s->container);
    EXPECT_EQ(s->container->frame.y, 56);

    s->update_counter = 0;
    // From a count of 0, whether or not a refresh came while it settled.
    odj_control_cycle_request_reset();
    odj_control_cycle_step();
    for (int i = 0; i < 5; ++i) odj_control_cycle_step();
    ASSERT_EQ(odj_control_cycle_count(), 5u);
    // A refresh puts a new label in place of the old one, so the address tells whether one
    // happened. The old label is not read again.
    odj_view_t *const before = s->perf_label;
    ui_frames(31);
    EXPECT_EQ(s->perf_label, before);
    ui_frames(1);
    ASSERT_NE(s->perf_label, before);
    // The rate depends on real elapsed time, so only the count in front and the unit are checked.
    EXPECT_EQ(label_text(s->perf_label).rfind("5/", 0), 0u) << label_text(s->perf_label);
    EXPECT_NE(label_text(s->perf_label).find(" Hz"), std::string::npos);
    odj_control_cycle_step();
    EXPECT_EQ(odj_control_cycle_count(), 0u);

    press(ODJ_UI_CONTROL_TOGGLE_PERF_WIDGET);
    EXPECT_FALSE(s->deployed);
    settle(s->container);
    EXPECT_EQ(s->container->frame.y, 66);
}

class PerfWidgetRate : public OdjRootTest {};

TEST_F(PerfWidgetRate, CyclesOverTheElapsedTimeAndNothingDividedByZero) {
    struct rate_case {
        uint32_t cycles;
        uint64_t elapsed_ns;
        const char *want;
    };
    // The rate is cycles x 1e9 / elapsed_ns: 40 x 1e9 / 32000000 = 1250, and 3e9 / 7 =
    // 428571428.5714. A zero on either side gives 0.0000, while the cycle count is still printed.
    const rate_case cases[] = {
        {0, 1000000000, "0/0.0000 Hz"},  // no cycle ran
        {0, 0, "0/0.0000 Hz"},
        {1250, 0, "1250/0.0000 Hz"},  // no time passed
        {1250, 1000000000, "1250/1250.0000 Hz"},
        {40, 32000000, "40/1250.0000 Hz"},  // 32 ms of 800 us cycles
        {3, 7, "3/428571428.5714 Hz"},      // more cycles than whole nanoseconds per cycle
    };
    for (const rate_case &c : cases) {
        char out[48];
        odj_perf_widget_put_rate(out, sizeof out, c.cycles, c.elapsed_ns);
        EXPECT_STREQ(out, c.want) << c.cycles << " cycles in " << c.elapsed_ns << " ns";
    }
}

}  // namespace
