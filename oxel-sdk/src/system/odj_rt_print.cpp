// Diagnostic lines of the real-time threads, printed by a thread that may wait. A real-time thread
// must never write standard output itself: a full pipe or a stopped terminal would block it, and
// with it a deck or the audio cycle. So it formats its line into a slot of a many-poster ring
// (no lock, no allocation, no stdio) and wakes the writer with a semaphore post, which never
// blocks; the writer, or a drain, prints the lines in the order they were posted.
#include "oxeldj/system/odj_rt_print.h"

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_mpsc_ring.h"
#include "system/odj_system_state.h"

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kBytes = ODJ_RT_PRINT_LINE_BYTES;
static_assert(kBytes >= 64 && kBytes <= UINT16_MAX);

using rt_line = odj_rt_print_line_t;
static_assert(sizeof rt_line::text == kBytes);
static_assert(std::atomic<uint32_t>::is_always_lock_free);

enum writer_state : int { WRITER_NONE, WRITER_STARTING, WRITER_RUNNING };
static_assert(WRITER_NONE == 0, "the record starts without a writer");

// The slot's length once `vsnprintf` said the text is `n` characters long. A text cut at the
// slot's size still ends its line, so the next one starts on a line of its own.
uint16_t fitted(int n, char *text) {
    if (n < 0) return 0;
    if (size_t(n) < kBytes) return uint16_t(n);
    text[kBytes - 2] = '\n';
    return uint16_t(kBytes - 1);
}

template <typename Fill>
void post(bool to_stderr, Fill &&fill) {
    odj_system_state_t::rt_print_t &rt = odj_system_state().rt_print;
    const bool posted = rt.ring.post([&](rt_line &line) {
        line.to_stderr = to_stderr;
        line.len = fill(line.text);
    });
    if (!posted) {
        rt.dropped.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (rt.writer.load(std::memory_order_acquire) == WRITER_RUNNING) sem_post(&rt.wake);
}

void *writer_main(void *) {
    odj_error_thread_init();
    sem_t &wake = odj_system_state().rt_print.wake;
    for (;;) {
        while (sem_wait(&wake) != 0 && errno == EINTR) {
        }
        odj_rt_print_drain();
    }
    return nullptr;
}

void drain_at_exit() { odj_rt_print_drain(); }

}  // namespace

void odj_rt_vprintf(const char *fmt, va_list ap) {
    if (!odj_sched_current_is_realtime()) {
        std::vprintf(fmt, ap);
        return;
    }
    // The ring calls the fill at most once, so `ap` is read at most once.
    post(false, [&](char *text) { return fitted(std::vsnprintf(text, kBytes, fmt, ap), text); });
}

void odj_rt_printf(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    odj_rt_vprintf(fmt, ap);
    va_end(ap);
}

void odj_rt_puts(const char *text) {
    if (!odj_sched_current_is_realtime()) {
        std::puts(text);
        return;
    }
    post(false, [&](char *out) {
        const size_t n = strnlen(text, kBytes - 2);
        std::memcpy(out, text, n);
        out[n] = '\n';
        return uint16_t(n + 1);
    });
}

void odj_rt_perror(const char *what) {
    const int err = errno;
    if (!odj_sched_current_is_realtime()) {
        errno = err;
        std::perror(what);
        return;
    }
    // perror's own text, without its locale lookup (which locks): this system runs in the C locale.
    post(true, [&](char *text) {
        const char *desc = strerrordesc_np(err);
        char unknown[32];
        if (!desc) {
            std::snprintf(unknown, sizeof unknown, "Unknown error %d", err);
            desc = unknown;
        }
        const bool named = what && *what;
        return fitted(std::snprintf(text, kBytes, "%s%s%s\n", named ? what : "", named ? ": " : "", desc), text);
    });
}

void odj_rt_print_start() {
    if (odj_sched_current_is_realtime()) return;
    odj_system_state_t::rt_print_t &rt = odj_system_state().rt_print;
    int expected = WRITER_NONE;
    if (!rt.writer.compare_exchange_strong(expected, WRITER_STARTING, std::memory_order_acquire)) return;
    if (!rt.wake_made) rt.wake_made = sem_init(&rt.wake, 0, 0) == 0;
    pthread_t thread{};
    pthread_attr_t attr;
    int rc = rt.wake_made ? pthread_attr_init(&attr) : ENOMEM;
    if (rc == 0) {
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        rc = pthread_create(&thread, &attr, writer_main, nullptr);
        pthread_attr_destroy(&attr);
    }
    if (rc != 0) {
        // Lines wait in the ring for a later start or a drain.
        std::printf("failed to start the rt print thread: %s\n", std::strerror(rc));
        std::fflush(stdout);
        rt.writer.store(WRITER_NONE, std::memory_order_release);
        return;
    }
    rt.writer.store(WRITER_RUNNING, std::memory_order_release);
    std::atexit(drain_at_exit);
    // Lines posted before the writer ran woke nobody.
    sem_post(&rt.wake);
}

void odj_rt_print_drain() {
    if (odj_sched_current_is_realtime()) return;
    odj_system_state_t::rt_print_t &rt = odj_system_state().rt_print;
    const std::lock_guard<std::mutex> turn(rt.drain_turn);
    // Read before taking: lines were dropped while the ring was full, after those it holds now.
    const uint32_t dropped = rt.dropped.exchange(0, std::memory_order_relaxed);
    bool wrote = false;
    rt.ring.take([&](const rt_line &line) {
        // Flushed first, so lines on the two streams keep their order on a shared terminal.
        if (line.to_stderr) std::fflush(stdout);
        std::fwrite(line.text, 1, line.len, line.to_stderr ? stderr : stdout);
        wrote = true;
    });
    if (dropped > 0) std::printf("rt print: %u lines dropped\n", unsigned(dropped));
    if (wrote || dropped > 0) std::fflush(stdout);
}
