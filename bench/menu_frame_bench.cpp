// One UI frame of a full-screen menu of 1,000 rows while the jog scrolls it, at the highest
// refresh rate (115 Hz, a frame period of 8.7 ms; the goal is under 1 ms a frame). The frame is the
// whole of odj_ui_update: events, the filter step, drawing the visible rows (each row's layout is
// built the first time it scrolls into view) and the display push. Measured alongside: the same
// frame with an empty screen, the least any frame costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include "bench_ui_frames.h"
#include "bench_work_dir.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

namespace fs = std::filesystem;

constexpr int kItems = 1000;
constexpr int kFrames = 4000;

odj_view_t *build_menu() {
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, odj_screen_rect());
    odj_menu_view_add_header(
        menu, odj_new_menu_header("bench", "Bench", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK));
    char title[64];
    for (int i = 0; i < kItems; ++i) {
        if (i % 50 == 0) {
            std::snprintf(title, sizeof title, "Crate %d", i / 50 + 1);
            odj_menu_view_add_section(menu, odj_new_menu_section(title));
        }
        std::snprintf(title, sizeof title, "Track %04d - A title long enough to tick", i + 1);
        odj_menu_view_add_item(menu, odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L));
    }
    return menu;
}

}  // namespace

int main() {
    const bench_work_dir work(bench_ui_root("odj-menu-bench"));
    if (work.empty()) return 1;
    odj_ui_set_refresh_hz(115);
    odj_ui_init();
    const double period_us = double(odj_ui_get_frame_nanos()) / 1000.0;

    const bench_frame_figures empty = bench_time_frames(kFrames, [](int) {});

    odj_view_t *menu = build_menu();
    odj_push_subview(odj_root_view(), menu, false);
    // The menu's first frame builds the header and the rows in view (and the header's battery icon
    // starts the battery monitor): a cost of opening the menu, reported on its own.
    const bench_frame_figures first = bench_time_frames(1, [](int) {});
    // The jog turns steadily, three steps a frame (one row every few frames), down to the end of
    // the list and back up.
    int dir = 1;
    const bench_frame_figures scrolling = bench_time_frames(kFrames, [&](int) {
        odj_menu_view_state_t *s = odj_menu_view_state(menu);
        if (s->scroll_index >= s->item_count - 1) dir = -1;
        if (s->scroll_index <= 0) dir = 1;
        odj_menu_view_add_scroll_filter_input(menu, 3 * dir);
    });

    const odj_menu_view_state_t *s = odj_menu_view_state(menu);
    std::printf("menu of %d rows, %d frames at %d Hz (period %.0f us); the jog ended on row %d\n", kItems, kFrames,
                odj_ui_get_refresh_hz(), period_us, s->scroll_index);
    bench_print_frames_header();
    for (const auto &[name, f] : {std::pair{"empty screen", empty}, std::pair{"menu's first frame", first},
                                  std::pair{"scrolling menu", scrolling}})
        bench_print_frames(name, f);
    std::printf("menu frame / empty frame: %.2f; mean / period: %.3f; p99 / 1 ms goal: %.3f\n",
                scrolling.mean_us / empty.mean_us, scrolling.mean_us / period_us, scrolling.p99_us / 1000.0);
    odj_ui_deinit();
    return 0;
}
