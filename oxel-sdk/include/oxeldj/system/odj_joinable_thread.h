// A joinable worker thread whose end the owner can see without blocking: `ended` is raised
// (release) as the thread's last act. The owner polls it, and joins the thread before it starts
// another in the same place or frees what the thread used. Used by the music importers.
#pragma once

#include <atomic>
#include <thread>

struct odj_joinable_thread_t {
    std::thread thread;
    std::atomic<bool> ended{true};

    odj_joinable_thread_t() = default;
    odj_joinable_thread_t(const odj_joinable_thread_t &) = delete;
    odj_joinable_thread_t &operator=(const odj_joinable_thread_t &) = delete;
    ~odj_joinable_thread_t() { join(); }

    // Starts `body(arg)` on a new thread (joining the one before first). False when no thread
    // could be started: nothing then runs and `ended` stays raised.
    bool start(void (*body)(void *arg), void *arg);
    // True while a started thread has not raised `ended`.
    bool running() const { return !ended.load(std::memory_order_acquire); }
    // Waits for the thread, when there is one.
    void join() {
        if (thread.joinable()) thread.join();
    }
};

// Tests: the next `count` starts of any joinable thread fail.
void odj_joinable_thread_fail_starts_for_test(int count);
