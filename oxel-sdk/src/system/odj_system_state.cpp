// The system area's one record and its reset between tests.
#include "system/odj_system_state.h"

#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_system_test_hooks.h"

#include <shared_mutex>

namespace {

odj_system_state_t g_state;
// Constant-initialised: nothing in it needs a constructor to run.
constinit odj_system_test_hooks_t g_test_hooks;

}  // namespace

odj_system_state_t &odj_system_state() { return g_state; }

odj_system_test_hooks_t &odj_system_test_hooks() { return g_test_hooks; }

void odj_system_reset_for_test() {
    odj_battery_reset_for_test();
    g_test_hooks.battery_launcher.store(odj_thread_launch_battery_cycle);

    odj_system_state_t::display_t &display = g_state.display;
    display.flip.store(false);
    display.initialised.store(false);
    display.source_pixels.store(nullptr);
    display.source_pitch.store(0);

    // The handler and the alternate stacks' key stay installed for the life of the process.
    g_state.error.state.marker.store(ODJ_ERROR_MARKER_UNCLAIMED);

    g_state.generation.store(ODJ_SDK_GEN_CURRENT);

    odj_system_state_t::log_t &log = g_state.log;
    log.initialised.store(false);
    log.log_level.store(ODJ_LOG_NONE);
    log.subject_masks.store(0);
    log.log_printf.store(false);
    log.sink.store(nullptr);

    for (odj_perf_array_state_t &a : g_state.perf.arrays) {
        a.tags.reset();
        a.index.store(0);
    }
    g_state.perf.max_index.store(0);
    g_state.perf.enabled.store(false);

    g_state.refresh_hz.store(odj_system_state_t::kStartRefreshHz);

    {
        std::unique_lock lock(g_state.settings.db_lock);
        if (g_state.settings.db) (void)odj_sql_close(g_state.settings.db);  // a failure is printed
        g_state.settings.db = nullptr;
    }

    for (std::atomic<pthread_t> &handle : g_state.threads) handle.store(pthread_t{});
}
