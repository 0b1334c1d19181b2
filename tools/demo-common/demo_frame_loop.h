// The frame loop of the small UI programs: one UI frame per frame period until the program is
// ended (SIGTERM or SIGINT), or for as many frames as its first argument says; then the UI's
// shutdown screen.
#pragma once

#include <csignal>
#include <cstdlib>

#include <atomic>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/odj_ui.h"

class demo_frame_loop {
public:
    // Catches the ending signals at once, so an end asked for during start-up is a clean one too.
    demo_frame_loop(int argc, char **argv) : max_frames_(argc > 1 ? std::strtol(argv[1], nullptr, 10) : -1) {
        std::signal(SIGTERM, on_signal);
        std::signal(SIGINT, on_signal);
    }

    void run() {
        for (long frame = 0; !stop_.load() && (max_frames_ < 0 || frame < max_frames_); ++frame) {
            odj_ui_update();
            odj_sleep_ns(odj_ui_get_frame_nanos());
        }
        odj_ui_deinit();
    }

private:
    static void on_signal(int) { stop_.store(true); }

    static inline std::atomic<bool> stop_{false};
    long max_frames_;
};
