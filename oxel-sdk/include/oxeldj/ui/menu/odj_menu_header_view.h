// Menu header: the 5-pixel bar across the top of a menu with the back glyph and the battery icon.
// Its back glyph is the menu's back row (scroll index -1): the menu raises show_back and hide_back,
// and the header turns each request into one animation. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_MENU_HEADER_STYLE_NONE = 0,
    ODJ_MENU_HEADER_STYLE_NORMAL = 1,
} odj_menu_view_header_style_t;

typedef enum {
    ODJ_MENU_HEADER_BACK_STYLE_NONE = 0,
    ODJ_MENU_HEADER_BACK_STYLE_BACK = 1,
    ODJ_MENU_HEADER_BACK_STYLE_CANCEL = 2,
    ODJ_MENU_HEADER_BACK_STYLE_X = 3,
    ODJ_MENU_HEADER_BACK_STYLE_EXIT = 4,
} odj_menu_view_header_back_style_t;

typedef struct {
    odj_menu_view_header_style_t style;
    char name[32];    // for the owner; not drawn
    char title[256];  // for the owner; not drawn
    odj_view_t *bar;
    odj_view_t *battery_view;
    odj_view_t *back_view;
    bool has_valid_display;  // subviews built
    bool is_hilite;
    bool is_blinking;
    int32_t blink_timer;  // frames
    odj_menu_view_header_back_style_t back_style;
    bool has_back;   // back_style != NONE
    bool show_back;  // requests from the menu
    bool hide_back;
    bool back_hidden;         // the glyph is in its hidden place (initially true)
    odj_view_fn handle_back;  // called with the menu view; may be NULL
} odj_menu_header_view_state_t;

// Zero frame (the menu sizes it); NULL texts are empty.
odj_view_t *odj_new_menu_header(const char *name, const char *title, odj_menu_view_header_style_t style,
                                odj_menu_view_header_back_style_t back_style);
// The header's state, or NULL for a view that is not a header.
odj_menu_header_view_state_t *odj_menu_header_state(odj_view_t *header);
// Starts the back blink (the menu's back row selected, or the navigation button released).
void odj_menu_header_blink(odj_view_t *header);
