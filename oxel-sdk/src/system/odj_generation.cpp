#include "oxeldj/system/odj_generation.h"

#include <atomic>

namespace {
std::atomic<odj_sdk_generation_t> generation{ODJ_SDK_GEN_CURRENT};
}

void odj_set_sdk_generation(odj_sdk_generation_t gen) { generation.store(gen); }
odj_sdk_generation_t odj_sdk_generation() { return generation.load(std::memory_order_relaxed); }
