// The performance panel's read-out: the audio cycles missed and counted with the sample rate they
// make, and the cadence, rate and duration of the control, audio and UI cycles, rebuilt on the first
// of every 81 draws from the cycle timing report, which then starts over. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

namespace odj_gen1 {

inline constexpr int32_t ODJ_THREAD_VIEW_REFRESH_DRAWS = 81;
inline constexpr int ODJ_THREAD_VIEW_LINES = 4;

typedef struct {
    int32_t draw_count;
    uint64_t start_ns;  // the platform clock at the first draw
    odj_view_t *labels[ODJ_THREAD_VIEW_LINES];
} odj_thread_view_state_t;

odj_view_t *odj_new_thread_view();

}  // namespace odj_gen1
