#include "oxeldj/ui/menu/odj_menu_stack.h"

#include <cstdio>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr float kStackHiddenY = 66;  // below the 64-row display

// Starts one of the stack's own slides; the stack stays in the tree either way.
void start_slide(odj_view_t *stack, odj_anim_t *anim) {
    odj_anim_init(anim, stack);
    anim->view = stack;
    anim->cb_fn = nullptr;
    stack->anim = anim;
}

void retract(odj_view_t *stack, odj_menu_stack_state_t *s) {
    start_slide(stack, &stack->out_anim);
    // Disabled before the slide ends: the menus must not react while they leave.
    s->is_enabled = false;
    if (s->retract_cb) s->retract_cb(s->retract_data);
}

void handle_stack_event(odj_view_t *stack, odj_control_event_t *event) {
    odj_menu_stack_state_t *s = odj_menu_stack_state(stack);
    if (!s || event->blocked || !s->is_enabled) return;
    // With a retract callback the navigation button closes the whole stack; going back one level is
    // the menus' back rows.
    if (s->retract_cb && (event->id == ODJ_UI_CONTROL_NAV_RELEASE_0 || event->id == ODJ_UI_CONTROL_NAV_PRESS_1)) {
        if (event->id == ODJ_UI_CONTROL_NAV_PRESS_1)
            std::puts("handling retract long press");
        else if (odj_generation_profile().trace.menu_stack_retract_release)
            std::printf("handling retract release: %p\n", reinterpret_cast<void *>(s->retract_cb));
        event->blocked = true;
        retract(stack, s);
        return;
    }
    if (odj_view_t *top = odj_view_stack_top_subview_of(stack)) odj_view_handle_control_event(top, event);
}

void ignore_back(odj_view_t *) {}

}  // namespace

odj_view_t *odj_new_menu_stack(const odj_rect_t *frame, odj_menu_stack_retract_fn retract_cb, void *retract_data) {
    odj_view_t *stack = odj_new_sliding_view_with_state<odj_menu_stack_state_t>(
        frame, kStackHiddenY, ODJ_VIEW_MENU_STACK, ODJ_ANIM_MENU_STACK_SHOW, ODJ_ANIM_MENU_STACK_HIDE);
    if (!stack) return nullptr;
    stack->handle_control_event = handle_stack_event;
    odj_menu_stack_state_t *s = odj_menu_stack_state(stack);
    s->is_enabled = true;
    s->retract_cb = retract_cb;
    s->retract_data = retract_data;
    return stack;
}

odj_menu_stack_state_t *odj_menu_stack_state(odj_view_t *stack) {
    return stack && stack->type == ODJ_VIEW_MENU_STACK ? odj_view_state_of<odj_menu_stack_state_t>(stack) : nullptr;
}

void odj_menu_stack_deploy(odj_view_t *stack) {
    odj_menu_stack_state_t *s = odj_menu_stack_state(stack);
    if (!s) return;
    stack->out_anim.cb_fn = nullptr;
    start_slide(stack, &stack->in_anim);
    s->is_enabled = true;
    odj_view_t *top = odj_view_stack_top_subview_of(stack);
    if (!top) return;
    // As when a view is pushed: a top view without a map of its own leaves the active one.
    if (top->map != ODJ_CONTROL_MAP_NONE) (void)odj_activate_control_map(top->map);
    if (odj_generation_profile().ui.menu_stack_relayout_on_deploy) top->needs_layout_init = true;
}

void odj_menu_stack_retract(odj_view_t *stack) {
    if (odj_menu_stack_state_t *s = odj_menu_stack_state(stack)) retract(stack, s);
}

void odj_menu_stack_set_root_menu(odj_view_t *, odj_view_t *menu) {
    const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    odj_menu_header_view_state_t *h = ms && ms->header_view ? odj_menu_header_state(ms->header_view) : nullptr;
    if (h) h->handle_back = ignore_back;
}
