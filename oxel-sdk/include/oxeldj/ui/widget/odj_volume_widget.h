// The main-volume meter: slides in from the right edge while the main volume turns and leaves
// about a hundred frames after the last change.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    bool ui_init;
    bool deployed;
    int32_t deploy_timer;
    odj_view_t *container;
    odj_view_t *meter;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    bool needs_soundcard_update;  // the UI thread's copy of the mixer-change flag
} odj_volume_widget_state_t;

odj_view_t *odj_new_volume_widget();
