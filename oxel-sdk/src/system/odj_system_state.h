// The system area's process state: one record, made before main (the rt print ring and the
// settings lock are built by constructors) and never read by a static initialiser. Beside each
// field: the thread that writes it.
#pragma once

#include "oxeldj/system/odj_battery.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_log.h"
#include "oxeldj/system/odj_mpsc_ring.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/system/odj_rt_print.h"

#include <pthread.h>
#include <semaphore.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// A line of a real-time thread, waiting for the rt print writer.
struct odj_rt_print_line_t {
    uint16_t len;
    bool to_stderr;
    char text[ODJ_RT_PRINT_LINE_BYTES];
};

// The settings database's lock. A reader-writer lock that lets a waiting writer in before new
// readers, so a factory reset is not starved by threads that read settings in a loop. No holder
// takes it twice.
class odj_settings_db_lock_t {
public:
    odj_settings_db_lock_t() {
        pthread_rwlockattr_t attr;
        pthread_rwlockattr_init(&attr);
        pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
        pthread_rwlock_init(&lock_, &attr);
        pthread_rwlockattr_destroy(&attr);
    }
    odj_settings_db_lock_t(const odj_settings_db_lock_t &) = delete;
    odj_settings_db_lock_t &operator=(const odj_settings_db_lock_t &) = delete;
    void lock() { pthread_rwlock_wrlock(&lock_); }
    void unlock() { pthread_rwlock_unlock(&lock_); }
    void lock_shared() { pthread_rwlock_rdlock(&lock_); }
    void unlock_shared() { pthread_rwlock_unlock(&lock_); }

private:
    pthread_rwlock_t lock_;
};

// One array of timing tags: written by one thread while the UI thread may fold it into a report.
struct odj_perf_array_state_t {
    std::unique_ptr<odj_perf_tag_t[]> tags;
    std::atomic<unsigned> index{0};
};

struct odj_system_state_t {
    struct battery_t {
        // The monitor's record, made by the first reader (any thread, under start_mutex) and never
        // freed: the UI reads it every frame for as long as the process lives.
        std::atomic<odj_battery_state_t *> state{nullptr};
        std::mutex start_mutex;  // the first call starts the monitor once, whoever races to it
        // Raised by a test's reset to end the update thread before it frees the record (programs
        // never end it); read by the update thread between its reads.
        std::atomic<bool> stop{false};
    } battery;

    struct display_t {
        // Set by the UI thread (the developer page's flip entry, odj_display_init); read by the push.
        std::atomic<bool> flip{false};
        // Set by odj_display_init: the push writes nothing before the display was set up. The
        // window itself is asked of the platform layer at every push (it keeps the one mapping), so
        // a window that was unmapped in the meantime is mapped afresh instead of written through a
        // stale pointer.
        std::atomic<bool> initialised{false};
        // The surface the push reads: handed over by the UI thread (or a tool).
        std::atomic<const uint32_t *> source_pixels{nullptr};
        std::atomic<int> source_pitch{0};
    } display;

    struct error_t {
        // Written by every thread, read by the crash handler inside the signal: a lock-free atomic
        // without a destructor, so the handler may read it whatever happens to the rest of the
        // process, at its exit too.
        odj_error_state_t state{ODJ_ERROR_MARKER_UNCLAIMED};
        // The key whose destructor frees a thread's alternate signal stack: made once (under
        // alt_stack_key_once) by the first thread that asks for a stack, and kept for the life of
        // the process.
        pthread_key_t alt_stack_key{};
        bool alt_stack_key_made = false;
        pthread_once_t alt_stack_key_once = PTHREAD_ONCE_INIT;
    } error;

    // The profile of the process's generation: set once by the program's main thread at its start
    // (odj_set_sdk_generation); read by every thread. It points at a constant record.
    std::atomic<const odj_generation_profile_t *> profile{&odj_generation_profile_of(ODJ_SDK_GEN_CURRENT)};

    struct log_t {
        // The filter, read by every logging thread while the UI thread may reload it.
        std::atomic<bool> initialised{false};
        std::atomic<int> log_level{ODJ_LOG_NONE};
        std::atomic<int> subject_masks{0};
        std::atomic<bool> log_printf{false};
        // Registered by the UI thread (the log widget); called by every logging thread.
        std::atomic<odj_log_line_sink_t> sink{nullptr};
    } log;

    struct perf_t {
        static constexpr int kArrays = 6;
        // Made by odj_perf_init (main thread); each array filled by its own thread.
        odj_perf_array_state_t arrays[kArrays];
        std::atomic<unsigned> max_index{0};  // odj_perf_init
        std::atomic<bool> enabled{false};    // the UI thread (developer page)
    } perf;

    // The UI thread reads it every frame while settings start-up or a settings page may set it.
    static constexpr int kStartRefreshHz = 10;
    std::atomic<int> refresh_hz{kStartRefreshHz};

    struct rt_print_t {
        // Posted by any thread, taken by one drainer at a time (the writer thread included).
        odj_mpsc_ring<odj_rt_print_line_t, ODJ_RT_PRINT_RING_LINES> ring;
        // Lines refused by a full ring since the last drain (any poster; the drainer takes them).
        std::atomic<uint32_t> dropped{0};
        // Posters wake the writer only once it runs: the semaphore is made before that is
        // published. Set by the thread that starts the writer.
        std::atomic<int> writer{0};
        sem_t wake{};
        bool wake_made = false;  // touched only by the thread that starts the writer
        // One drainer at a time, the writer included: the ring has a single taker, and a drain that
        // returns must find every line posted before it already written.
        std::mutex drain_turn;
    } rt_print;

    struct settings_t {
        // The one connection. Gets share it (SQLite serialises the statements); a set (read,
        // change, write back) and replacing it (start-up, factory reset) take the lock
        // exclusively, so no change is lost and no thread ever uses a closed handle.
        odj_settings_db_lock_t db_lock;
        sqlite3 *db = nullptr;
    } settings;

    // One handle per kind of system thread, written by the thread that launches it; a later launch
    // of the same kind replaces it. A test's reset of an area that starts such a thread (controls,
    // decks, mixer, battery) joins it and empties its slot (odj_thread_join_*); nothing joins the
    // others.
    static constexpr int kThreadKinds = 11;
    std::atomic<pthread_t> threads[kThreadKinds];
};

odj_system_state_t &odj_system_state();
