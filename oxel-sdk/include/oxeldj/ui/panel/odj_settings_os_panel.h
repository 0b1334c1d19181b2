// The settings panel's OS page: the installed system's name and version, and an OS update picked
// from the installers folder, checked and, once confirmed, handed to the install view. UI thread only.
#pragma once

#include "oxeldj/ui/panel/odj_settings_panel.h"

// The OS page, or NULL when out of memory.
odj_view_t *odj_new_settings_os_panel(odj_settings_page_exit_fn exit_cb);
