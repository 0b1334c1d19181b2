// Applies a scheduling policy and CPU affinity to the calling thread, printing each refusal.
#pragma once

#include "oxeldj/platform/odj_platform.h"

int odj_platform_apply_sched(odj_sched_policy_t policy, int priority, int cpu, const char *thread_name);
// Marks the calling thread real-time when `policy` asks for it; both sides call it first in
// odj_sched_set_current, before anything that may refuse.
void odj_platform_mark_sched(odj_sched_policy_t policy);
