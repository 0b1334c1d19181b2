// Modal view: the full-screen container of modal screens. It slides up from below the screen when
// pushed and down when popped, fills its visible part black, and forwards every unblocked control
// event to its top subview.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    int32_t id;  // never set
} odj_modal_view_state_t;

// Frame x 0, y 65 and the size of `frame`; bound to ODJ_ANIM_MODAL_SHOW / ODJ_ANIM_MODAL_HIDE.
odj_view_t *odj_new_modal_view(const odj_rect_t *frame);
