// The real control thread: the scheduling it asks for, and a test's reset of the controls area,
// which renews the record the thread scans into and walks: the thread must have ended first.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "controls_fixture.h"
#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/system/odj_generation.h"
#include "support/odj_test_reset.h"

namespace {

std::atomic<bool> g_handled{false};
std::atomic<bool> g_control_thread_ended{false};

// The deck-event handler runs on the control thread: its first call leaves a watch there that the
// thread undoes as it ends.
void handle_on_the_control_thread(int, int) {
    thread_local struct EndWatch {
        ~EndWatch() { g_control_thread_ended = true; }
    } watch;
    (void)watch;
    g_handled = true;
}

class ControlThread : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        g_handled = false;
        g_control_thread_ended = false;
    }
    void TearDown() override {
        odj_reset_areas_for_test();  // the thread ends before the root goes
        OdjRootTest::TearDown();
    }
};

TEST_F(ControlThread, TheResetEndsTheControlThreadBeforeItRenewsTheRecord) {
    TestPanel panel;
    ASSERT_TRUE(panel.ok());
    odj_controls_init();
    ASSERT_EQ(odj_activate_control_map(ODJ_CONTROL_MAP_STATION_1_EQ), ODJ_ERROR_OKAY);
    odj_control_set_deck_event_handler(handle_on_the_control_thread);
    panel.nav(true);
    ASSERT_TRUE(panel.wait_scans(8)) << "NAV is held before TONE 1 is pressed";
    panel.press_switch(2, true);  // a hot cue: a deck event
    // Bounded only against a hang: a loaded machine may take its time to run the thread.
    for (int i = 0; i < 60'000 && !g_handled; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(g_handled) << "the gesture never reached the deck handler";
    odj_controls_reset_for_test();
    EXPECT_TRUE(g_control_thread_ended) << "the control thread runs on over the renewed record";
}

// The scheduling the control thread asks for at its start: the highest real-time priority, then
// CPU 0 alone; the earlier generation's thread asks for neither and keeps ordinary scheduling on
// any CPU. The PC records what was asked and grants nothing.
TEST_F(ControlThread, TheThreadAsksForTheSchedulingOfItsGeneration) {
    struct Asked {
        odj_sched_policy_t policy;
        int priority, cpu;
        bool operator==(const Asked &) const = default;
    };
    struct Case {
        odj_sdk_generation_t gen;
        std::vector<Asked> asked;
    };
    const std::vector<Asked> realtime_on_cpu_0 = {{ODJ_SCHED_FIFO, -1, -1}, {ODJ_SCHED_OTHER, 0, 0}};
    const Case cases[] = {
        {ODJ_SDK_GEN_CURRENT, realtime_on_cpu_0}, {ODJ_SDK_GEN_EARLIEST, realtime_on_cpu_0}, {ODJ_SDK_GEN_EARLIER, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.gen));
        TestPanel panel;
        ASSERT_TRUE(panel.ok());
        const size_t before = odj_platform_sched_requests().size();
        odj_set_sdk_generation(c.gen);
        testing::internal::CaptureStdout();  // the PC's notice that it keeps ordinary scheduling
        odj_controls_init();
        // The thread asks first thing: once it has been ended and joined, it has asked.
        odj_controls_reset_for_test();
        testing::internal::GetCapturedStdout();
        odj_set_sdk_generation(ODJ_SDK_GEN_CURRENT);
        std::vector<Asked> asked;
        const std::vector<odj_pc_sched_request_t> requests = odj_platform_sched_requests();
        for (size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].thread, "control");
            asked.push_back({requests[i].policy, requests[i].priority, requests[i].cpu});
        }
        EXPECT_EQ(asked, c.asked);
    }
}

}  // namespace
