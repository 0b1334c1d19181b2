// Timing of whole UI frames for the UI benchmarks: a root of their own with the built resources,
// and the figures of a run of frames (mean, 99th percentile, worst, and how many went over 1 ms).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/odj_ui.h"

#ifndef ODJ_RES_DIR
#define ODJ_RES_DIR ""
#endif

struct bench_frame_figures {
    double mean_us;
    double p99_us;
    double max_us;
    int over_1ms;
};

inline bench_frame_figures bench_summarise_frames(std::vector<double> us) {
    std::sort(us.begin(), us.end());
    double sum = 0;
    int over = 0;
    for (double v : us) {
        sum += v;
        over += v > 1000.0;
    }
    return {sum / double(us.size()), us[us.size() * 99 / 100], us.back(), over};
}

// Times `frames` calls of odj_ui_update, running `before(i)` ahead of each (untimed).
template <typename F>
bench_frame_figures bench_time_frames(int frames, F before) {
    using clock_type = std::chrono::steady_clock;
    std::vector<double> us;
    us.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        before(i);
        const auto t0 = clock_type::now();
        odj_ui_update();
        us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
    }
    return bench_summarise_frames(std::move(us));
}

// Times `frames` calls of a program's frame step as its loop runs them: each step returns the
// sleep that follows it (untimed).
template <typename Step>
bench_frame_figures bench_time_program_frames(int frames, Step step) {
    using clock_type = std::chrono::steady_clock;
    std::vector<double> us;
    us.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        const auto t0 = clock_type::now();
        const uint64_t sleep_ns = step();
        us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
        odj_sleep_ns(sleep_ns);
    }
    return bench_summarise_frames(std::move(us));
}

inline void bench_print_frames_header() {
    std::printf("%-30s %10s %10s %10s %10s\n", "frame", "mean us", "p99 us", "max us", "> 1 ms");
}
inline void bench_print_frames(const char *name, const bench_frame_figures &f) {
    std::printf("%-30s %10.1f %10.1f %10.1f %10d\n", name, f.mean_us, f.p99_us, f.max_us, f.over_1ms);
}

// A fresh root under the temporary folder with the built resources, set as the path root. The
// folder, or an empty path (with the reason printed) when the resources cannot be copied.
inline std::filesystem::path bench_ui_root(const char *name) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / name;
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "root", ec);
    fs::copy(ODJ_RES_DIR, root / "root/res", fs::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "the built resources are needed: %s\n", ODJ_RES_DIR);
        return {};
    }
    odj_platform_set_root(root.string());
    return root;
}
