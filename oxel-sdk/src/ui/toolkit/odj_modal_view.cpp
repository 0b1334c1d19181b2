#include "oxeldj/ui/toolkit/odj_modal_view.h"

#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

// The modal's screen is its top subview; a modal that holds none yet has no one to forward to.
void handle_modal_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked) return;
    odj_view_t *top = view->top_subview;
    if (top && !top->is_deleting) odj_view_handle_control_event(top, event);
}

}  // namespace

odj_view_t *odj_new_modal_view(const odj_rect_t *frame) {
    const odj_rect_t placed{0, 65, frame ? frame->w : 0, frame ? frame->h : 0};
    odj_view_t *view = odj_new_view_with_state<odj_modal_view_state_t>(&placed);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_MODAL;
    view->draw = odj_view_draw_black;
    view->handle_control_event = handle_modal_event;
    odj_set_anim(&view->in_anim, ODJ_ANIM_MODAL_SHOW);
    odj_set_anim(&view->out_anim, ODJ_ANIM_MODAL_HIDE);
    return view;
}
