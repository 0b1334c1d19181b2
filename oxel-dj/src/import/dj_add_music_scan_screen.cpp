// The scan screens of a folder and of a collection, and their frame updates: they start the
// engine's scan and show its counts. Both show one layout: a title row, the large count with a bar
// and the cancel "X" after it, and the New / Updates / Errors rows.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "import/dj_add_music_import.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"

namespace {

constexpr uint32_t kScanWhite = 0xFFFFFFFF;
constexpr odj_font_t kScanCountFont = ODJ_FONT_12_CAPS;
constexpr float kScanCountX = 5, kScanCountY = 12;
constexpr float kScanBarY = 16, kScanBarH = 10;
constexpr float kScanCancelY = 15, kScanCancelSize = 12;
// The bar ends this far before the menu's right edge.
constexpr float kScanBarRightGap = 4;
// The collection's bar starts here until its first count is shown.
constexpr float kScanCollectionBarX = 12;

float scan_menu_width(const add_music_import_t *import) {
    return import->menu_view && import->menu_view->frame.w > 0 ? import->menu_view->frame.w : 128;
}

// The menu places a part with a zero coordinate after the others; these parts have their own.
void scan_add_at(odj_view_t *menu, odj_view_t *part, float x, float y) {
    if (!part) return;
    part->frame.x = x;
    part->frame.y = y;
    odj_menu_view_add_item(menu, part);
}

odj_view_t *scan_new_count_label(int count) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    return odj_new_label_view(text, kScanCountFont, ODJ_JUSTIFY_LEFT, kScanWhite);
}

// The bar from `x` to the right edge, and the cancel "X" centred on it.
void scan_place_bar(add_music_import_t *import, float x) {
    const float w = std::max(0.0f, scan_menu_width(import) - x - kScanBarRightGap);
    if (odj_view_t *bar = import->screen.progress_view) {
        bar->frame.x = x;
        bar->frame.w = w;
    }
    if (odj_view_t *cancel = import->screen.cancel_item) cancel->frame.x = x + w / 2 - kScanCancelSize / 2;
}

// The bar of the folder scan follows the count label.
float scan_bar_x_after_label(const add_music_import_t *import) {
    const odj_view_t *label = import->screen.count_label;
    return (label ? label->frame.w : 0) + 9;
}

// The count label shows `count`; a label's text is fixed, so a new count takes a new label.
void scan_show_count(add_music_import_t *import, int count) {
    odj_view_t *old = import->screen.count_label;
    odj_menu_view_state_t *menu = odj_menu_view_state(import->menu_view);
    if (!old || !menu || !menu->scroll_view) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    if (std::strcmp(static_cast<const odj_label_state_t *>(old->state)->str, text) == 0) return;
    odj_view_t *label = scan_new_count_label(count);
    if (!label) return;
    label->frame.x = kScanCountX;
    label->frame.y = kScanCountY;
    // Straight into the list: the menu's own add would take the label for its last row.
    odj_add_subview(menu->scroll_view, label);
    odj_menu_view_remove_subview(import->menu_view, old);
    import->screen.count_label = label;
}

void scan_set_value(odj_view_t *item, int value) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || s->data.i_val == value) return;
    s->data.i_val = value;
    s->needs_layout_update = true;
}

void scan_set_text(odj_view_t *item, const char *text) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || std::strcmp(s->data.c_val, text) == 0) return;
    std::snprintf(s->data.c_val, sizeof s->data.c_val, "%s", text);
    s->needs_layout_update = true;
}

void scan_cancel_selected(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s || !s->data.ptr || event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    add_music_request_cancel(static_cast<add_music_import_t *>(s->data.ptr));
}

odj_view_t *scan_new_count_item(add_music_import_t *import, const char *title) {
    odj_view_t *item =
        odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_INERT_DATA, ODJ_MENU_ITEM_DATA_TYPE_INT, "", "");
    if (item) odj_menu_view_add_item(import->menu_view, item);
    return item;
}

// The screen both scans show, its title row reading `title` and `text`; the bar starts at
// `bar_x`, or after the count label when negative.
void scan_build_screen(add_music_import_t *import, const char *title, const char *text, float bar_x) {
    odj_view_t *menu = import->menu_view;
    import->screen = add_music_screen_t{};
    if (!menu) return;
    odj_menu_view_remove_all_subviews(menu);
    add_music_screen_t &screen = import->screen;

    screen.title_item =
        odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_INERT_DATA, ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", "");
    if (screen.title_item) {
        screen.title_item->frame.w = 120;
        scan_set_text(screen.title_item, text);
        scan_add_at(menu, screen.title_item, 3, 4);
    }
    screen.count_label = scan_new_count_label(0);
    scan_add_at(menu, screen.count_label, kScanCountX, kScanCountY);
    const odj_rect_t bar{0, kScanBarY, 0, kScanBarH};
    screen.progress_view = odj_new_progress_bar_view(&bar, ODJ_PROGRESS_BAR_VIEW_COMBO);
    screen.cancel_item = odj_new_asset_menu_item(ODJ_UI_ASSET_BIG_X, ODJ_UI_ASSET_BIG_X, false);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(screen.cancel_item)) {
        s->data.ptr = import;
        screen.cancel_item->frame.w = screen.cancel_item->frame.h = kScanCancelSize;
        screen.cancel_item->handle_control_event = scan_cancel_selected;
    }
    scan_place_bar(import, bar_x >= 0 ? bar_x : scan_bar_x_after_label(import));
    if (screen.progress_view) scan_add_at(menu, screen.progress_view, screen.progress_view->frame.x, kScanBarY);
    if (screen.cancel_item) scan_add_at(menu, screen.cancel_item, screen.cancel_item->frame.x, kScanCancelY);

    odj_menu_view_add_padding(menu, 5);
    odj_menu_view_add_item(menu, odj_new_asset_view_in(ODJ_UI_ASSET_NAR_H_DIV, {0, 0, scan_menu_width(import), 1}));
    odj_menu_view_add_padding(menu, 4);
    screen.new_item = scan_new_count_item(import, "New");
    screen.updates_item = scan_new_count_item(import, "Updates");
    screen.errors_item = scan_new_count_item(import, "Errors");
}

// The counts every frame, and the way on to the options once the scan thread has ended (`ended`,
// read before anything the thread writes: once it is seen, all of that is).
void scan_update_screen(add_music_import_t *import, bool ended, int count, float bar_x) {
    const int songs = import->song_count.load(), existing = import->existing_count.load();
    scan_show_count(import, count);
    scan_place_bar(import, bar_x >= 0 ? bar_x : scan_bar_x_after_label(import));
    scan_set_value(import->screen.new_item, songs - existing);
    scan_set_value(import->screen.updates_item, existing);
    scan_set_value(import->screen.errors_item, import->error_count.load());
    if (!ended) return;
    dj_import_end_scan(import);
    add_music_build_batch_options_ui(import);
    import->phase = ADD_MUSIC_PHASE_BATCH_OPTIONS;
}

// The collection's bar starts after the count's digits.
float scan_collection_bar_x(int count) {
    if (count < 100) return 28;
    if (count < 1000) return 35;
    if (count < 10000) return 45;
    return 55;
}

// The title row shows the end of a long path: the folder's own name is what tells it apart.
void scan_put_path_tail(char *dest, size_t size, const char *path) {
    size_t start = 0, n = std::strlen(path);
    if (n >= size) {
        start = n - (size - 1);
        while (start < n && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80) ++start;
    }
    std::memcpy(dest, path + start, n - start);
    dest[n - start] = '\0';
}

}  // namespace

void add_music_start_audio_dir_scan_ui(add_music_import_t *import) {
    char path[sizeof(odj_ui_data_t::c_val)];
    scan_put_path_tail(path, sizeof path, import->path);
    scan_build_screen(import, "Scanning", path, -1);
    import->phase = ADD_MUSIC_PHASE_DIR_SCAN;
    dj_import_start_folder_scan(import);
}

void add_music_update_audio_dir_scan_ui(add_music_import_t *import) {
    const bool ended = dj_import_scan_ended(import);
    scan_update_screen(import, ended, import->song_count.load(), -1);
}

void add_music_start_lib_file_scan_ui(add_music_import_t *import) {
    std::puts("add_music_start_lib_file_scan_ui");
    scan_build_screen(import, "Parsing XML", "0 Tracks", kScanCollectionBarX);
    // Before the thread starts: the thread sets its own phase when the file is no collection.
    import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
    dj_import_start_collection_scan(import);
}

void add_music_update_lib_file_scan_ui(add_music_import_t *import) {
    // The end first: a thread that found no collection has set its phase before it ended.
    const bool ended = dj_import_scan_ended(import);
    if (import->not_a_collection.load() || import->phase.load() != ADD_MUSIC_PHASE_LIB_SCAN) return;
    const bool playlists = import->reading_playlists.load();
    const int songs = import->song_count.load(), total = import->track_total.load();
    char text[sizeof(odj_ui_data_t::c_val)];
    if (playlists)
        std::snprintf(text, sizeof text, "Playlists");
    else
        std::snprintf(text, sizeof text, "%d Tracks", total);
    scan_set_text(import->screen.title_item, text);
    const int count = playlists ? import->playlist_count.load() : songs;
    // A collection that announces no tracks shows an empty bar.
    const float done = !playlists && total > 0 ? std::clamp(float(songs) / float(total), 0.0f, 1.0f) : 0.0f;
    odj_progress_bar_view_set_val(import->screen.progress_view, done);
    scan_update_screen(import, ended, count, scan_collection_bar_x(count));
}
