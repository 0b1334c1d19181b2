// The lockstep clock of a PC run: the program's clock reads and sleeps follow the simulator's time,
// which moves on, to the earliest end of a sleep, only once every member sleeps. The test plays
// the simulator: it starts the clock in the panel window as the simulator's parent would see it,
// and its threads are the members.
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"
#include "support/odj_test_root.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

constexpr uint64_t kMs = 1'000'000;
constexpr uint64_t kEpoch = ODJ_PC_LOCKSTEP_EPOCH_NS;

bool always(void *) { return true; }

class LockstepClockTest : public OdjRootTest {
protected:
    void SetUp() override {
        OdjRootTest::SetUp();
        w = static_cast<odj_pc_panel_window_t *>(
            odj_platform_map_window(ODJ_PC_PANEL_WINDOW_ADDR, ODJ_PC_PANEL_WINDOW_SIZE));
        ASSERT_NE(w, nullptr);
        odj_pc_lockstep_start(w);
        // This test's process is the program, its parent (the test runner) the simulator.
        w->simulator_pid = getppid();
        w->lockstep = 1;
    }
    void TearDown() override {
        if (w) odj_pc_lockstep_end(w);
        OdjRootTest::TearDown();
    }
    // Waits (on the wall clock, bounded by the test's time-out) until `n` members sleep.
    void await_asleep(int n) const {
        while (odj_pc_lockstep_members(w, ODJ_PC_MEMBER_ASLEEP) != n) std::this_thread::yield();
    }

    odj_pc_panel_window_t *w = nullptr;
};

TEST_F(LockstepClockTest, SleepsEndAtTheEarliestEndOfASleepOnceEveryMemberSleeps) {
    EXPECT_EQ(odj_clock_ns(), kEpoch) << "the program's time starts where the simulator starts it";
    // A member of the simulator's that sleeps 5 ms, then leaves.
    const int member = odj_pc_lockstep_join(w, false);
    ASSERT_GE(member, 0);
    std::atomic<uint64_t> simulator_woke{0};
    std::thread simulator([&] {
        EXPECT_TRUE(odj_pc_lockstep_sleep(w, member, kEpoch + 5 * kMs, nullptr, always, nullptr));
        simulator_woke = odj_clock_ns();
        odj_pc_lockstep_leave(w, member);
    });
    // The main thread's place was kept awake: nothing moved before it slept.
    odj_sleep_ns(3 * kMs);
    EXPECT_EQ(odj_clock_ns(), kEpoch + 3 * kMs);
    odj_sleep_ns(4 * kMs);
    simulator.join();
    EXPECT_EQ(simulator_woke.load(), kEpoch + 5 * kMs) << "woken at its own end, on the way";
    EXPECT_EQ(odj_clock_ns(), kEpoch + 7 * kMs);
}

TEST_F(LockstepClockTest, TimeStandsStillWhileAMemberIsAwake) {
    const int busy = odj_pc_lockstep_join(w, false);  // awake: a thread at work
    const int sleeper = odj_pc_lockstep_join(w, false);
    ASSERT_GE(busy, 0);
    ASSERT_GE(sleeper, 0);
    std::atomic<bool> woke{false};
    std::thread sleeping([&] {
        EXPECT_TRUE(odj_pc_lockstep_sleep(w, sleeper, kEpoch + kMs, nullptr, always, nullptr));
        woke = true;
        odj_pc_lockstep_leave(w, sleeper);
    });
    await_asleep(1);
    // The main thread's place is awake too (it never slept): a program that ends gives it up.
    odj_pc_lockstep_leave(w, ODJ_PC_LOCKSTEP_MAIN);
    EXPECT_EQ(w->now_ns.load(), kEpoch);
    EXPECT_FALSE(woke.load());
    // The busy one falls asleep with no end: the clock moves to the sleeper's end, and the busy one
    // sleeps on until it is woken.
    std::thread waker([&] {
        while (!woke.load()) std::this_thread::yield();
        await_asleep(1);
        EXPECT_TRUE(odj_pc_lockstep_wake(w, busy));
    });
    EXPECT_TRUE(odj_pc_lockstep_sleep(w, busy, ODJ_PC_LOCKSTEP_NO_END, nullptr, always, nullptr));
    sleeping.join();
    waker.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(w->now_ns.load(), kEpoch + kMs);
    odj_pc_lockstep_leave(w, busy);
}

TEST_F(LockstepClockTest, ASleepUntilNowEndsOnceTheOthersSleepWithoutMovingTheClock) {
    const int member = odj_pc_lockstep_join(w, false);
    ASSERT_GE(member, 0);
    odj_pc_lockstep_leave(w, ODJ_PC_LOCKSTEP_MAIN);
    std::thread other([] { odj_sleep_ns(2 * kMs); });  // joins at its first sleep
    await_asleep(1);
    EXPECT_TRUE(odj_pc_lockstep_sleep(w, member, w->now_ns.load(), nullptr, always, nullptr));
    EXPECT_EQ(w->now_ns.load(), kEpoch) << "the other thread's end is later";
    EXPECT_EQ(odj_pc_lockstep_members(w, ODJ_PC_MEMBER_ASLEEP), 1);
    // Its sleep is the next end, and its thread gives its place up as it ends.
    EXPECT_TRUE(odj_pc_lockstep_sleep(w, member, kEpoch + 10 * kMs, nullptr, always, nullptr));
    other.join();
    EXPECT_EQ(w->now_ns.load(), kEpoch + 10 * kMs);
    odj_pc_lockstep_leave(w, member);
}

TEST_F(LockstepClockTest, PausesBelowTheShortestSleepKeepNoTime) {
    odj_sleep_ns(ODJ_PC_LOCKSTEP_SHORTEST_SLEEP_NS - 1);
    EXPECT_EQ(odj_clock_ns(), kEpoch);
    odj_sleep_ns(ODJ_PC_LOCKSTEP_SHORTEST_SLEEP_NS);
    EXPECT_EQ(odj_clock_ns(), kEpoch + ODJ_PC_LOCKSTEP_SHORTEST_SLEEP_NS);
}

// A scan wakes the script's member that waits for it, while the scanning thread is still awake.
TEST_F(LockstepClockTest, TheAwaitedScanWakesTheScript) {
    const int script = odj_pc_lockstep_join(w, false);
    ASSERT_GE(script, 0);
    w->scan_waiter = script;
    w->scan_wake_at = 2;
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        EXPECT_TRUE(odj_pc_lockstep_sleep(w, script, ODJ_PC_LOCKSTEP_NO_END, nullptr, always, nullptr));
        woke = true;
    });
    await_asleep(1);
    odj_platform_note_panel_scan(800'000);
    EXPECT_EQ(odj_pc_lockstep_members(w, ODJ_PC_MEMBER_ASLEEP), 1) << "one scan is not the second";
    odj_platform_note_panel_scan(800'000);
    waiter.join();
    EXPECT_TRUE(woke.load());
    EXPECT_EQ(w->scan_wake_at.load(), 0u);
    odj_pc_lockstep_leave(w, script);
}

// The end of the run wakes every sleeper, and a window that names another simulator (left by an
// earlier run) holds nothing up: the sleeps keep the wall clock again.
TEST_F(LockstepClockTest, AnEndedRunOrAnotherSimulatorsWindowKeepsTheWallClock) {
    std::thread sleeper([] { odj_sleep_ns(ODJ_PC_LOCKSTEP_NO_END / 2); });
    await_asleep(1);
    odj_pc_lockstep_end(w);
    sleeper.join();
    EXPECT_NE(odj_clock_ns(), kEpoch);

    odj_pc_lockstep_start(w);
    w->simulator_pid = getppid() + 1;  // not this program's simulator
    w->lockstep = 1;
    odj_sleep_ns(kMs);
    EXPECT_EQ(w->now_ns.load(), kEpoch);
    EXPECT_EQ(odj_pc_lockstep_members(w, ODJ_PC_MEMBER_ASLEEP), 0);
}

}  // namespace
