/*
 * Runs one body at a time on a std::thread, joining the previous one before each start, and raises
 * an atomic flag once the body has returned.
 */
#include "oxeldj/system/odj_joinable_thread.h"

#include <system_error>

namespace {
// Thread starts a test asks to fail.
std::atomic<int> g_failing_starts{0};
}  // namespace

bool odj_joinable_thread_t::start(void (*body)(void *arg), void *arg) {
    join();
    for (int n = g_failing_starts.load(); n > 0;) {
        // A failed exchange reloads n, so concurrent starts each use up a separate failure.
        if (g_failing_starts.compare_exchange_weak(n, n - 1)) return false;
    }
    ended.store(false, std::memory_order_relaxed);
    try {
        thread = std::thread([this, body, arg] {
            body(arg);
            ended.store(true, std::memory_order_release);
        });
    } catch (const std::system_error &) {
        ended.store(true, std::memory_order_relaxed);
        return false;
    }
    return true;
}

void odj_joinable_thread_fail_starts_for_test(int count) { g_failing_starts.store(count); }
