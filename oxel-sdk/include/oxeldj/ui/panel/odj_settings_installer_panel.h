// The installer page: an application package chosen in the System page's "+ Install Apps" browser,
// shown with its name, version, size and files (and the installed version, when there is one).
// Confirmed, it hands the package to oxel-install: the install request is written, a launch request
// for oxel-install (oxel-config as fallback) is committed and the application ends with status 0.
// UI thread only.
#pragma once

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"

typedef struct {
    bool view_needs_refresh;  // not used
    odj_settings_page_exit_fn exit_cb;
} settings_installer_state_t;

// The page for an opened, valid package; the caller puts it on the settings panel. The page owns
// `installer` from the call on: it is freed with the page, or at once when the page cannot be made
// (then NULL).
odj_view_t *odj_new_settings_installer_panel(odj_settings_page_exit_fn exit_cb, odj_installer_t *installer);
// The installer page's state, or NULL for another view.
settings_installer_state_t *odj_settings_installer_panel_state(odj_view_t *page);
