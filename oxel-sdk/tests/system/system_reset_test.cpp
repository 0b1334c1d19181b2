// The resets between tests: everything the system area keeps goes back to how a fresh process
// finds it, and the one reset call reaches every area the program links.
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_test_hooks.h"
#include "oxeldj/system/odj_battery.h"
#include "oxeldj/system/odj_display.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_system_test_hooks.h"
#include "support/odj_test_reset.h"
#include "support/odj_test_root.h"
#include "system/odj_system_state.h"

#include <functional>
#include <vector>

namespace {

// Counters at namespace scope, so that the sink and launcher lambdas below can update them without
// capturing anything.
int g_sink_lines = 0;
int g_battery_launches = 0;

// One part of the system area, as a pair of steps. fresh is called both before and after the
// reset, so it has to be able to report false as well as true.
struct Case {
    const char *what;
    std::function<void()> change;  // leaves the part as a test may leave it
    std::function<bool()> fresh;   // whether it is as a fresh process finds it
};

class SystemResetTest : public OdjRootTest {
protected:
    const std::vector<Case> cases = {
        {"display",
         [] {
             // Static because the display is given a pointer to these pixels, which must stay
             // valid after change returns.
             static uint32_t pixels[ODJ_DISPLAY_PIXELS];
             odj_display_init();
             odj_display_flip() = true;
             odj_display_set_source(pixels, ODJ_DISPLAY_WIDTH * 4);
         },
         [] {
             const odj_system_state_t::display_t &d = odj_system_state().display;
             return !d.flip && !d.initialised && !d.source_pixels && d.source_pitch == 0;
         }},
        {"crash marker", [] { odj_system_state().error.state.marker = ODJ_ERROR_MARKER_DB; },
         [] { return odj_system_state().error.state.marker == ODJ_ERROR_MARKER_UNCLAIMED; }},
        {"generation", [] { odj_set_sdk_generation(ODJ_SDK_GEN_EARLIEST); },
         [] { return odj_sdk_generation() == ODJ_SDK_GEN_CURRENT; }},
        {"log filter and sink",
         [] {
             odj_system_state_t::log_t &log = odj_system_state().log;
             log.log_level = ODJ_LOG_DEBUG;
             log.subject_masks = ~0;
             log.initialised = true;
             odj_log_set_line_sink([](const char *) { ++g_sink_lines; });
         },
         [] {
             // Zeroed before logging, so that only this line is counted. While the test's sink is
             // installed the count or the sink check fails; after the reset the line must not
             // reach the old sink.
             g_sink_lines = 0;
             odj_log(ODJ_LOG_UI, ODJ_LOG_ERROR, "after the reset");
             const odj_system_state_t::log_t &log = odj_system_state().log;
             return g_sink_lines == 0 && !log.sink && log.log_level == ODJ_LOG_NONE && log.subject_masks == 0;
         }},
        {"timing",
         [] {
             (void)odj_perf_init(8);
             (void)odj_enable_perf();
         },
         [] {
             testing::internal::CaptureStdout();  // a new tag says so
             // Asking for a tag is the probe: with no pool set up by odj_perf_init there is none
             // to hand out, so null means fresh.
             const bool no_tags = !odj_new_perf_tag_for_thread(ODJ_SYSTEM_THREAD_UI);
             testing::internal::GetCapturedStdout();
             return !odj_perf_enabled() && no_tags && odj_system_state().perf.max_index == 0;
         }},
        {"refresh rate", [] { odj_ui_set_refresh_hz(62); }, [] { return odj_ui_get_refresh_hz() == 10; }},
        {"settings",
         [] {
             testing::internal::CaptureStdout();  // a new table says so
             (void)odj_settings_init();
             testing::internal::GetCapturedStdout();
         },
         [] {
             // After a reset the setting can still be looked up, but it is marked as not valid.
             const odj_setting_ptr s(odj_setting_get(ODJ_SETTING_LOG_LEVEL));
             return s && !s->valid;
         }},
        {"battery monitor",
         [] {
             // Stands in for the real launcher: it counts the call and returns 0 without starting
             // a thread, so no monitor runs in the background during the test.
             odj_system_test_hooks().battery_launcher = [](odj_thread_main, void *) {
                 ++g_battery_launches;
                 return 0;
             };
             // Asking for the state is what starts the monitor, and so calls the launcher above.
             odj_battery_state();
         },
         [] {
             // Uses the lookup that does not start the monitor; odj_battery_state here would
             // itself undo the fresh state being checked.
             return !odj_battery_state_if_started() &&
                    odj_system_test_hooks().battery_launcher.load() == odj_thread_launch_battery_cycle;
         }},
    };
};

// Changes the parts one by one, then resets them together with a single call. A part missed by the
// reset is named in the failure message.
TEST_F(SystemResetTest, EveryPartReturnsToItsStartUpState) {
    for (const Case &c : cases) {
        c.change();
        // Shows that the check notices the change; without this, a check that is true in any state
        // would pass after the reset and prove nothing.
        EXPECT_FALSE(c.fresh()) << c.what << " was not changed";
    }
    // One launch in total: neither the battery check nor the other cases started the monitor
    // again.
    EXPECT_EQ(g_battery_launches, 1);
    odj_system_reset_for_test();
    for (const Case &c : cases) EXPECT_TRUE(c.fresh()) << c.what;
}

// A system test program links the platform layer and the system area: the one call resets both.
TEST_F(SystemResetTest, TheOneResetCallReachesEveryLinkedArea) {
    // One value from each area is changed: the refresh rate belongs to the system area and the
    // manual clock to the platform layer.
    odj_ui_set_refresh_hz(62);
    odj_platform_test_hooks().manual_clock = true;
    odj_reset_areas_for_test();
    // Hands the fixture's root to the platform again, so that what runs later, TearDown included,
    // has it even if the reset cleared it.
    odj_platform_set_root(root());
    EXPECT_EQ(odj_ui_get_refresh_hz(), 10);
    EXPECT_FALSE(odj_platform_test_hooks().manual_clock);
}

}  // namespace
