// The reset page, opened from the System page: the performer chooses which stores to reset (the
// library database, the user settings, the mixer presets, the USB state, the USB device database),
// confirms, and the console resets them and reboots. All five chosen is a full factory reset.
// UI thread only.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

typedef struct {
    bool library;   // reset the library database; chosen when the page opens
    bool settings;  // reset the user settings
    bool usb;       // reset the stored USB mode
    bool usb_db;    // reset the USB device database
    bool mixer;     // reset the mixer presets
    odj_view_t *menu;
    bool needs_layout_update;  // rebuild the rows on the next draw
} _odj_reset_panel_state_t;

// The reset page, to be pushed on the System page; NULL when out of memory. Back (and the
// navigation button) pops the System page with it off the settings panel.
odj_view_t *odj_new_settings_reset_panel();
// The reset page's state, or NULL for another view.
_odj_reset_panel_state_t *odj_settings_reset_panel_state(odj_view_t *page);
