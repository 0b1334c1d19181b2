#include "oxeldj/system/odj_generation.h"

#include "system/odj_system_state.h"

#include <atomic>

void odj_set_sdk_generation(odj_sdk_generation_t gen) { odj_system_state().generation.store(gen); }
odj_sdk_generation_t odj_sdk_generation() { return odj_system_state().generation.load(std::memory_order_relaxed); }
