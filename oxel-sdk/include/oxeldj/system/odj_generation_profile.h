// What sets one SDK generation apart, as data: one constant record per generation, chosen once
// when the program sets its generation (odj_set_sdk_generation). Components read the profile of
// the process's generation instead of asking which generation it is; a new difference is a new
// field here, filled in each generation's record (odj_generation.cpp).
#pragma once

#include "oxeldj/system/odj_generation.h"
#include "oxeldj/system/odj_mixer_page_profile.h"

struct odj_generation_profile_t {
    odj_sdk_generation_t generation;
    // Frames of one audio cycle: what the M7 is asked for, pushed and pulled, and mixed.
    int audio_block_frames;

    // -- the mixer panel's pages --
    odj_mixer_page_profile_t mixer_pages;
};

// The profile of each generation, and the one of this process's generation.
const odj_generation_profile_t &odj_generation_profile_of(odj_sdk_generation_t gen);
const odj_generation_profile_t &odj_generation_profile();
