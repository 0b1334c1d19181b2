// Battery monitor: registers the fuel gauge once, then a thread reads its capacity file every 20 s.
// The thread writes the state; the UI thread reads it every frame.
#pragma once

#include <atomic>

#include "oxeldj/system/odj_thread.h"

typedef struct {
    std::atomic<int> fd;              // the open capacity file, -1 while closed
    std::atomic<bool> valid;          // a value was read
    std::atomic<bool> update_thread;  // the update thread was started (the thread module holds it)
    std::atomic<int> charge_val;      // percent as the driver reports it
    std::atomic<double> charge_pct;   // charge_val / 100
} odj_battery_state_t;

// The process's state; the first call registers the gauge and starts the update thread.
odj_battery_state_t *odj_battery_state();
// The state if the monitor has been started, else NULL (never starts it).
odj_battery_state_t *odj_battery_state_if_started();
// One pass of the update thread: (re)open the capacity file when closed, read and parse it.
void odj_battery_update_step(odj_battery_state_t *state);
// How the update thread is started (tests step it instead: odj_system_test_hooks.h).
typedef int (*odj_battery_launcher_fn)(odj_thread_main fn, void *arg);
