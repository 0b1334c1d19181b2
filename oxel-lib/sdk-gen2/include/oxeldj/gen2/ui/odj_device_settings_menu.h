// The earlier generation's "Device Settings" menu, which the library manager's root menu opens:
// the panel toggles, the USB pages, the system version and a section of destructive resets. The
// USB pages and every dialog of the menu go on the root view. UI thread only.
#pragma once

#include "oxeldj/system/odj_stores.h"
#include "oxeldj/ui/toolkit/odj_view.h"

namespace odj_gen2 {

// Where "DB Dumper" copies the library and staging databases.
inline constexpr const char *ODJ_DB_DUMP_DIR = "/media/internal/odj_dump";
inline constexpr const char *ODJ_GEN2_LIBRARY_DB_PATH = ODJ_STORES_EARLIER.library_db;
inline constexpr const char *ODJ_GEN2_IMPORT_DB_PATH = ODJ_STORES_EARLIER.import_db;

// A vertical menu over `frame`, its rows built at once, headed "Device Settings" with the back
// glyph; the caller sets the header's back action and pushes it. NULL when out of memory.
odj_view_t *odj_new_device_settings_menu(const odj_rect_t *frame);

}  // namespace odj_gen2
