// Scroll view: holds a column (or row) of subviews longer than its frame and shows a window onto
// it. Callers set a target offset; each draw eases the current offset towards it at a rate taken
// from the refresh rate, so lists glide at the same apparent speed at any frame rate. The offsets
// live in the view's subview clip (subview_clip.scroll_offset: cur_x, cur_y, set_x, set_y, negative
// when the content moves up or left); the view stack adds the current offset to every subview.
// UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    odj_point_t scroll_size;          // the content extent
    odj_ui_orient_t scroll_dir;       // ODJ_VERTICAL unless set
    odj_point_t scroll_offset;        // declared, not used
    odj_point_t scroll_ratio;         // declared, not used
    odj_point_t scroll_window_ratio;  // declared, not used
} odj_scroll_view_state_t;

// At (0, 0) with the frame's width and height (NULL: all zero); type ODJ_VIEW_BASE.
odj_view_t *odj_new_scroll_view(const odj_rect_t *frame);
// Adds the subview; the content extent along the direction becomes the subview's far edge (the
// last one added defines it).
void odj_scroll_view_add_subview(odj_view_t *scroll_view, odj_view_t *subview);
void odj_scroll_view_get_size(odj_view_t *scroll_view, odj_point_t *out);
// Sets the content extent, for a column whose rows are made only while they are near the window
// (the rows added then do not mark its end).
void odj_scroll_view_set_size(odj_view_t *scroll_view, odj_point_t size);
// Sets the target offset so `target` is visible, with a 4-pixel margin beyond it; `is_final` lands
// flush on the ends. `animated` has no effect.
void odj_scroll_view_to_view(odj_view_t *scroll_view, odj_view_t *target, bool downward, bool is_final, bool animated);
void odj_scroll_view_to_point(odj_view_t *scroll_view, odj_point_t point);  // target = -point
void odj_scroll_view_by_point(odj_view_t *scroll_view, odj_point_t point);  // target -= point
void odj_scroll_view_to_ratio(odj_view_t *scroll_view, odj_point_t ratio);  // does nothing
void odj_scroll_view_by_ratio(odj_view_t *scroll_view, odj_point_t ratio);  // does nothing
void odj_scroll_view_by_int(odj_view_t *scroll_view, int amount);           // does nothing

// The share of the remaining distance the current offset covers in one frame at the refresh rate
// in force (earlier generations: a fixed 0.2).
float odj_scroll_view_ease_factor();
