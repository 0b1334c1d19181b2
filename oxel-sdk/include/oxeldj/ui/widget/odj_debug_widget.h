// The memory read-out: the process's resident size, sampled every 102nd draw while it shows.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    bool deployed;
    int32_t update_counter;
    odj_view_t *mem_label;
    odj_view_t *container;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    bool toggle;
} odj_debug_widget_state_t;

odj_view_t *odj_new_debug_widget();
void odj_debug_widget_toggle(odj_view_t *widget);
