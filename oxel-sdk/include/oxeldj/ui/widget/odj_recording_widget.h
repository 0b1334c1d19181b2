// The recording indicator: the record-bus mini meter and its sprite in the top-right corner, shown
// while recording, while the record volume turns, and (by setting) while the recording clips.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    bool ui_init;
    bool deployed;
    int32_t deploy_timer;
    int32_t vol_change_timer;
    bool has_new_clip;  // the UI thread's copy of the clip flag other threads raise
    bool deploy_on_clip;
    odj_view_t *container;
    odj_view_t *meter;
    odj_view_t *time_label;  // never set
    odj_view_t *icon;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    bool needs_soundcard_update;  // the UI thread's copy of the mixer-change flag
} odj_recording_widget_state_t;

odj_view_t *odj_new_recording_widget();
