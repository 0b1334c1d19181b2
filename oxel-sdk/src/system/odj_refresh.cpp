/*
 * Keeps the UI refresh rate as one relaxed atomic in the shared system state.
 */
#include "oxeldj/system/odj_refresh.h"

#include "system/odj_system_state.h"

#include <atomic>

void odj_ui_set_refresh_hz(int hz) { odj_system_state().refresh_hz.store(hz, std::memory_order_relaxed); }

int odj_ui_get_refresh_hz() { return odj_system_state().refresh_hz.load(std::memory_order_relaxed); }
