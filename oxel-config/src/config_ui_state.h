// The launcher's UI state: one record for the whole process, made at start-up. UI thread only.
#pragma once

#include "oxeldj/controls/odj_control_map.h"
#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct ui_state_t {
    odj_control_map_id_t map;                // not used
    odj_special_control_cb control_handler;  // not used
    odj_view_t *menu_stack;                  // the root menu and everything pushed on it
    // The package chosen in the installer browser. Choosing another frees this one first; the
    // installer page on screen shows the one held here.
    odj_installer_ptr installer;
    // Its path, as the install request carries it (a path that does not fit is never chosen).
    char installer_path[ODJ_INSTALL_REQ_SIZE];
};

// The process's UI state; null before start-up.
extern ui_state_t *ui_state;

// Makes a fresh, zero-filled UI state and returns it as `ui_state`. Start-up calls it once; tests
// call it for every case (the earlier record is dropped with the views that point into it).
ui_state_t *config_new_ui_state();
