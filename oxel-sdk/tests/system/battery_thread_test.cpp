// The battery monitor's real update thread against a test's reset, which frees the record the
// thread reads: the thread must have ended first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "oxeldj/system/odj_battery.h"
#include "oxeldj/system/odj_system_test_hooks.h"
#include "oxeldj/system/odj_thread.h"
#include "support/odj_test_root.h"

namespace {

// The thread started through the real launcher; what its entry leaves on its way out says when it
// has ended.
odj_thread_main g_update_main = nullptr;
std::atomic<bool> g_update_ended{false};

void *watched_update_main(void *arg) {
    struct EndWatch {
        ~EndWatch() { g_update_ended = true; }
    } watch;
    return g_update_main(arg);
}

class BatteryThread : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        g_update_ended = false;
        odj_system_test_hooks().battery_launcher = [](odj_thread_main fn, void *arg) {
            g_update_main = fn;
            return odj_thread_launch_battery_cycle(watched_update_main, arg);
        };
    }
    void TearDown() override {
        odj_battery_reset_for_test();
        odj_system_test_hooks().battery_launcher = odj_thread_launch_battery_cycle;
        OdjRootTest::TearDown();
    }
};

TEST_F(BatteryThread, TheResetEndsTheUpdateThreadBeforeItFreesTheRecord) {
    std::filesystem::create_directories(rooted("/sys/class/power_supply/battery"));
    std::ofstream(rooted("/sys/class/power_supply/battery/capacity")) << "64\n";
    odj_battery_state_t *s = odj_battery_state();
    ASSERT_TRUE(s->update_thread.load());
    // The thread's first read, however long a loaded machine takes to get to it; its next one is
    // twenty seconds away.
    while (!s->valid.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(s->charge_val.load(), 64);
    odj_battery_reset_for_test();
    EXPECT_TRUE(g_update_ended) << "the update thread runs on over the freed record";
    EXPECT_EQ(odj_battery_state_if_started(), nullptr);
}

}  // namespace
