// The system area's one record and its reset between tests.
#include "system/odj_system_state.h"

#include "oxeldj/system/odj_sql.h"
#include "oxeldj/system/odj_system_test_hooks.h"
#include "system/odj_never_destroyed.h"

#include <shared_mutex>

namespace {

// Made before main and never destroyed: threads still running at exit (a deck's pipeline thread
// writing its timing tags, a logger) may reach it.
odj_never_destroyed<odj_system_state_t> g_holder;
// Constant-initialised: nothing in it needs a constructor to run.
constinit odj_system_test_hooks_t g_test_hooks;

}  // namespace

odj_system_state_t &odj_system_state() { return g_holder.value; }

odj_system_test_hooks_t &odj_system_test_hooks() { return g_test_hooks; }

void odj_system_reset_for_test() {
    odj_battery_reset_for_test();
    g_test_hooks.battery_launcher.store(odj_thread_launch_battery_cycle);

    odj_system_state_t::display_t &display = g_holder.value.display;
    display.flip.store(false);
    display.initialised.store(false);
    display.source_pixels.store(nullptr);
    display.source_pitch.store(0);

    // The handler and the alternate stacks' key stay installed for the life of the process.
    g_holder.value.error.state.marker.store(ODJ_ERROR_MARKER_UNCLAIMED);

    g_holder.value.profile.store(&odj_generation_profile_of(ODJ_SDK_GEN_CURRENT));

    odj_system_state_t::log_t &log = g_holder.value.log;
    log.initialised.store(false);
    log.log_level.store(ODJ_LOG_NONE);
    log.subject_masks.store(0);
    log.log_printf.store(false);
    log.sink.store(nullptr);

    for (odj_perf_array_state_t &a : g_holder.value.perf.arrays) {
        a.tags.reset();
        a.index.store(0);
    }
    g_holder.value.perf.max_index.store(0);
    g_holder.value.perf.enabled.store(false);

    g_holder.value.refresh_hz.store(odj_system_state_t::kStartRefreshHz);

    {
        std::unique_lock lock(g_holder.value.settings.db_lock);
        if (g_holder.value.settings.db) (void)odj_sql_close(g_holder.value.settings.db);  // a failure is printed
        g_holder.value.settings.db = nullptr;
    }

    // The thread handles stay: a thread may outlive this reset (an area reset later joins its
    // own), and forgetting its handle would leave it running over that area's freed state.
}
