/*
 * Builds a small view of two text rows, the process's virtual memory size and the number of UI
 * views. Its draw callback counts draws and rewrites the rows only on every
 * ODJ_DEBUG_VIEW_REFRESH_DRAWS-th one, so the status file is not read at each frame. The file's
 * path is one setting shared by all these views.
 */
#include "oxeldj/gen1/ui/odj_debug_view.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace odj_gen1 {

namespace {

constexpr const char *kDebugViewStatusPath = "/proc/self/status";
constexpr const char *kDebugViewVmSize = "VmSize:";
// "VmSize:\t" and the figure's padding come before it, " kB" after it.
constexpr size_t kDebugViewFigureAt = 9;
constexpr size_t kDebugViewUnitLen = 3;

// The test's file, or empty for the process's own status.
std::string &debug_view_status_path() {
    static std::string path;
    return path;
}

odj_debug_view_state_t *debug_view_of(odj_view_t *view) { return odj_view_state_of<odj_debug_view_state_t>(view); }

odj_view_t *new_debug_row(const char *title, float y) {
    odj_view_t *row =
        odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_INERT_DATA, ODJ_MENU_ITEM_DATA_TYPE_CHAR, nullptr, nullptr);
    if (!row) return nullptr;
    row->frame = {2, y, 96, 7};
    std::snprintf(odj_menu_item_state(row)->data.c_val, sizeof odj_menu_item_state(row)->data.c_val, "...");
    return row;
}

// The flag goes with the text: it tells the menu item that its layout is out of date.
void set_debug_row(odj_view_t *row, const char *text) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(row);
    std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", text);
    s->needs_layout_update = true;
}

// The figure of the status file's VmSize line into `out`; false when there is none (no such line,
// or one too short to hold a figure), so the row keeps what it showed.
bool read_vm_size(char *out, size_t out_len) {
    const std::string &test_path = debug_view_status_path();
    const std::string path = test_path.empty() ? odj_path(kDebugViewStatusPath) : test_path;
    odj_file_ptr f(std::fopen(path.c_str(), "r"));
    if (!f) return false;
    char line[256];
    while (std::fgets(line, sizeof line, f.get())) {
        if (std::strncmp(line, kDebugViewVmSize, std::strlen(kDebugViewVmSize)) != 0) continue;
        size_t len = std::strcspn(line, "\n");
        // Fewer than 9 + 3 + 1 = 13 characters can't hold a digit, and the unsigned subtraction
        // below could wrap.
        if (len < kDebugViewFigureAt + kDebugViewUnitLen + 1) return false;
        len -= kDebugViewUnitLen;
        // A line of 19 characters before its newline loses 3 for the unit, and the 16 - 9 = 7
        // characters from index 9 on are the figure.
        std::snprintf(out, out_len, "%.*s", int(len - kDebugViewFigureAt), line + kDebugViewFigureAt);
        return true;
    }
    return false;
}

void draw_debug_view(odj_view_t *view, odj_view_clip_t *) {
    odj_debug_view_state_t *s = debug_view_of(view);
    // With an interval of 10, draws 1 to 9 would stop here and draw 10 refresh; until then the
    // rows show "...".
    if (++s->draw_count % ODJ_DEBUG_VIEW_REFRESH_DRAWS != 0) return;
    char text[64];
    // `text` is used only on success, then reused for the view count.
    if (read_vm_size(text, sizeof text)) set_debug_row(s->memory_row, text);
    std::snprintf(text, sizeof text, "%d", int(odj_ui_view_count()));
    set_debug_row(s->views_row, text);
}

}  // namespace

odj_view_t *odj_new_debug_view() {
    const odj_rect_t frame{0, 0, 100, 20};
    odj_view_t *view = odj_new_view_with_state<odj_debug_view_state_t>(&frame);
    if (!view) return nullptr;
    odj_debug_view_state_t *s = debug_view_of(view);
    s->memory_row = new_debug_row("Memory", 2);
    s->views_row = new_debug_row("Views", 10);
    if (!odj_view_adopt_parts(view, {s->memory_row, s->views_row})) return nullptr;
    view->draw = draw_debug_view;
    return view;
}

// Null brings back the process's own status. The path is read at each refresh, so a change also
// reaches views already open.
void odj_debug_view_set_status_path(const char *path) { debug_view_status_path() = path ? path : ""; }

}  // namespace odj_gen1
