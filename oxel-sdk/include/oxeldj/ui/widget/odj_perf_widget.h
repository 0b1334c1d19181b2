// The control-loop rate read-out: cycles counted since the last refresh and their rate in Hz,
// refreshed every 32nd draw.
#pragma once

#include <cstdint>

#include "oxeldj/ui/view/odj_view.h"

typedef struct {
    bool deployed;
    int32_t update_counter;
    uint64_t prev_time;  // ns, odj_perf_time of the last refresh
    odj_view_t *container;
    odj_view_t *perf_label;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    bool toggle;
} odj_perf_widget_state_t;

odj_view_t *odj_new_perf_widget();
void odj_perf_widget_toggle(odj_view_t *widget);
