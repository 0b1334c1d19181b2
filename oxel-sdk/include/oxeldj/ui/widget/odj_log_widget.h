// The live log: the newest log lines over the bottom of the screen, newest lowest. Lines arrive
// from any thread; the UI thread takes them in on its next draw.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

inline constexpr int ODJ_LOG_WIDGET_MAX_LINES = 8;
// Lines that may wait between two draws; later ones are dropped until the UI thread takes them.
inline constexpr unsigned ODJ_LOG_WIDGET_RING_LINES = 16;

typedef struct odj_log_line_t {
    char buf[128];
    odj_view_t *label;  // never set
    int32_t counter;    // frames shown
    struct odj_log_line_t *next;
} odj_log_line_t;

typedef struct {
    bool deployed;
    int32_t update_counter;
    odj_view_t *container;
    odj_anim_t *in_anim;
    odj_anim_t *out_anim;
    bool toggle;
    odj_log_line_t *lines;  // newest first
    int32_t line_count;
} odj_log_widget_state_t;

odj_view_t *odj_new_log_widget();
void odj_log_widget_toggle(odj_view_t *widget);
// Any thread, real-time ones included (no lock, no allocation): queues a line, cut at 127
// characters, for the shown log widget's next draw (dropped while it is hidden or absent).
void odj_log_widget_append_line(const char *text);
