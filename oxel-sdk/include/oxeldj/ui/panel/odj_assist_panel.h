// The assist panel: a sixth panel the deck builds and keeps in the panel layer but never makes
// current. It lists the voice-assist settings and the assist hotkeys; none of its rows acts.
// UI thread only.
#pragma once

#include "oxeldj/ui/panel/odj_ui_panel.h"

typedef struct {
    odj_panel_page_state_t page;  // event_target stays NULL
} odj_assist_panel_state_t;

// The panel: a modal view with the assist panel's control map, a menu headed "Assist" whose exit
// glyph does nothing, and the title overlay "Assist". NULL when out of memory.
odj_view_t *odj_new_assist_panel();
// The panel's state, or NULL for another view.
odj_assist_panel_state_t *odj_assist_panel_state(odj_view_t *panel);
