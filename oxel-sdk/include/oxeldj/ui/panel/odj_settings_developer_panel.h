// The settings panel's Developer page: databases, logging, display and deck debugging switches,
// the application-relaunch flag, a forced crash and a reboot. UI thread only.
//
// A library or mixer database picked for installing must be such a database (SQLite's, intact,
// with that database's tables); any other file is refused with an alert and nothing is copied.
// The library install restarts the console; the mixer install restarts a running mixer on the
// working preset of the new database.
#pragma once

#include "oxeldj/ui/panel/odj_settings_panel.h"

// The Developer page, or NULL when out of memory.
odj_view_t *odj_new_settings_developer_panel(odj_settings_page_exit_fn exit_cb);
// The Developer page's state, or NULL for another view.
odj_settings_panel_state_t *odj_settings_developer_panel_state(odj_view_t *page);
