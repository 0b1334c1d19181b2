// The view stack: the three layer views at the roots of the view tree (root, panel, widget) and one
// UI frame: the control events of the frame go to the special handlers, the panel layer, the
// widget layer and the root layer's views top down; the layers are drawn with clipping (running
// each view's animation on the way); views deleted during the frame are freed at its end.
// The earliest generation has the root layer only, with panels of its own laid over it (below).
// UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

inline constexpr int32_t ODJ_PANEL_LAYER_TAG = 33;

void odj_view_stack_init();      // the three layers; empties the delete stack
void odj_view_stack_min_init();  // the root layer only
void odj_view_stack_deinit();    // does nothing

odj_view_t *odj_root_view();
odj_view_t *odj_panel_view();
odj_view_t *odj_widget_view();

odj_view_t *odj_view_stack_top_subview_of(odj_view_t *view);
odj_view_t *odj_view_stack_bottom_subview_of(odj_view_t *view);

// Fills the whole screen with opaque black.
void odj_view_stack_clear_screen();

// One frame: events, drawing, screen capture, freeing the deleted views.
void odj_view_stack_update();

// The UI ring's slots start + 1 ... end (modulo 24) to the five special handler slots.
void odj_view_stack_handle_special_events(int start, int end);
// The same events to `view` and then every view below it in its sibling list.
void odj_view_stack_handle_events(int start, int end, odj_view_t *view);
// Draws `view` and every sibling above it, each with its subtree, clipped to `parent_clip`.
void odj_view_stack_draw(odj_view_t *view, odj_view_clip_t *parent_clip);
// The clip of `view` from its parent's; every view's update_subview_clip.
void odj_view_stack_update_subview_clip(odj_view_t *view, odj_view_clip_t *parent_clip);

// ---- the earliest generation's overlay panels -------------------------------------------------------
// That generation has no panel or widget layer: its own panels lie over the root layer. Once
// registered the stack owns them (a UI reset frees them), and each of that generation's frames
// hands the events to the top subview of each event panel in turn and then to the root layer's
// views (no special handlers), draws the root layer and then the drawn panels in turn (each a
// stack view: only its bottom subview, clipped to the panel's own rectangle), times the frame as
// the UI cycle, and saves an armed capture through the screencap hook and disarms.
inline constexpr int ODJ_VIEW_STACK_OVERLAY_MAX = 8;
struct odj_view_stack_overlays_t {
    odj_view_t *panels[ODJ_VIEW_STACK_OVERLAY_MAX];        // every panel the stack owns; NULL where none
    odj_view_t *event_panels[ODJ_VIEW_STACK_OVERLAY_MAX];  // in dispatch order; the first NULL ends
    odj_view_t *drawn_panels[ODJ_VIEW_STACK_OVERLAY_MAX];  // in draw order (behind first); the first NULL ends
};
// Registers the panels, freeing those registered before.
void odj_view_stack_set_overlay_panels(const odj_view_stack_overlays_t &overlays);
const odj_view_stack_overlays_t &odj_view_stack_overlay_panels();
