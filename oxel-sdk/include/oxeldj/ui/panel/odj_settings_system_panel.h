// The settings panel's System page: reboot, the reset page, the USB mode at start-up, installing an
// application package and the OS version page. UI thread only.
#pragma once

#include "oxeldj/ui/panel/odj_settings_panel.h"

// The System page, or NULL when out of memory. Its rows: "Reboot" and "Factory Reset" (System),
// "Boot Mode" (USB: setting 700 shown as Offline, Host, Gadget or Retain and cycled when selected),
// "+ Install Apps" and "VeltoOS" (Software).
odj_view_t *odj_new_settings_system_panel(odj_settings_page_exit_fn exit_cb);
// The System page's state, or NULL for another view.
odj_settings_panel_state_t *odj_settings_system_panel_state(odj_view_t *page);
// The "+ Install Apps" row's action, which the earlier generation's Software page shares: a file
// browser over the application packages; a package chosen gets its installer page, a missing
// folder an alert.
void odj_settings_open_package_browser(odj_view_t *item, odj_control_event_t *event);
