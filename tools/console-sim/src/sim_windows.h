// The M7's shared memory as the simulator sees it: every window the programs map, mapped through
// the same platform layer under the same root, so both sides share the same bytes.
#pragma once

#include "oxeldj/platform/odj_m7_map.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/platform/odj_platform_pc.h"

struct SimWindows {
    odj_pc_panel_window_t *panel = nullptr;
    odj_hmi_m7_state_model_t *hmi = nullptr;
    odj_shared_msg_buffer_t *msg = nullptr;
    uint8_t *display = nullptr;
    odj_shared_audio_state_t *audio_state = nullptr;
    odj_m7_dac_frame_t *dac = nullptr;
    odj_m7_adc_frame_t *adc = nullptr;
};

// Maps every window under the platform root (set beforehand) and puts them in the state of a
// console that has just powered up: panel idle, no requests, black display, silent audio, faders
// at 0, no lockstep counts. Returns false (and prints which) when a window cannot be mapped.
bool sim_windows_map(SimWindows &w);

// The frames the DAC window holds: the longest block a program may ask for.
inline constexpr int SIM_AUDIO_MAX_BLOCK_FRAMES = int(ODJ_M7_DAC_WINDOW_SIZE / sizeof(odj_m7_dac_frame_t));
// The block the program asked for (the buffer_len it wrote; the earlier generations' are shorter),
// read afresh at every call; before configuration (0) or for a length the windows cannot hold, the
// codec's usual 512.
int sim_audio_block_frames(const SimWindows &w);
// How long a block of `frames` lasts at the codec's rate.
uint64_t sim_audio_block_ns(int frames);
