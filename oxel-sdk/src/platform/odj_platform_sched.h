// Applies a scheduling policy and CPU affinity to the calling thread, printing each refusal.
#pragma once

#include "oxeldj/platform/odj_platform.h"

int odj_platform_apply_sched(odj_sched_policy_t policy, int priority, int cpu, const char *thread_name);
