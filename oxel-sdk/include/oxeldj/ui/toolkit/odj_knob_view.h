// Knob view: the horizontal knob bars of the station pages.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_KNOB_TYPE_DET_UNITY = 0,   // a 0..1 bar with a detent mark at 70 %
    ODJ_KNOB_TYPE_DET_MIDDLE = 1,  // draws nothing
    ODJ_KNOB_TYPE_FILT_BI = 2,     // a bipolar filter bar
} odj_knob_type_t;

typedef struct {
    odj_knob_type_t type;
    odj_rect_t frame;  // copy of the knob's frame
    float val;
    odj_view_t *bg;
    odj_view_t *tape;
    odj_view_t *edge;
    odj_view_t *detent;
    odj_view_t *label_1;  // never set
    odj_view_t *label_2;  // never set
} odj_knob_state_t;

odj_view_t *odj_new_knob_view(odj_knob_type_t type, const odj_rect_t *frame);
// DET_UNITY takes min(val, 1); DET_MIDDLE clamps to -1..1; FILT_BI keeps val; other types ignore it.
void odj_knob_view_set_val(odj_view_t *view, double val);
