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
