// The notification: up to three short lines sliding up from the bottom edge, hidden again after
// about a hundred frames. One at a time: a notification asked for while one shows is dropped.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    bool deployed;
    int32_t deploy_counter;
    odj_view_t *container;
    int32_t line_count;
    odj_view_t *label_1;
    odj_view_t *label_2;
    odj_view_t *label_3;
    float w;
    float h;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    bool toggle;
} odj_notify_widget_state_t;

odj_view_t *odj_new_notify_widget();
// Any thread, real-time ones included (no lock, no allocation): shows a notification (lines may be
// NULL; the callers pass one; each is cut at 127 characters). The widget is built on the UI thread
// on its next draw. Dropped while another waits or shows, when every line is NULL, and while no
// widget exists; true when taken, so a caller that must be heard can offer it again later.
bool odj_show_notify_widget(const char *line_1, const char *line_2, const char *line_3);
