// The view record and the view tree. Everything on the 128 x 64 display is a view: a record with a
// frame, a kind-specific state and a table of operations, linked into a tree of sibling lists.
// Deleted views are kept until the end of the frame (the view stack frees them), so a handler, an
// animation callback or a draw operation may delete views that the frame is still walking.
// UI thread only (the UI task queue, odj_ui_task.h, brings work from other threads there).
#pragma once

#include <cstdint>
#include <memory>

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/ui/anim/odj_anim.h"
#include "oxeldj/ui/toolkit/odj_geometry.h"

// Kinds; code that finds a kind by type relies on these values.
typedef enum {
    ODJ_VIEW_UNKNOWN = 0,
    ODJ_VIEW_BASE = 1,
    ODJ_VIEW_SCROLL = 2,
    ODJ_VIEW_MENU = 3,
    ODJ_VIEW_MENU_ITEM = 4,
    ODJ_VIEW_MENU_SECTION = 5,
    ODJ_VIEW_MENU_HEADER = 6,
    ODJ_VIEW_MENU_STACK = 7,
    ODJ_VIEW_TEXT_INPUT = 8,
    ODJ_VIEW_TICKER = 9,
    ODJ_VIEW_LABEL = 10,
    ODJ_VIEW_ASSET = 11,
    ODJ_VIEW_SCROLLBAR = 12,
    ODJ_VIEW_MODAL = 13,
    ODJ_VIEW_BROWSER = 14,
    ODJ_VIEW_LOG = 15,
    ODJ_VIEW_SOUNDCARD = 16,
    ODJ_VIEW_PROGRESS = 17,
    ODJ_VIEW_DIALOG = 18,
    ODJ_VIEW_WAVEFORM = 19,
    ODJ_VIEW_DJ_DECK_PAGE = 20,
    ODJ_VIEW_BEATGRID = 21,
    ODJ_VIEW_CUEPOINTS = 22,
    ODJ_VIEW_KNOB = 23,
    ODJ_VIEW_NUDGE = 24,
    ODJ_VIEW_OVERLAY = 25,
} odj_view_type_t;

typedef void (*odj_view_fn)(odj_view_t *view);
typedef void (*odj_view_draw_fn)(odj_view_t *view, odj_view_clip_t *clip);
typedef void (*odj_view_clip_fn)(odj_view_t *view, odj_view_clip_t *parent_clip);
typedef void (*odj_view_event_fn)(odj_view_t *view, odj_control_event_t *event);

struct odj_view_t {
    int32_t id;   // from a process-wide counter
    int32_t tag;  // the owner's (the panel layer has 33)
    odj_view_type_t type;
    odj_view_fn init;                        // never set or called by the toolkit
    odj_view_fn deinit;                      // frees the view (the base deinit); called without a check
    odj_view_fn deinit_state;                // frees the kind-specific state; optional
    odj_view_draw_fn draw;                   // given the view's own subview_clip; optional
    odj_view_fn init_layout;                 // rebuilds subviews (kinds that use needs_layout_init)
    odj_view_fn update_subviews;             // odj_update_subviews unless a kind replaces it
    odj_view_clip_fn update_subview_clip;    // the view stack's clip; called without a check
    odj_control_map_id_t map;                // activated when pushed or revealed; 0 activates nothing
    odj_view_event_fn handle_control_event;  // optional
    odj_view_t *next;                        // towards the top (drawn later, in front)
    odj_view_t *prev;                        // towards the bottom
    odj_view_t *subviews;                    // the bottom subview
    odj_view_t *top_subview;
    int32_t subview_count;
    odj_view_clip_t subview_clip;  // placement on the screen, computed every frame
    odj_rect_t frame;              // relative to the parent's content origin
    bool is_visible;               // set every frame by the clip computation
    bool needs_layout_init;
    bool needs_subview_update;
    odj_anim_t *anim;  // the animation the draw pass runs; NULL for none
    odj_anim_t in_anim;
    odj_anim_t out_anim;
    bool is_deleting;  // deleted, waiting for the end-of-frame free
    void *state;       // kind-specific, freed by deinit_state
};

// A new zero-filled base view; `frame` may be NULL (all zero).
odj_view_t *odj_new_view(const odj_rect_t *frame);

// ---- Owning a view outside the tree ---------------------------------------------------------------
// Frees at once a view that is not in a tree, with its subviews: a view made and not used, or a
// constructor's view that cannot be completed. Views deleted before it still wait for the end of
// the frame; a view that is itself deleted already is left to the view stack.
void odj_free_view(odj_view_t *view);
// A view outside the tree, freed with odj_free_view when its owner goes. Released when the view
// joins a tree: from then on the tree deletes it.
struct odj_view_deleter {
    void operator()(odj_view_t *view) const { odj_free_view(view); }
};
using odj_view_ptr = std::unique_ptr<odj_view_t, odj_view_deleter>;

// ---- Calling a view's operations ------------------------------------------------------------------
// Each skips an operation the view's kind does not provide.
inline void odj_view_deinit(odj_view_t *view) {
    if (view->deinit) view->deinit(view);
}
inline void odj_view_deinit_state(odj_view_t *view) {
    if (view->deinit_state) view->deinit_state(view);
}
inline void odj_view_update_subviews(odj_view_t *view) {
    if (view->update_subviews) view->update_subviews(view);
}
inline void odj_view_update_subview_clip(odj_view_t *view, odj_view_clip_t *parent_clip) {
    if (view->update_subview_clip) view->update_subview_clip(view, parent_clip);
}
inline void odj_view_draw(odj_view_t *view, odj_view_clip_t *clip) {
    if (view->draw) view->draw(view, clip);
}
inline void odj_view_handle_control_event(odj_view_t *view, odj_control_event_t *event) {
    if (view->handle_control_event) view->handle_control_event(view, event);
}

void odj_update_subviews(odj_view_t *view);
void odj_add_subview(odj_view_t *view, odj_view_t *subview);
void odj_add_subview_behind(odj_view_t *view, odj_view_t *target, odj_view_t *subview);
void odj_add_bottom_subview_to(odj_view_t *view, odj_view_t *subview);
// Unlinks `subview` from `view` and deletes it. Matches an animation's completion callback. A
// view already deleted is left alone (its links no longer belong to `view`).
void odj_remove_subview_of(odj_view_t *view, odj_view_t *subview);
// Marks the view and its subtree deleting and queues them for the end-of-frame free; deleting a
// view that is already deleting does nothing.
void odj_delete_view(odj_view_t *view);
void odj_remove_all_subviews_of(odj_view_t *view);
bool odj_subview_exists_in(odj_view_t *view, odj_view_t *target);

// Push and pop, with the control map of the view that comes to the front. A pop that would leave
// no view to reveal (the last view, or more views than there are) changes nothing.
void odj_push_subview(odj_view_t *view, odj_view_t *subview, bool animated);
void odj_push_subview_behind(odj_view_t *view, odj_view_t *target, odj_view_t *subview, bool animated);
void odj_pop_subview_of(odj_view_t *view, bool animated);
void odj_pop_to_subview_of(odj_view_t *view, odj_view_t *target, bool animated);
void odj_pop_n_subviews_of(odj_view_t *view, int n, bool animated);

void odj_print_subviews_of(odj_view_t *view);

// ---- the delete stack (used by the view stack) ----------------------------------------------------
// The most recently deleted view, or NULL.
odj_view_t *odj_view_delete_stack_head();
// Frees every deleted view (each one's deinit, which pops it off the stack); returns how many.
int odj_view_free_deleted();
// Forgets the delete stack without freeing anything (start-up).
void odj_view_delete_stack_clear();
