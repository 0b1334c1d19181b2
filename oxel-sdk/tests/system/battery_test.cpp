// The battery monitor: the gauge registered once, the capacity parsed from its file, a missing
// file retried on the next pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oxeldj/platform/odj_platform_pc.h"
#include "oxeldj/system/odj_battery.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_system_test_hooks.h"
#include "support/odj_test_root.h"

namespace {

// Counts the launches requested, reset for each test and for each case of the generation test.
int g_launches = 0;

// Replaces the launcher of the battery thread with a counter, so no monitor runs in the background
// and the tests make each pass themselves with odj_battery_update_step.
class BatteryTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        g_launches = 0;
        // Reports 0 without running the thread's main function.
        odj_system_test_hooks().battery_launcher = [](odj_thread_main, void *) {
            ++g_launches;
            return 0;
        };
        odj_battery_reset_for_test();
    }
    void TearDown() override {
        // The generation is changed by one test and would otherwise carry over into the next.
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        odj_battery_reset_for_test();
        odj_system_test_hooks().battery_launcher = odj_thread_launch_battery_cycle;
        OdjRootTest::TearDown();
    }
    // Opening the stream truncates the file, so a shorter text leaves no old digits behind it.
    void write_capacity(const char *text) {
        std::filesystem::create_directories(rooted("/sys/class/power_supply/battery"));
        std::ofstream(rooted("/sys/class/power_supply/battery/capacity")) << text;
    }
};

TEST_F(BatteryTest, TheFirstCallRegistersTheGaugeAndStartsOneThread) {
    odj_battery_state_t *s = odj_battery_state();
    // The second call must return the same state without another launch, which the count of 1
    // below confirms.
    EXPECT_EQ(odj_battery_state(), s);
    EXPECT_EQ(g_launches, 1);
    EXPECT_TRUE(s->update_thread.load());
    const auto cmds = odj_platform_recorded_commands();
    auto has = [&](const char *line) { return std::find(cmds.begin(), cmds.end(), line) != cmds.end(); };
    EXPECT_TRUE(has("exec modprobe max17040_battery"));
    EXPECT_TRUE(has("write /sys/bus/i2c/devices/i2c-0/new_device max17040 0x36"));
    // No update pass has run yet, so there is no reading to trust.
    EXPECT_FALSE(s->valid.load());
}

// The earlier generation reads the gauge the system set up: its monitor issues no command of its
// own, and still reads the charge.
TEST_F(BatteryTest, OnlyThisGenerationRegistersTheGauge) {
    write_capacity("64\n");
    const struct {
        odj_sdk_generation_t gen;
        std::vector<std::string> commands;
    } cases[] = {
        {ODJ_SDK_GEN_CURRENT,
         {"exec modprobe max17040_battery", "write /sys/bus/i2c/devices/i2c-0/new_device max17040 0x36"}},
        {ODJ_SDK_GEN_EARLIER, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.gen));
        // Makes the next odj_battery_state call a first call again. The generation has to be set
        // before that call, since the commands compared below are those issued during it.
        odj_battery_reset_for_test();
        odj_set_sdk_generation(c.gen);
        // The record is not cleared between the cases. Only entries past this index belong to the
        // current one: after the first case adds its two commands, the second starts two higher
        // and expects nothing more.
        const size_t before = odj_platform_recorded_commands().size();
        g_launches = 0;
        odj_battery_state_t *s = odj_battery_state();
        const std::vector<std::string> cmds = odj_platform_recorded_commands();
        EXPECT_EQ(std::vector<std::string>(cmds.begin() + std::ptrdiff_t(before), cmds.end()), c.commands);
        EXPECT_EQ(g_launches, 1);
        // The capacity file was written once before the loop, so both generations read the same
        // 64.
        odj_battery_update_step(s);
        EXPECT_EQ(s->charge_val.load(), 64);
    }
}

TEST_F(BatteryTest, ParsesTheCapacityAndRereadsItEachPass) {
    write_capacity("87\n");
    odj_battery_state_t *s = odj_battery_state();
    odj_battery_update_step(s);
    EXPECT_TRUE(s->valid.load());
    EXPECT_EQ(s->charge_val.load(), 87);
    // The charge as a fraction of one: 87 / 100.
    EXPECT_DOUBLE_EQ(s->charge_pct.load(), 0.87);
    write_capacity("9\n");  // shorter than before: nothing of the old reading is left over
    odj_battery_update_step(s);
    EXPECT_EQ(s->charge_val.load(), 9);
}

TEST_F(BatteryTest, AMissingFileIsRetriedAndUnreadableTextIgnored) {
    // No capacity file exists below the fresh root yet, so the first pass finds nothing to read.
    odj_battery_state_t *s = odj_battery_state();
    odj_battery_update_step(s);
    EXPECT_FALSE(s->valid.load());
    write_capacity("garbage");
    odj_battery_update_step(s);
    EXPECT_FALSE(s->valid.load());
    // The same state recovers on the next pass with no reset between, and the number is accepted
    // without a trailing newline.
    write_capacity("42");
    odj_battery_update_step(s);
    EXPECT_TRUE(s->valid.load());
    EXPECT_EQ(s->charge_val.load(), 42);
}

}  // namespace
