#include "oxeldj/system/odj_generation.h"

#include "oxeldj/platform/odj_m7_map.h"
#include "system/odj_system_state.h"

#include <atomic>

void odj_set_sdk_generation(odj_sdk_generation_t gen) { odj_system_state().generation.store(gen); }
odj_sdk_generation_t odj_sdk_generation() { return odj_system_state().generation.load(std::memory_order_relaxed); }

static_assert(ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES <= ODJ_M7_AUDIO_BLOCK_FRAMES);
static_assert(ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES <= ODJ_M7_AUDIO_BLOCK_FRAMES);

int odj_sdk_audio_block_frames() {
    switch (odj_sdk_generation()) {
    case ODJ_SDK_GEN_EARLIEST: return ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES;
    case ODJ_SDK_GEN_EARLIER: return ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES;
    case ODJ_SDK_GEN_CURRENT: break;
    }
    return ODJ_M7_AUDIO_BLOCK_FRAMES;
}
