// What tests set in the platform layer to take over from the machine, and the reset between tests.
// Programs never include this.
#pragma once

#include <atomic>
#include <cstdint>

struct odj_platform_test_hooks_t {
    // The manual clock: while on, odj_clock_ns reads `manual_now`, which moves only through
    // odj_platform_advance_clock and the sleeps (each advances it at once). Switched by the test
    // thread; read and advanced by any thread.
    std::atomic<bool> manual_clock{false};
    std::atomic<uint64_t> manual_now{1'000'000'000ull};
};

odj_platform_test_hooks_t &odj_platform_test_hooks();

// Returns the platform layer to its start-up state: the root from ODJ_ROOT, no window mapped, no
// exit hook, no canned answers, the real clock. Only between tests, while no thread of the system
// runs.
void odj_platform_reset_for_test();
