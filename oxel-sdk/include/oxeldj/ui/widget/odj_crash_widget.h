// The crash notice: a hatched box with a skull, shown after a crash; while it shows it blocks
// every event, and a jog or navigation release dismisses it (clearing the crash flag).
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    bool deployed;
    int32_t update_counter;  // never used by this widget
    odj_view_t *mem_label;   // never used by this widget
    odj_view_t *container;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    bool toggle;
} odj_crash_widget_state_t;

odj_view_t *odj_new_crash_widget();
// Shows it, or hides it and clears the crash flag.
void odj_crash_widget_toggle(odj_view_t *widget);
bool odj_crash_widget_shown(odj_view_t *widget);
