#include "oxeldj/system/odj_generation.h"

#include "oxeldj/system/odj_generation_profile.h"

#include "oxeldj/platform/odj_m7_map.h"
#include "system/odj_mixer_page_profiles.h"
#include "system/odj_system_state.h"

#include <atomic>

void odj_set_sdk_generation(odj_sdk_generation_t gen) { odj_system_state().generation.store(gen); }
odj_sdk_generation_t odj_sdk_generation() { return odj_system_state().generation.load(std::memory_order_relaxed); }

static_assert(ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES <= ODJ_M7_AUDIO_BLOCK_FRAMES);
static_assert(ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES <= ODJ_M7_AUDIO_BLOCK_FRAMES);

namespace {

constexpr odj_generation_profile_t kEarliest{
    .generation = ODJ_SDK_GEN_EARLIEST,
    .audio_block_frames = ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES,
    // -- the mixer panel's pages --
    .mixer_pages = odj_mixer_pages::kEarliest,
};

constexpr odj_generation_profile_t kEarlier{
    .generation = ODJ_SDK_GEN_EARLIER,
    .audio_block_frames = ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES,
    // -- the mixer panel's pages --
    .mixer_pages = odj_mixer_pages::kEarlier,
};

constexpr odj_generation_profile_t kCurrent{
    .generation = ODJ_SDK_GEN_CURRENT,
    .audio_block_frames = ODJ_M7_AUDIO_BLOCK_FRAMES,
    // -- the mixer panel's pages --
    .mixer_pages = odj_mixer_pages::kCurrent,
};

}  // namespace

const odj_generation_profile_t &odj_generation_profile_of(odj_sdk_generation_t gen) {
    switch (gen) {
    case ODJ_SDK_GEN_EARLIEST: return kEarliest;
    case ODJ_SDK_GEN_EARLIER: return kEarlier;
    case ODJ_SDK_GEN_CURRENT: break;
    }
    return kCurrent;
}

const odj_generation_profile_t &odj_generation_profile() { return odj_generation_profile_of(odj_sdk_generation()); }

int odj_sdk_audio_block_frames() { return odj_generation_profile().audio_block_frames; }
