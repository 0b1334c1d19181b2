// Battery icon: the 10 x 5 glyph of a menu header, its empty part covered by a white strip from
// the battery monitor's reading. UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef enum {
    ODJ_BATTERY_ICON_TYPE_SMALL = 0,
    ODJ_BATTERY_ICON_TYPE_MEDIUM = 1,  // changes nothing
} odj_battery_icon_type_t;

typedef struct {
    odj_view_t *bg;
    odj_view_t *bar;
} odj_battery_icon_state_t;

odj_view_t *odj_new_battery_icon_view(odj_battery_icon_type_t type);
