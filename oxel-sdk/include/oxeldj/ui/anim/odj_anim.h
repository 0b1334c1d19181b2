// Animations: a record embedded in a view (its in_anim and out_anim) that moves the view's frame
// origin, or a menu header's back glyph, from a start point to an end point over a number of
// frames, after a predelay, with an easing function and an optional completion callback.
// Durations are milliseconds turned into frames at the refresh rate in force when the animation
// starts; the earlier SDK generation counts fixed frames instead. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_geometry.h"

struct odj_view_t;
typedef struct odj_view_t odj_view_t;

typedef enum {
    ODJ_ANIM_NONE = 0,
    ODJ_ANIM_EMPTY = 1,
    ODJ_ANIM_VIEW_SHOW = 2,
    ODJ_ANIM_VIEW_HIDE = 3,
    ODJ_ANIM_MENU_SHOW = 4,
    ODJ_ANIM_MENU_HIDE = 5,
    ODJ_ANIM_MENU_STACK_SHOW = 6,
    ODJ_ANIM_MENU_STACK_HIDE = 7,
    ODJ_ANIM_MODAL_SHOW = 8,
    ODJ_ANIM_MODAL_HIDE = 9,
    ODJ_ANIM_HEADER_ACTIVATE = 10,
    ODJ_ANIM_HEADER_DEACTIVATE = 11,
    ODJ_ANIM_HEADER_BACK_ACTIVATE = 12,
    ODJ_ANIM_HEADER_BACK_DEACTIVATE = 13,
    ODJ_ANIM_HEADER_CLOSE_ACTIVATE = 14,
    ODJ_ANIM_HEADER_CLOSE_DEACTIVATE = 15,
    ODJ_ANIM_DIALOG_SHOW = 16,
    ODJ_ANIM_DIALOG_HIDE = 17,
    ODJ_ANIM_DJ_DECK_PAGE_SHOW = 18,
    ODJ_ANIM_DJ_DECK_PAGE_HIDE = 19,
    ODJ_ANIM_DEBUG_PANEL_SHOW = 20,
    ODJ_ANIM_DEBUG_PANEL_HIDE = 21,
    ODJ_ANIM_VOLUME_PANEL_SHOW = 22,
    ODJ_ANIM_VOLUME_PANEL_HIDE = 23,
    ODJ_ANIM_RECORD_PANEL_SHOW = 24,
    ODJ_ANIM_RECORD_PANEL_HIDE = 25,
    ODJ_ANIM_RECORD_WIDGET_SHOW = 26,
    ODJ_ANIM_RECORD_WIDGET_HIDE = 27,
    ODJ_ANIM_DEBUG_WIDGET_SHOW = 28,
    ODJ_ANIM_DEBUG_WIDGET_HIDE = 29,
    ODJ_ANIM_PERF_WIDGET_SHOW = 30,
    ODJ_ANIM_PERF_WIDGET_HIDE = 31,
    ODJ_ANIM_NOTIFY_WIDGET_SHOW = 32,
    ODJ_ANIM_NOTIFY_WIDGET_HIDE = 33,
    ODJ_ANIM_CRASH_WIDGET_SHOW = 34,
    ODJ_ANIM_CRASH_WIDGET_HIDE = 35,
    ODJ_ANIM_LOG_WIDGET_SHOW = 36,
    ODJ_ANIM_LOG_WIDGET_HIDE = 37,
    ODJ_ANIM_SLEEP_WIDGET_SHOW = 38,
    ODJ_ANIM_SLEEP_WIDGET_HIDE = 39,
    ODJ_ANIM_PANEL_IN_NEXT = 40,
    ODJ_ANIM_PANEL_OUT_NEXT = 41,
    ODJ_ANIM_PANEL_IN_PREV = 42,
    ODJ_ANIM_PANEL_OUT_PREV = 43,
    ODJ_ANIM_PANEL_DEPLOY = 44,
    ODJ_ANIM_PANEL_RETRACT = 45,
} odj_anim_type_t;

inline constexpr int ODJ_ANIM_TYPE_COUNT = 46;

typedef struct odj_anim_t odj_anim_t;
typedef void (*odj_anim_fn)(odj_anim_t *anim, odj_view_t *view);
typedef float (*odj_ease_fn)(float t, float d);
typedef void (*odj_anim_cb_fn)(odj_view_t *superview, odj_view_t *view);

struct odj_anim_t {
    int32_t frame;  // current frame; negative while the predelay runs
    float frames;   // length in frames
    float val;      // never read by the toolkit
    odj_point_t start_point;
    odj_point_t end_point;
    bool alive;  // the draw pass runs the animation only while set
    odj_anim_type_t type;
    odj_anim_fn init_fn;    // start: sets points, length, predelay and alive
    odj_anim_fn update_fn;  // one step, run by the draw pass
    odj_ease_fn ease;
    odj_view_t *superview;  // first argument of cb_fn
    odj_view_t *view;       // second argument of cb_fn
    odj_anim_cb_fn cb_fn;   // completion callback; NULL for none
};

// Calls of an animation's operations; each skips one that is not set.
inline void odj_anim_init(odj_anim_t *anim, odj_view_t *view) {
    if (anim->init_fn) anim->init_fn(anim, view);
}
inline void odj_anim_update(odj_anim_t *anim, odj_view_t *view) {
    if (anim->update_fn) anim->update_fn(anim, view);
}
// The completion callback, with the superview and view the animation was given.
inline void odj_anim_complete(odj_anim_t *anim) {
    if (anim->cb_fn) anim->cb_fn(anim->superview, anim->view);
}

// Binds a type: nothing for ODJ_ANIM_NONE; otherwise stores the type, clears view, superview and
// cb_fn, sets the quartic easing, the usual length (100 ms; 10 frames in the earlier generation)
// and the type's operations. ODJ_ANIM_EMPTY only clears update_fn; a value past the last type
// keeps the operations as they were.
void odj_set_anim(odj_anim_t *anim, odj_anim_type_t type);

int odj_anim_show_predelay();       // -frames of 90 ms (the earlier generation: -12)
int odj_anim_hide_predelay();       // -frames of 50 ms (the earlier generation: -5)
float odj_anim_show_hide_frames();  // frames of 100 ms (the earlier generation: 10)

// Easing over t of d frames. A length of zero frames (a low refresh rate) is at its end at once.
float odj_ease_out_quart(float t, float d);  // (t/d)^4, the one every animation uses
float odj_ease_linear(float t, float d);     // t/d
float odj_ease_in_quart(float t, float d);   // 1 - (1 - t/d)^4

// The view a menu header's back and close animations move (its back glyph). The menu header
// component installs the lookup; without one those animations count their frames and move nothing.
typedef odj_view_t *(*odj_anim_header_glyph_fn)(odj_view_t *header);
void odj_anim_set_header_glyph_lookup(odj_anim_header_glyph_fn fn);

// Start operations, one per type.
void odj_anim_init_view_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_view_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_menu_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_menu_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_menu_stack_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_menu_stack_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_modal_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_modal_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_header_activate(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_header_deactivate(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_header_back_activate(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_header_back_deactivate(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_header_close_activate(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_header_close_deactivate(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_dialog_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_dialog_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_dj_deck_page_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_dj_deck_page_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_debug_panel_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_debug_panel_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_volume_panel_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_volume_panel_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_record_panel_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_record_panel_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_record_widget_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_record_widget_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_debug_widget_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_debug_widget_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_perf_widget_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_perf_widget_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_notify_widget_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_notify_widget_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_crash_widget_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_crash_widget_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_log_widget_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_log_widget_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_sleep_widget_show(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_sleep_widget_hide(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_panel_in_next(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_panel_out_next(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_panel_in_prev(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_panel_out_prev(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_panel_deploy(odj_anim_t *anim, odj_view_t *view);
void odj_anim_init_panel_retract(odj_anim_t *anim, odj_view_t *view);

// Update operations (one step each).
void odj_anim_update_view(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_menu(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_menu_stack(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_modal(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_header(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_header_back(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_header_close(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_dialog(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_dj_deck_page(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_debug_panel(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_volume_panel(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_record_panel(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_record_widget(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_debug_widget(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_perf_widget(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_notify_widget(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_crash_widget(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_log_widget(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_sleep_widget(odj_anim_t *anim, odj_view_t *view);
void odj_anim_update_panel(odj_anim_t *anim, odj_view_t *view);
