// The install view: a modal screen holding one menu whose header names the package. It reads the
// install request, opens the package it names and starts the worker; while the worker runs the menu
// shows a waiting bar over the package's files, then "Installed" with them, or "Error". Choosing
// either leaves: the request goes and the console returns to oxel-config. UI thread only.
#pragma once

#include "install_ui_state.h"
#include "oxeldj/ui/toolkit/odj_view.h"

inline constexpr const char *INSTALL_VIEW_HEADER_NAME = "Installing";
inline constexpr const char *INSTALL_VIEW_HEADER_TITLE = "Error";  // until the package is open

// The view for ui_state, with the install under way (or the error menu shown); NULL when it cannot
// be made. The application then pushes it on the root view.
odj_view_t *new_install_view();

// The three menus; each replaces every row of ui_state->menu and selects the first.
void install_show_progress_menu();
void install_show_done_menu();
void install_show_error_menu();

// Leaves the installer: the install request is removed, oxel-config is asked for (with itself to
// fall back on) and the application ends with status 0.
[[noreturn]] void install_leave();

// Ends the application with status 0, as OUT held long does: the request stays and nothing is
// asked of the launcher, so the install can be run again. A take being recorded is stored first.
[[noreturn]] void install_quit();
