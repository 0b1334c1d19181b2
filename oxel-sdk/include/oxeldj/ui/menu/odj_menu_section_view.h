// Section row: the capitals caption that starts a group of menu items. The menu gives it height 9
// and its own width. UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    odj_view_t *title_norm;  // the caption
    odj_view_t *divider;
} odj_menu_section_view_state_t;

// Caption = title, or "No Artist" when the title is empty or NULL.
odj_view_t *odj_new_menu_section(const char *title);
