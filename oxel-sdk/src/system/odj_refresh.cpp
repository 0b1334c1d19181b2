#include "oxeldj/system/odj_refresh.h"

#include <atomic>

namespace {
// The UI thread reads it every frame while settings start-up or a settings page may set it.
std::atomic<int> g_refresh_hz{10};
}  // namespace

void odj_ui_set_refresh_hz(int hz) { g_refresh_hz.store(hz, std::memory_order_relaxed); }

int odj_ui_get_refresh_hz() { return g_refresh_hz.load(std::memory_order_relaxed); }
