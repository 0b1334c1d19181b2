// The launcher's apps menu and application page. The apps menu offers a package to add or update an
// application, the installed applications by category and the operating system's version; an
// application's page launches it or makes it the one started at boot. UI thread only.
#pragma once

#include "oxeldj/system/registry/odj_registry_records.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The categories the apps menu lists, in its order; applications of any other are left out.
inline constexpr const char *CONFIG_APP_CATEGORIES[] = {"music", "util"};

// The apps menu, scrolled to its first row; null when it cannot be made.
odj_view_t *new_apps_menu();

// The page of an installed application (a registry record, valid for the process's life).
odj_view_t *new_app_view(odj_install_t *install);
