// The lockstep clock of a PC run under the console simulator: the program's time, kept in the panel
// window that the program and the simulator share, moved on only while every member sleeps (see
// odj_platform_pc.h). The members are threads of two processes, so they wait on futexes of the
// shared window (the window is a file mapped by both): nobody spins, and a member that falls
// asleep last moves the clock itself, without waking anyone when the next end is its own.
#include "oxeldj/platform/odj_platform_pc.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace {

// How long a wait lasts before its member is asked whether to go on.
constexpr long kAskEveryNs = 20'000'000;

uint32_t *futex_word(std::atomic<uint32_t> &a) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    return reinterpret_cast<uint32_t *>(&a);
}

// Waits while `a` holds `value`, for a while at most. Shared (no private flag): the other process
// waits and wakes on the same word.
void futex_wait(std::atomic<uint32_t> &a, uint32_t value) {
    timespec ts{0, kAskEveryNs};
    syscall(SYS_futex, futex_word(a), FUTEX_WAIT, value, &ts, nullptr, 0);
}

void futex_wake(std::atomic<uint32_t> &a, int count) {
    syscall(SYS_futex, futex_word(a), FUTEX_WAKE, count, nullptr, nullptr, 0);
}

// Whether the lockstep goes on: the simulator has not ended it and is still there.
bool running(const odj_pc_panel_window_t *w) {
    return w->lockstep.load(std::memory_order_acquire) == 1 &&
           kill(w->simulator_pid.load(std::memory_order_relaxed), 0) == 0;
}

// The clock's lock: 0 free, 1 held, 2 held with someone waiting. Held only while the members'
// places are looked at and changed, never across a sleep. False when the lockstep is over (a
// holder in a process that has gone would hold it for ever).
bool lock(odj_pc_panel_window_t *w) {
    uint32_t expected = 0;
    if (w->clock_lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return true;
    for (;;) {
        if (w->clock_lock.exchange(2, std::memory_order_acquire) == 0) return true;
        futex_wait(w->clock_lock, 2);
        if (w->clock_lock.load(std::memory_order_relaxed) != 0 && !running(w)) return false;
    }
}

void unlock(odj_pc_panel_window_t *w) {
    if (w->clock_lock.exchange(0, std::memory_order_release) == 2) futex_wake(w->clock_lock, 1);
}

// Under the lock: when no member is awake, moves the clock to the earliest end of a sleep and
// wakes every member that sleeps until then (`self` is woken without a call: it has not gone to
// wait yet).
void move_on(odj_pc_panel_window_t *w, int self) {
    uint64_t next = ODJ_PC_LOCKSTEP_NO_END;
    for (odj_pc_lockstep_member_t &m : w->members) {
        const uint32_t state = m.state.load(std::memory_order_acquire);
        if (state == ODJ_PC_MEMBER_AWAKE) return;
        if (state == ODJ_PC_MEMBER_ASLEEP) {
            const uint64_t wake = m.wake_ns.load(std::memory_order_relaxed);
            if (wake < next) next = wake;
        }
    }
    if (next == ODJ_PC_LOCKSTEP_NO_END) return;  // everyone waits for something other than time
    uint64_t now = w->now_ns.load(std::memory_order_relaxed);
    if (next > now) {
        now = next;
        w->now_ns.store(now, std::memory_order_release);
    }
    for (int i = 0; i < ODJ_PC_LOCKSTEP_MEMBERS; ++i) {
        odj_pc_lockstep_member_t &m = w->members[i];
        if (m.state.load(std::memory_order_relaxed) != ODJ_PC_MEMBER_ASLEEP ||
            m.wake_ns.load(std::memory_order_relaxed) > now)
            continue;
        m.state.store(ODJ_PC_MEMBER_AWAKE, std::memory_order_release);
        if (i != self) futex_wake(m.state, 1);
    }
}

}  // namespace

void odj_pc_lockstep_start(odj_pc_panel_window_t *w) {
    for (odj_pc_lockstep_member_t &m : w->members) {
        m.state.store(ODJ_PC_MEMBER_FREE, std::memory_order_relaxed);
        m.tid.store(-1, std::memory_order_relaxed);
        m.wake_ns.store(0, std::memory_order_relaxed);
    }
    w->members[ODJ_PC_LOCKSTEP_MAIN].tid.store(0, std::memory_order_relaxed);
    w->members[ODJ_PC_LOCKSTEP_MAIN].state.store(ODJ_PC_MEMBER_AWAKE, std::memory_order_relaxed);
    w->now_ns.store(ODJ_PC_LOCKSTEP_EPOCH_NS, std::memory_order_relaxed);
    w->audio_next_ns.store(0, std::memory_order_relaxed);
    w->scan_wake_at.store(0, std::memory_order_relaxed);
    w->scan_waiter.store(-1, std::memory_order_relaxed);
    w->clock_lock.store(0, std::memory_order_release);
}

void odj_pc_lockstep_end(odj_pc_panel_window_t *w) {
    w->lockstep.store(0, std::memory_order_release);
    // No lock: a member in the middle of falling asleep sees the flag at its next look (a holder of
    // the lock may be a process that has ended).
    for (odj_pc_lockstep_member_t &m : w->members) {
        uint32_t asleep = ODJ_PC_MEMBER_ASLEEP;
        if (m.state.compare_exchange_strong(asleep, ODJ_PC_MEMBER_AWAKE, std::memory_order_acq_rel))
            futex_wake(m.state, INT_MAX);
    }
}

int odj_pc_lockstep_join(odj_pc_panel_window_t *w, bool main_thread) {
    const auto tid = int32_t(gettid());
    if (main_thread) {
        // Kept awake for it from the start: no time passed before the program was up.
        int32_t unclaimed = 0;
        odj_pc_lockstep_member_t &m = w->members[ODJ_PC_LOCKSTEP_MAIN];
        return m.tid.compare_exchange_strong(unclaimed, tid, std::memory_order_acq_rel) || unclaimed == tid
                   ? ODJ_PC_LOCKSTEP_MAIN
                   : -1;
    }
    if (!lock(w)) return -1;
    int found = -1;
    for (int i = ODJ_PC_LOCKSTEP_MAIN + 1; i < ODJ_PC_LOCKSTEP_MEMBERS && found < 0; ++i) {
        odj_pc_lockstep_member_t &m = w->members[i];
        if (m.state.load(std::memory_order_relaxed) != ODJ_PC_MEMBER_FREE) continue;
        m.tid.store(tid, std::memory_order_relaxed);
        m.state.store(ODJ_PC_MEMBER_AWAKE, std::memory_order_release);
        found = i;
    }
    unlock(w);
    return found;
}

void odj_pc_lockstep_leave(odj_pc_panel_window_t *w, int member) {
    if (member < 0 || member >= ODJ_PC_LOCKSTEP_MEMBERS || !lock(w)) return;
    w->members[member].tid.store(-1, std::memory_order_relaxed);
    w->members[member].state.store(ODJ_PC_MEMBER_FREE, std::memory_order_release);
    move_on(w, -1);  // it may have been the last one awake
    unlock(w);
}

bool odj_pc_lockstep_sleep(odj_pc_panel_window_t *w, int member, uint64_t wake_ns, odj_pc_lockstep_go_on_t ready,
                           odj_pc_lockstep_go_on_t go_on, void *context) {
    odj_pc_lockstep_member_t &m = w->members[member];
    if (!lock(w)) return false;
    if (w->lockstep.load(std::memory_order_acquire) != 1) {
        unlock(w);
        return false;
    }
    if (ready && ready(context)) {
        unlock(w);
        return true;
    }
    m.wake_ns.store(wake_ns, std::memory_order_relaxed);
    m.state.store(ODJ_PC_MEMBER_ASLEEP, std::memory_order_release);
    move_on(w, member);
    unlock(w);
    while (m.state.load(std::memory_order_acquire) == ODJ_PC_MEMBER_ASLEEP) {
        futex_wait(m.state, ODJ_PC_MEMBER_ASLEEP);
        if (m.state.load(std::memory_order_acquire) == ODJ_PC_MEMBER_ASLEEP && go_on && !go_on(context)) {
            // Given up: awake again, unless the clock woke it meanwhile (then it was woken all the same).
            uint32_t asleep = ODJ_PC_MEMBER_ASLEEP;
            return !m.state.compare_exchange_strong(asleep, ODJ_PC_MEMBER_AWAKE, std::memory_order_acq_rel);
        }
    }
    return true;
}

bool odj_pc_lockstep_wake(odj_pc_panel_window_t *w, int member) {
    if (member < 0 || member >= ODJ_PC_LOCKSTEP_MEMBERS || !lock(w)) return false;
    odj_pc_lockstep_member_t &m = w->members[member];
    const bool asleep = m.state.load(std::memory_order_relaxed) == ODJ_PC_MEMBER_ASLEEP;
    if (asleep) {
        m.state.store(ODJ_PC_MEMBER_AWAKE, std::memory_order_release);
        futex_wake(m.state, 1);
    }
    unlock(w);
    return asleep;
}

int odj_pc_lockstep_members(const odj_pc_panel_window_t *w, uint32_t state) {
    int n = 0;
    for (const odj_pc_lockstep_member_t &m : w->members) n += m.state.load(std::memory_order_acquire) == state;
    return n;
}

void odj_pc_flag_wait(int32_t *flag, int32_t value, long timeout_ns) {
    timespec ts{time_t(timeout_ns / 1'000'000'000), timeout_ns % 1'000'000'000};
    syscall(SYS_futex, flag, FUTEX_WAIT, value, &ts, nullptr, 0);
}

void odj_pc_flag_wake(int32_t *flag) { syscall(SYS_futex, flag, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }
