// The launcher's installer page: the package picked in the "Add/Update" browser, shown with its
// version, size and files (and the installed version beside it), and on confirmation handed to
// oxel-install through the install request and a launch request. UI thread only.
#pragma once

#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/toolkit/odj_view.h"

// The "Add/Update" browser's answer. Cancelled: the browser goes. A file chosen: opened as a
// package into ui_state, and its page put beneath the browser, which leaves; a file that is no
// package (or whose path does not fit the install request) leaves the browser up for another
// choice.
void _browser_exit(odj_view_t *browser, odj_file_browser_exit_context_t *context);

// The page of an opened package (held by ui_state, which outlives the page); null when it cannot
// be made. Counts the manifest, which extracts it.
odj_view_t *new_installer_view(odj_installer_t *installer);
