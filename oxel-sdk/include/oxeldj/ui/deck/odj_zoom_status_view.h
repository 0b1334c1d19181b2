// Zoom status view: a hatched track with a white block as wide as the share of the song that the
// waveform window shows, placed where the play head is. UI thread.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    double zoom_ratio;    // set by the owner: the share of the song shown, 0 .. 1
    double center_ratio;  // set by the owner: the play head's place in the song, 0 .. 1
    odj_view_t *status_bg;
    odj_view_t *status_indicator;
    bool has_valid_display;  // while true the bar is not recomputed; nothing sets it
} odj_zoom_status_view_state_t;

// Type ODJ_VIEW_BASE. nullptr when memory runs out.
odj_view_t *odj_new_zoom_status_view(const odj_rect_t *frame);
odj_zoom_status_view_state_t *odj_zoom_status_view_state(odj_view_t *view);
