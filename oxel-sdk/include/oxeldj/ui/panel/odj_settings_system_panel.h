// The settings panel's System page: reboot, the reset page, the USB mode at start-up, installing an
// application package and the OS version page. UI thread only.
#pragma once

#include "oxeldj/ui/panel/odj_settings_panel.h"

// The System page, or NULL when out of memory.
odj_view_t *odj_new_settings_system_panel(odj_settings_page_exit_fn exit_cb);
