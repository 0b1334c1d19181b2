// What tests set in the system area to take over from it, and the resets between tests. Programs
// never include this.
#pragma once

#include <atomic>

#include "oxeldj/system/odj_battery.h"
#include "oxeldj/system/odj_thread.h"

struct odj_system_test_hooks_t {
    // How the battery monitor starts its update thread (tests step it instead). Set by the test
    // thread; read by the thread that first asks for the battery.
    std::atomic<odj_battery_launcher_fn> battery_launcher{odj_thread_launch_battery_cycle};
};

odj_system_test_hooks_t &odj_system_test_hooks();

// Returns the system area to its start-up state: settings closed, logging off, display, timing,
// generation, refresh rate, crash marker, battery monitor and the test hooks as a fresh process
// finds them. The rt print writer and its ring are left as they are: once started the writer runs
// for the life of the process. Only between tests, while no thread of the area runs.
void odj_system_reset_for_test();
// Forgets the battery monitor's state (tests whose launcher started no thread): the next
// odj_battery_state() starts over.
void odj_battery_reset_for_test();
