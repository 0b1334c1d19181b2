// Loop overlay: the deck's active loop over its waveform window, as a hatched block (editors) or
// a dotted line on the row the station gives it (playback). UI thread.
#pragma once

#include "oxeldj/signal/pipeline/odj_pipeline_node.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct odj_deck;

typedef enum {
    ODJ_LOOP_VIEW_TYPE_PLAYBACK = 0,
    ODJ_LOOP_VIEW_TYPE_EDIT = 1,
    ODJ_LOOP_VIEW_TYPE_HIDDEN = 2,
} odj_loop_view_type_t;

typedef struct {
    odj_loop_view_type_t type;
    struct odj_deck *deck;             // not owned
    odj_pipeline_node_t *decode_node;  // the deck's, taken at construction
    double zoom_val;
    float draw_y;  // the screen row of the playback line; the station sets it every frame
} odj_loop_view_state_t;

// Type ODJ_VIEW_BEATGRID; nullptr when memory runs out.
odj_view_t *odj_new_loop_view(const odj_rect_t *frame, struct odj_deck *deck, odj_loop_view_type_t type, double zoom);
odj_loop_view_state_t *odj_loop_view_state(odj_view_t *view);
