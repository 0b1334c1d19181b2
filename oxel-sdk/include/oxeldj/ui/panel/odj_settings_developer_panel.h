// The settings panel's Developer page: databases, logging, display and deck debugging switches,
// the application-relaunch flag, a forced crash and a reboot. UI thread only.
#pragma once

#include "oxeldj/ui/panel/odj_settings_panel.h"

// The Developer page, or NULL when out of memory.
odj_view_t *odj_new_settings_developer_panel(odj_settings_page_exit_fn exit_cb);
