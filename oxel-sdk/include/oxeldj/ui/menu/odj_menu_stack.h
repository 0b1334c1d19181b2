// Menu stack: a container that slides a pile of menus over the screen and away again (the DJ
// application keeps its whole library browser in one). Menus are pushed into it and popped from it
// with the view tree's push and pop, which animate them and activate the top menu's control map;
// the stack itself deploys (slides in), retracts (slides out, handing the controls back to its
// owner through a callback) and forwards control events to its top menu. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

// Called with the owner's pointer when the stack retracts.
typedef void (*odj_menu_stack_retract_fn)(void *retract_data);

typedef struct {
    int32_t id;                            // the owner's
    odj_view_t *menus;                     // the owner's
    bool can_retract;                      // the owner's
    bool is_enabled;                       // deployed: takes events (initially true)
    odj_menu_stack_retract_fn retract_cb;  // may be NULL
    void *retract_data;
} odj_menu_stack_state_t;

// The frame given but y = 66 (below the display until deployed); enabled.
odj_view_t *odj_new_menu_stack(const odj_rect_t *frame, odj_menu_stack_retract_fn retract_cb, void *retract_data);
// The stack's state, or NULL for a view that is not a menu stack.
odj_menu_stack_state_t *odj_menu_stack_state(odj_view_t *stack);
// Slides the stack in, enables it and activates the top menu's map (asking it to lay itself out).
void odj_menu_stack_deploy(odj_view_t *stack);
// Slides the stack out and disables it at once, then calls the retract callback at once (not when
// the slide ends).
void odj_menu_stack_retract(odj_view_t *stack);
// The root menu's back row does nothing: its header's back handler is replaced by an empty one.
void odj_menu_stack_set_root_menu(odj_view_t *stack, odj_view_t *menu);
