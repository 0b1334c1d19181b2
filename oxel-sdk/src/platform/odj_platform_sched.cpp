// Real-time scheduling of the calling thread, as both sides apply it.
#include "platform/odj_platform_sched.h"

#include <pthread.h>
#include <sched.h>

#include <cstdio>
#include <cstring>

namespace {
// Constant-initialised, so reading it never allocates, even on a thread's first read.
thread_local bool t_realtime = false;
}  // namespace

// Records the policy asked for, whether or not the kernel grants it later. The mark is never
// cleared, so a later ODJ_SCHED_OTHER leaves the thread marked.
void odj_platform_mark_sched(odj_sched_policy_t policy) {
    if (policy != ODJ_SCHED_OTHER) t_realtime = true;
}

bool odj_sched_current_is_realtime() { return t_realtime; }

int odj_platform_apply_sched(odj_sched_policy_t policy, int priority, int cpu, const char *thread_name) {
    int result = 0;
    // ODJ_SCHED_OTHER leaves the thread's present policy alone rather than resetting it.
    if (policy != ODJ_SCHED_OTHER) {
        int pol = policy == ODJ_SCHED_RR ? SCHED_RR : SCHED_FIFO;
        sched_param sp{};
        // Any negative priority means the policy's highest, 99 on Linux; 0 is passed on and
        // refused, as real-time policies start at 1.
        sp.sched_priority = priority < 0 ? sched_get_priority_max(pol) : priority;
        int rc = pthread_setschedparam(pthread_self(), pol, &sp);
        if (rc != 0) {
            // pthread calls return the error number instead of setting errno, hence strerror(rc).
            std::printf("sched: %s could not get real-time scheduling: %s\n", thread_name ? thread_name : "thread",
                        std::strerror(rc));
            // No early return: pinning is still tried, and -1 means that at least one step failed.
            result = -1;
        }
    }
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        int rc = pthread_setaffinity_np(pthread_self(), sizeof set, &set);
        if (rc != 0) {
            std::printf("sched: %s could not be pinned to CPU %d: %s\n", thread_name ? thread_name : "thread", cpu,
                        std::strerror(rc));
            result = -1;
        }
    }
    return result;
}
