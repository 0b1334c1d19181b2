// The platform layer's process state: the path root, the registry of mapped windows and what each
// side keeps (the PC's recorded commands and panel window, the console's GPIO files).
// Made at its first use, whatever thread or static initialiser that comes from, and never
// destroyed: the system's threads still call odj_path and touch their windows while the process
// exits.
#pragma once

#include "oxeldj/platform/odj_platform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#ifndef ODJ_TARGET_CONSOLE
#include "oxeldj/platform/odj_platform_pc.h"
#endif

struct odj_platform_window_mapping_t {
    void *addr;
    size_t size;
};

struct odj_platform_state_t {
    // Without a trailing slash ("" on the console). Written by odj_platform_set_root before any
    // thread of the system starts (main or test thread); read by every thread.
    std::string root;
    // One mapping per physical address for the life of the process. Any thread, under the mutex.
    std::mutex windows_mutex;
    std::map<uint32_t, odj_platform_window_mapping_t> windows;
    // Set by the program's or the test's main thread; called by the thread that exits.
    std::atomic<odj_exit_hook_t> exit_hook{nullptr};
    // The kernel's real-time throttling was lifted (any non-real-time thread, once).
    std::atomic<bool> rt_throttling_lifted{false};
#ifdef ODJ_TARGET_CONSOLE
    // Value files of the GPIO lines, opened once and kept open: the scan runs every 800 us and must
    // take no lock. Each slot holds fd + 1 (0: not open yet). The control thread opens them, under
    // the mutex, at its first read or write of a line; any thread reads the slots.
    static constexpr int kGpioLines = 64;
    std::atomic<int> gpio_fds[kGpioLines] = {};
    std::mutex gpio_open_mutex;
#else
    // The recorded commands' log, the canned answers and exit statuses: any thread, under the mutex.
    std::mutex commands_mutex;
    std::map<std::string, std::string> popen_answers;
    std::map<std::string, int> exec_statuses;
    // The multiplexer address that the scan (control thread) last wrote, one bit per address line.
    std::atomic<int> mux_address{0};
    // The panel window, cached so that the 800 us scan takes no lock once it is mapped. Any thread
    // maps and caches it; forgotten with the windows.
    std::atomic<odj_pc_panel_window_t *> panel_cache{nullptr};
    std::atomic<bool> panel_missing{false};
    // The thread names already told that they keep ordinary scheduling, and every request in the
    // order made: any thread, under the mutex.
    std::mutex sched_told_mutex;
    std::set<std::string> sched_told;
    std::vector<odj_pc_sched_request_t> sched_requests;
#endif
};

odj_platform_state_t &odj_platform_state();
