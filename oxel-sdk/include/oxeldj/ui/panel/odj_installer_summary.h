// What the installer screens show of an application package: its version, its size, its files and
// the question asked before installing it. The settings panel's installer page, oxel-config's
// installer page and oxel-install share it. UI thread only.
#pragma once

#include <cstddef>

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// "<description>  (1.2.3)"
void odj_installer_put_version_text(const odj_version_t &version, char *out, size_t size);

// The package's blob area as the screens give it: in kilobytes, in megabytes once above a thousand
// of them.
struct odj_installer_size_t {
    float amount;
    const char *suffix;  // "kB" or "MB"
};
odj_installer_size_t odj_installer_blob_size(const odj_installer_t &installer);

// An inert row per manifest entry, showing where its file goes; nothing before the manifest is
// extracted.
void odj_installer_menu_add_files(odj_view_t *menu, odj_installer_t *installer);

// The package on a menu that has its header: the install item (the display name, "install"; its
// data.ptr the installer, chosen through `on_install`), the version label, a section "<n> files
// <size>" over the file rows and, with the installed record `current`, a section "Version Info"
// with both versions. Counts the manifest, which extracts it. The menu is scrolled to its top.
void odj_installer_menu_add_summary(odj_view_t *menu, odj_installer_t *installer, const odj_install_t *current,
                                    odj_view_event_fn on_install);

// The page of a package, as the launcher and the settings panel show it: a modal view over the
// modal rectangle (control map MENU_BASE) whose every event goes to its menu, headed "Install" over
// the package's name with the cancel glyph (`on_back`, called with the menu), and showing the
// summary above with the installed version when there is one. The installer stays the caller's.
// NULL when out of memory.
odj_view_t *odj_new_installer_page(odj_installer_t *installer, odj_view_fn on_back, odj_view_event_fn on_install);

// The two lines of the question before an install: "This will install v. 1.2.3", "of the <name> app."
void odj_installer_put_question(const odj_install_t &install, char *line1, size_t size1, char *line2, size_t size2);
