// Display geometry of the view tree: float pixels, rounded only when a view's clip is computed.
#pragma once

#include <cstdint>

typedef struct {
    float x;
    float y;
} odj_point_t;

typedef struct {
    float x;
    float y;
    float w;
    float h;
} odj_rect_t;

// The direction a list runs in (scroll views, menus).
typedef enum {
    ODJ_VERTICAL = 0,
    ODJ_HORIZONTAL = 1,
} odj_ui_orient_t;

// The current offset is added to the position of every subview; scroll views move it towards the
// set offset.
typedef struct {
    float cur_x;
    float cur_y;
    float set_x;
    float set_y;
} odj_scroll_offset_t;

// A view's placement on the screen, recomputed every frame from its parent's.
typedef struct {
    odj_point_t screen;  // rounded screen position of the view's origin
    odj_rect_t src;      // the visible part in the view's own coordinates
    odj_rect_t dst;      // the visible part on the screen
    odj_scroll_offset_t scroll_offset;
} odj_view_clip_t;
