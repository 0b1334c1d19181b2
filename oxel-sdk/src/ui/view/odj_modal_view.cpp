/*
 * Makes a container that paints its clip black and passes control events on to its top subview.
 * The constructor hooks up both handlers and sets the show and hide animations.
 */
#include "oxeldj/ui/view/odj_modal_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include "oxeldj/ui/odj_ui.h"
#include "ui/view/odj_view_kind.h"

namespace {

void draw_modal(odj_view_t *, odj_view_clip_t *clip) {
    const odj_rect_t &d = clip->dst;
    // Each far corner is summed before it is cut to an integer: x 0.5 with width 10.6 ends at 11,
    // not 10.
    boxColor(odj_renderer(), Sint16(int(d.x)), Sint16(int(d.y)), Sint16(int(d.x + d.w)), Sint16(int(d.y + d.h)),
             0xFF000000);
}

// The modal's screen is its top subview; a modal that holds none yet has no one to forward to.
void handle_modal_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked) return;
    odj_view_t *top = view->top_subview;
    if (top && !top->is_deleting) odj_view_handle_control_event(top, event);
}

}  // namespace

odj_view_t *odj_new_modal_view(const odj_rect_t *frame) {
    // Only the size is taken from the frame, and a null frame gives zero size. The view starts at
    // y 65, below the 64-row screen.
    const odj_rect_t placed{0, 65, frame ? frame->w : 0, frame ? frame->h : 0};
    odj_view_t *view = odj_new_view_with_state<odj_modal_view_state_t>(&placed);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_MODAL;
    view->draw = draw_modal;
    view->handle_control_event = handle_modal_event;
    odj_set_anim(&view->in_anim, ODJ_ANIM_MODAL_SHOW);
    odj_set_anim(&view->out_anim, ODJ_ANIM_MODAL_HIDE);
    return view;
}
