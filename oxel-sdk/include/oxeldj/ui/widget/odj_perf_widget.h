// The control-loop rate read-out: cycles counted since the last refresh and their rate in Hz,
// refreshed every 32nd draw.
#pragma once

#include <cstddef>
#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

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
// The read-out for `cycles` control cycles counted over `elapsed_ns`: "%d/%1.4f Hz", the rate 0 when
// no cycle ran or no time passed.
void odj_perf_widget_put_rate(char *out, size_t out_len, uint32_t cycles, uint64_t elapsed_ns);
