// The earlier generation's Software page of the settings panel: an entry that installs application
// packages from the installers folder, the installed music and utility applications, and the
// operating system's page; and each application's page, with its version, a launch button and the
// choice of the application the console starts at boot. Every page is pushed on and popped from the
// settings panel. UI thread only.
//
// The pages keep the settings pages' state (odj_settings_panel_state_t): page.menu is the page's
// menu, page.needs_layout_update rebuilds the rows on the next draw, and an application page's
// `data` is its install record.
#pragma once

#include "oxeldj/system/registry/odj_registry_records.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"

namespace odj_gen2 {

// The Software page, or NULL when out of memory.
odj_view_t *odj_new_settings_software_panel();
// An application's page for its install record (the registry's, which lives as long as the
// process), or NULL when out of memory.
odj_view_t *odj_new_settings_app_panel(odj_install_t *install);
// A page's state, or NULL for another view.
odj_settings_panel_state_t *odj_settings_software_panel_state(odj_view_t *page);
odj_settings_panel_state_t *odj_settings_app_panel_state(odj_view_t *page);

}  // namespace odj_gen2
