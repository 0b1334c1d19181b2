// The read-outs of the earliest generation's debug and performance panels: the memory and view
// counts every 122nd draw, and the audio misses and cycle timings on the first of every 81 draws.
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>

#include <string>

#include "gen1_ui_test_support.h"
#include "oxeldj/gen1/ui/odj_debug_view.h"
#include "oxeldj/gen1/ui/odj_thread_view.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"

namespace {

class Gen1Readouts : public Gen1UiTest {
protected:
    void SetUp() override {
        Gen1UiTest::SetUp();
        odj_platform_test_hooks().manual_clock = true;
    }
    // A read-out on the screen, drawn each frame.
    static odj_view_t *show(odj_view_t *view) {
        EXPECT_NE(view, nullptr);
        odj_add_subview(odj_root_view(), view);
        return view;
    }
    void status_file(const std::string &text) {
        write_file("/status", text);
        odj_gen1::odj_debug_view_set_status_path(rooted("/status").c_str());
    }
    static std::string row_value(odj_view_t *row) { return odj_menu_item_state(row)->data.c_val; }
    static std::string line(odj_view_t *view, int i) {
        odj_view_t *label = odj_view_state_of<odj_gen1::odj_thread_view_state_t>(view)->labels[i];
        return label ? odj_view_state_of<odj_label_state_t>(label)->str : "";
    }
    // Every subview lies inside its parent and the display's width.
    static void expect_fits(odj_view_t *view) {
        for (odj_view_t *v = view->subviews; v; v = v->next) {
            EXPECT_LE(v->subview_clip.screen.x + v->frame.w, 128) << v->id;
            EXPECT_LE(v->frame.x + v->frame.w, view->frame.w) << v->id;
            expect_fits(v);
        }
    }
};

TEST_F(Gen1Readouts, TheDebugViewShowsTheMemoryAndViewCountsEvery122ndDraw) {
    status_file("Name:\toxel-sdk-test\nVmPeak:\t  999999 kB\nVmSize:\t  123456 kB\nVmRSS:\t    4096 kB\n");
    odj_view_t *view = show(odj_gen1::odj_new_debug_view());
    auto *s = odj_view_state_of<odj_gen1::odj_debug_view_state_t>(view);
    EXPECT_EQ(s->memory_row->frame.y, 2);
    EXPECT_EQ(s->views_row->frame.y, 10);
    EXPECT_EQ(s->memory_row->frame.w, 96);
    EXPECT_EQ(s->memory_row->frame.h, 7);

    frames(121);
    EXPECT_EQ(row_value(s->memory_row), "...");
    EXPECT_EQ(row_value(s->views_row), "...");
    frames(1);
    EXPECT_EQ(row_value(s->memory_row), " 123456");
    EXPECT_EQ(row_value(s->views_row), std::to_string(odj_ui_view_count()));

    status_file("VmSize:\t 1234567 kB\n");
    frames(121);
    EXPECT_EQ(row_value(s->memory_row), " 123456");
    frames(1);
    EXPECT_EQ(row_value(s->memory_row), "1234567");
    odj_ui_update();
    expect_fits(view);
}

// A status without a figure leaves the last one shown (at first "...") instead of a cut-off text.
TEST_F(Gen1Readouts, TheDebugViewKeepsItsMemoryFigureWhenTheStatusHasNone) {
    struct case_t {
        const char *name;
        const char *status;
    };
    const case_t cases[] = {
        {"no VmSize line", "Name:\tx\nVmRSS:\t    4096 kB\n"},
        {"a short VmSize line", "VmSize:\t1 kB\n"},
        {"a bare VmSize line", "VmSize:"},
        {"an empty file", ""},
    };
    for (const case_t &c : cases) {
        odj_view_t *view = show(odj_gen1::odj_new_debug_view());
        auto *s = odj_view_state_of<odj_gen1::odj_debug_view_state_t>(view);
        status_file(c.status);
        frames(122);
        EXPECT_EQ(row_value(s->memory_row), "...") << c.name;
        status_file("VmSize:\t   65536 kB\n");
        frames(122);
        status_file(c.status);
        frames(122);
        EXPECT_EQ(row_value(s->memory_row), "  65536") << c.name;
        odj_remove_subview_of(odj_root_view(), view);
        frames(1);
    }
    // The process's own status by default, looked up under the root as every absolute path is.
    odj_gen1::odj_debug_view_set_status_path(nullptr);
    std::filesystem::create_directories(odj_path("/proc/self"));
    std::ofstream(odj_path("/proc/self/status")) << "Name:\toxel-sdk-test\nVmSize:\t  123456 kB\n";
    odj_view_t *view = show(odj_gen1::odj_new_debug_view());
    frames(122);
    EXPECT_EQ(row_value(odj_view_state_of<odj_gen1::odj_debug_view_state_t>(view)->memory_row), " 123456");
}

TEST_F(Gen1Readouts, TheThreadViewRebuildsOnTheFirstOfEvery81DrawsAndStartsTheTimingOver) {
    ASSERT_EQ(odj_perf_init(64), ODJ_ERROR_OKAY);
    ASSERT_EQ(odj_enable_perf(), ODJ_ERROR_OKAY);
    odj_view_t *view = show(odj_gen1::odj_new_thread_view());
    auto *s = odj_view_state_of<odj_gen1::odj_thread_view_state_t>(view);
    frames(1);
    // The first read-out comes before any time has passed: a rate of 0, not a division by 0.
    EXPECT_EQ(line(view, 0), "Miss: 0/0 0");
    EXPECT_EQ(line(view, 1), "0.0mS/0Hz  0.0mS (CTRL)");
    EXPECT_EQ(line(view, 2), "0.0mS/0Hz  0.0mS (AUDI)");
    EXPECT_EQ(line(view, 3), "0.0mS/0Hz  0.0mS (UI)");
    for (int i = 0; i < odj_gen1::ODJ_THREAD_VIEW_LINES; ++i) {
        EXPECT_EQ(s->labels[i]->frame.y, 2 + 9 * i);
    }

    // Each rebuild makes new labels, with new ids.
    int32_t first = s->labels[3]->id;
    for (int draw = 2; draw <= 81; ++draw) {
        odj_platform_advance_clock(10'000'000);  // a UI cycle every 10 ms
        frames(1);
    }
    // Control cycles every 400 us, 100 us each: the widest line the panel shows.
    for (uint64_t cycle = 0; cycle < 40; ++cycle) {
        odj_perf_tag_t *tag = odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_CONTROL);
        ASSERT_NE(tag, nullptr);
        tag->name.store(ODJ_PERF_TAG_CONTROL_CYCLE);
        tag->start.store(1'000'000 + cycle * 400'000);
        tag->end.store(1'000'000 + cycle * 400'000 + 100'000);
    }
    EXPECT_EQ(s->labels[3]->id, first) << "draws 2 to 81 keep the read-out";
    odj_platform_advance_clock(10'000'000);
    frames(1);  // draw 82
    EXPECT_NE(s->labels[3]->id, first);
    EXPECT_EQ(line(view, 0), "Miss: 0/0 0");
    // The frames since draw 1 were UI cycles of the timing: a rate now (their cadence is real time).
    EXPECT_NE(line(view, 3).find("mS (UI)"), std::string::npos) << line(view, 3);
    EXPECT_EQ(line(view, 1), "0.4mS/2500Hz  0.1mS (CTRL)");
    EXPECT_EQ(line(view, 3).find("/0Hz"), std::string::npos) << line(view, 3);
    odj_ui_update();  // draw 83
    expect_fits(view);

    first = s->labels[3]->id;
    for (int draw = 84; draw <= 162; ++draw) frames(1);
    EXPECT_EQ(s->labels[3]->id, first);
    frames(1);  // draw 163
    EXPECT_NE(s->labels[3]->id, first);
    (void)odj_disable_perf();
}

}  // namespace
