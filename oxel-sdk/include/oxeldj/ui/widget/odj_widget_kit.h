// What every widget shares: a full-screen transparent widget view and its container, which share
// one state record, the slide in and out of the container, and a mixer meter bound to its node. A
// generation builds its own widgets and panels with it.
#pragma once

#include <SDL2/SDL_render.h>

#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/ui/anim/odj_anim.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

// A widget of state S (zero-filled; it must have `container`, `in_anim` and `out_anim`): the widget
// view over the screen (or at `frame`), owning the state, and its container at `container_frame`
// with the two animations, sharing the state but not freeing it. NULL when either cannot be made.
template <typename S>
[[nodiscard]] odj_view_t *odj_new_widget(const odj_rect_t &container_frame, odj_anim_type_t in, odj_anim_type_t out,
                                         const odj_rect_t &frame = {0, 0, 128, 64}) {
    odj_view_t *widget = odj_new_view_with_state<S>(&frame);
    if (!widget) return nullptr;
    odj_view_t *container = odj_new_view(&container_frame);
    if (!odj_view_adopt_parts(widget, {container})) return nullptr;
    container->state = widget->state;
    odj_set_anim(&container->in_anim, in);
    odj_set_anim(&container->out_anim, out);
    S *s = odj_view_state_of<S>(widget);
    s->container = container;
    s->in_anim = &container->in_anim;
    s->out_anim = &container->out_anim;
    return widget;
}

// Starts an animation of the container and makes it the one the draw pass runs.
inline void odj_widget_run_anim(odj_view_t *container, odj_anim_t *anim) {
    if (!container || !anim) return;
    odj_anim_init(anim, container);
    anim->superview = nullptr;
    anim->view = nullptr;
    anim->cb_fn = nullptr;
    container->anim = anim;
}

// Slides the container in (`deployed` set) or out (cleared).
template <typename S>
void odj_widget_show(S *s) {
    s->deployed = true;
    odj_widget_run_anim(s->container, s->in_anim);
}
template <typename S>
void odj_widget_hide(S *s) {
    s->deployed = false;
    odj_widget_run_anim(s->container, s->out_anim);
}

// Hides a shown widget, shows a hidden one; true when it is now shown.
template <typename S>
bool odj_widget_toggle(S *s) {
    if (s->deployed)
        odj_widget_hide(s);
    else
        odj_widget_show(s);
    return s->deployed;
}

// Replaces the read-out `label` of `container` by a white label of `text` at 0, 0 (labels never
// change their text). `label` is NULL when the new one could not be made.
inline void odj_widget_replace_label(odj_view_t *container, odj_view_t *&label, const char *text) {
    if (label) odj_remove_subview_of(container, label);
    label = odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    if (label) odj_add_subview(container, label);
}

// Gives a mixer meter view (of `node` of `soundcard`) its node's configuration and the highlighted
// look the overlays show it in; returns the meter (NULL for a NULL meter).
odj_view_t *odj_widget_bind_meter(odj_view_t *meter, odj_soundcard_t *soundcard, odj_soundcard_node_t *node);
