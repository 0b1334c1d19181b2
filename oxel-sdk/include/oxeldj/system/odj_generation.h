// Which generation of the SDK this process runs. There is one SDK; where the earlier generation
// (oxel-lib, oxel-drive) or the earliest (oxel-sdk-test) behaves differently, components read the
// generation's profile (odj_generation_profile.h), which setting the generation chooses.
// The program sets it once at start, before any other SDK call.
#pragma once

typedef enum {
    ODJ_SDK_GEN_EARLIEST = 1,  // oxel-sdk-test
    ODJ_SDK_GEN_EARLIER = 2,   // oxel-lib, oxel-drive
    ODJ_SDK_GEN_CURRENT = 3,   // every other program
} odj_sdk_generation_t;

void odj_set_sdk_generation(odj_sdk_generation_t gen);
odj_sdk_generation_t odj_sdk_generation();

// Frames of one audio cycle: what the M7 is asked for (buffer_len), pushed and pulled, and mixed.
// The earlier generations run shorter cycles; every audio buffer is made for the longest
// (ODJ_M7_AUDIO_BLOCK_FRAMES), so a cycle of any generation's length fits the same buffers.
inline constexpr int ODJ_SDK_EARLIER_AUDIO_BLOCK_FRAMES = 400;
inline constexpr int ODJ_SDK_EARLIEST_AUDIO_BLOCK_FRAMES = 256;
int odj_sdk_audio_block_frames();
