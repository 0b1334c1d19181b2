// Live waveform view: the recent signal of a mixer node, as a row of antialiased line segments.
// A mixer node keeps one live waveform for its whole life; a view switches its feeding on while
// it is shown and off when it goes. UI thread.
#pragma once

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    odj_soundcard_node_name_t soundcard_node_name;
    double unused_0;  // never read
    double unused_1;
    double unused_2;
} odj_live_waveform_view_state_t;

// Type ODJ_VIEW_WAVEFORM. The node's live waveform is made when it has none (a view without a
// waveform is returned when that fails); its point count becomes half the view's width and its
// scale 400 samples per point, and feeding starts. nullptr when memory runs out.
odj_view_t *odj_new_live_waveform_view(const odj_rect_t *frame, odj_soundcard_node_t *node);
