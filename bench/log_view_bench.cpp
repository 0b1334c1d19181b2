// Opening a 5 MB text file in the log view, whole (CAT) and its last lines (TAIL), at the highest
// refresh rate (115 Hz, a frame period of 8.7 ms). Every UI frame from the open until the last line
// is on the screen is timed; the figure that matters is the longest one, which should stay within a
// frame period or two. Measured alongside: the same frame with an empty screen.
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bench_ui_frames.h"
#include "bench_work_dir.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/screen/odj_log_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_scroll_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 400;  // enough for the file to be read whole at either speed

// About 5 MB of stamped log lines of varied length.
std::string write_log(const fs::path &root) {
    const fs::path file = root / "media/internal/logs/debug/big.log";
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    char line[160];
    for (int i = 0; out.tellp() < 5 * 1024 * 1024; ++i) {
        const int n =
            std::snprintf(line, sizeof line, "[00:%02d:%02d.%02d] worker %d: step %d of the job %s\n", i / 6000 % 60,
                          i / 100 % 60, i % 100, i % 7, i, std::string(size_t(i % 50), '.').c_str());
        out.write(line, n);
    }
    return file.string();
}

// The frames of opening `path` as `type`: the view is pushed, frames run, and after half of them
// the jog sends the view to the end of the file.
bench_frame_figures open_and_read(const std::string &path, odj_log_view_type_t type) {
    odj_view_t *view = odj_new_log_view(path.c_str(), type, odj_root_view(), odj_modal_rect());
    if (!view) return {};
    odj_push_subview(odj_root_view(), view, false);
    odj_log_view_state_t *s = static_cast<odj_log_view_state_t *>(view->state);
    const bench_frame_figures f = bench_time_frames(kFrames, [&](int i) {
        if (i != kFrames / 2) return;
        odj_point_t end{};
        odj_scroll_view_get_size(s->scroll_view, &end);
        odj_scroll_view_to_point(s->scroll_view, {0, end.y - s->scroll_view->frame.h});
    });
    odj_pop_subview_of(odj_root_view(), false);
    odj_ui_update();
    return f;
}

}  // namespace

int main() {
    const bench_work_dir work(bench_ui_root("odj-log-view-bench"));
    if (work.empty()) return 1;
    const fs::path &root = work.path();
    odj_ui_set_refresh_hz(115);
    odj_ui_init();
    const double period_us = double(odj_ui_get_frame_nanos()) / 1000.0;
    const std::string path = write_log(root);
    // The font reads each glyph from its file the first time it draws it, once for the whole UI: done
    // ahead, so that the figures are the log view's.
    SDL_Texture *tex = nullptr;
    int32_t w = 0, h = 0;
    odj_render_text("worker step of the job .0123456789:", ODJ_FONT_6, 0xFFFFFFFF, &tex, &w, &h);
    if (tex) SDL_DestroyTexture(tex);

    const bench_frame_figures empty = bench_time_frames(kFrames, [](int) {});
    const bench_frame_figures cat = open_and_read(path, ODJ_LOG_VIEW_TYPE_CAT);
    const bench_frame_figures tail = open_and_read(path, ODJ_LOG_VIEW_TYPE_TAIL);

    std::printf("log of %.1f MB, %d frames from the open at %d Hz (period %.0f us)\n",
                double(fs::file_size(path)) / 1e6, kFrames, odj_ui_get_refresh_hz(), period_us);
    bench_print_frames_header();
    for (const auto &[name, f] : {std::pair{"empty screen", empty}, std::pair{"opening it whole (CAT)", cat},
                                  std::pair{"opening its tail (TAIL)", tail}})
        bench_print_frames(name, f);
    std::printf("longest frame / period: CAT %.2f, TAIL %.2f\n", cat.max_us / period_us, tail.max_us / period_us);
    odj_ui_deinit();
    return 0;
}
