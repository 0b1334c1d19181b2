// Nudge view: an arrow left or right of the centre while the performer nudges a deck's tempo,
// further out the harder the nudge. UI thread.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

struct odj_deck;

typedef struct {
    struct odj_deck *deck;  // not owned
    odj_view_t *arrow_l;
    odj_view_t *arrow_r;
} odj_nudge_state_t;

// Type ODJ_VIEW_NUDGE, frame 0, 0, 128 x 5; nullptr when memory runs out.
odj_view_t *odj_new_nudge_view(struct odj_deck *deck);
