// The debug panel's read-out: two data rows, "Memory" (the process's virtual size from its status
// file) and "Views" (the views the last frame drew), refreshed every 122nd draw. UI thread only.
#pragma once

#include <cstdint>

#include "oxeldj/ui/toolkit/odj_view.h"

namespace odj_gen1 {

inline constexpr int32_t ODJ_DEBUG_VIEW_REFRESH_DRAWS = 122;

typedef struct {
    int32_t draw_count;
    odj_view_t *memory_row;
    odj_view_t *views_row;
} odj_debug_view_state_t;

odj_view_t *odj_new_debug_view();

// Where the memory figure is read: the kernel's /proc/self/status (not under the root: it is the
// process's own), unless a test names another file (an absolute path as it stands; NULL restores).
void odj_debug_view_set_status_path(const char *path);

}  // namespace odj_gen1
