// The import modal and its page. Each frame the modal's draw asks the current import's engine for
// one step, shown on the modal's page; the page is the modal's own record and goes with it.
#include "import/lib_import_modal.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/lib_ui_state.h"
#include "library/lib_menus.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr const char *kMusicFolder = "/media/internal/music";
constexpr odj_rect_t kImportMenuFrame{0, 0, 128, 64};
constexpr odj_rect_t kWaitBarFrame{9, 4, 100, 6};
// A zero width or height in these frames means the item keeps the size it was made with, as
// import_add_at copies only sizes above zero. This row therefore gets 104 wide and its own height.
constexpr odj_rect_t kStatusFrame{8, 16, 104, 0};
constexpr odj_rect_t kImportButtonFrame{3, 9, 107, 10};
constexpr odj_rect_t kAnalysisBarFrame{9, 4, 100, 6};
constexpr odj_rect_t kAnalysisDividerFrame{7, 19, 105, 1};
constexpr int kAnalysisPadding = 4;
// The Import button covers y 9 to 19 (9 + 10), so the details begin 7 below it.
constexpr float kDetailsY = 26;
constexpr int kDetailsPadding = 5;

// The modal's record: its page, and what the modal kind does that the import's modal wraps.
struct import_modal_t {
    import_page_t page;
    odj_view_t *modal = nullptr;
    // The draw function the modal came with. _import_draw runs it after the import's step.
    odj_view_draw_fn kind_draw = nullptr;
    // While false, the modal is still drawn but no longer steps the import.
    bool should_update = true;

    // The modal gone, the current import has none.
    ~import_modal_t() {
        // A newer import may have put its own modal here already, so the pointer is cleared only
        // if it still names this one. The engine stays in ui_state->import; its threads are not
        // joined here.
        if (ui_state && modal && ui_state->import_modal == modal) ui_state->import_modal = nullptr;
    }
};

void modal_say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// The menu places an item with a zero coordinate after the others; these have their own place.
void import_add_at(odj_view_t *menu, odj_view_t *item, const odj_rect_t &frame) {
    if (!item || !menu) return;
    item->frame.x = frame.x;
    item->frame.y = frame.y;
    if (frame.w > 0) item->frame.w = frame.w;
    if (frame.h > 0) item->frame.h = frame.h;
    odj_menu_view_add_item(menu, item);
}

// A row showing `value` songs after `title`.
odj_view_t *import_new_count_item(const char *title, odj_menu_item_view_layout_t layout, int value) {
    // The count is written as text into the item's own buffer. An item without a state is returned
    // as it came, so callers must allow for null.
    odj_view_t *item = odj_new_data_menu_item(title, layout, ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", " Songs");
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(item))
        std::snprintf(s->data.c_val, sizeof s->data.c_val, "%d", value);
    return item;
}

// Rewrites the count of an existing row. The scan and merge steps come here every frame, and after
// clear_page the row is null, which ends the call early.
void import_show_count(odj_view_t *item, int value) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    std::snprintf(s->data.c_val, sizeof s->data.c_val, "%d", value);
    s->needs_layout_update = true;
}

// The button carries its engine in data.ptr, put there by show_summary. Only the jog's release
// commits; other events are ignored. Repeated presses are stopped by the phase check in
// import_engine_commit.
void _handle_add_button(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    import_engine_t *engine = s ? static_cast<import_engine_t *>(s->data.ptr) : nullptr;
    if (!engine || event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    import_engine_commit(engine);
}

// N is taken from the array itself, so the copy cannot outgrow it: for the engine's 1024-byte
// path, at most 1023 characters and the terminator are kept. Longer text is cut and null becomes
// an empty string.
template <size_t N>
void import_copy(char (&dest)[N], const char *text) {
    std::snprintf(dest, N, "%s", text ? text : "");
}

}  // namespace

// ---- the page --------------------------------------------------------------------------------------

namespace {

void page_add_wait_bar(import_page_t *page) {
    page->progress_bar = odj_new_progress_bar_view(&kWaitBarFrame, ODJ_PROGRESS_BAR_VIEW_WAIT);
    import_add_at(page->menu_view, page->progress_bar, kWaitBarFrame);
}

// The row is remembered in status_item so that show_count and show_checking can change it in place
// instead of adding another.
void page_add_status(import_page_t *page, const char *title, int value) {
    page->status_item = import_new_count_item(title, ODJ_MENU_ITEM_LAYOUT_INERT_DATA, value);
    import_add_at(page->menu_view, page->status_item, kStatusFrame);
}

// Hides the header's glyph from here to the end of the import, also when the list empties (a menu
// with a back row and no items selects the back row, which would show the glyph again).
void page_hide_back(import_page_t *page) {
    if (odj_menu_header_view_state_t *h = odj_menu_header_state(page->header_view)) h->hide_back = true;
    if (odj_menu_view_state_t *m = odj_menu_view_state(page->menu_view)) m->has_back = false;
}

// Finds a song's row by the pointer show_analysis_songs stored in it, so callers must pass the
// same record and not a copy. Both callers take a null result as "no row" and do nothing.
odj_menu_item_view_state_t *page_item_of(import_page_t *page, const odj_library_song_t *song) {
    return odj_menu_item_state(odj_menu_view_get_item_for_data_ptr(page->menu_view, song));
}

}  // namespace

void import_page_t::show_scan() {
    clear_page();
    page_add_wait_bar(this);
    page_add_status(this, "Found", 0);
}

void import_page_t::show_count(int songs) { import_show_count(status_item, songs); }

// Only the title changes here. The scan's count stays beside it until the merging step writes
// merge_tally over it.
void import_page_t::show_checking() {
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(status_item)) {
        std::snprintf(s->title, sizeof s->title, "%s", "Checking for Updates");
        s->needs_layout_update = true;
    }
}

// Empties the menu and forgets the page's bar and status item.
void import_page_t::clear_page() {
    if (menu_view) odj_menu_view_remove_all_subviews(menu_view);
    // Both pointers go together with the views, so a later show_count or show_analysed finds null
    // and does not touch a removed view.
    progress_bar = nullptr;
    status_item = nullptr;
}

// Does not clear the menu itself: the scan's teardown step, one phase earlier, has already called
// clear_page.
void import_page_t::show_analysis() {
    page_hide_back(this);
    odj_view_t *bar = odj_new_progress_bar_view(&kAnalysisBarFrame, ODJ_PROGRESS_BAR_VIEW_WAIT);
    // Made like the waiting bars of the other pages, then shown filled: it counts finished songs.
    if (bar) static_cast<odj_progress_bar_view_state_t *>(bar->state)->type = ODJ_PROGRESS_BAR_VIEW_NORMAL;
    odj_menu_view_add_item_at(menu_view, bar, kAnalysisBarFrame.x, kAnalysisBarFrame.y);
    progress_bar = bar;
    odj_menu_view_add_item_at(menu_view, odj_new_asset_view_in(ODJ_UI_ASSET_WIDE_H_DIV, kAnalysisDividerFrame),
                              kAnalysisDividerFrame.x, kAnalysisDividerFrame.y);
    odj_menu_view_add_padding(menu_view, kAnalysisPadding);
}

// Adds one row per loaded song and passes over the empty entries the merge may leave. Rows hold
// plain pointers into the engine's song_dtos, so the songs must outlive any use of the rows.
void import_page_t::show_analysis_songs(const std::vector<odj_library_song_graph_ptr> &songs) {
    for (const odj_library_song_graph_ptr &song : songs) {
        if (!song) continue;
        const char *title = song->catalog ? song->catalog->title : "no title";
        odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_SONG_IMPORT);
        if (!item) continue;
        odj_menu_item_state(item)->data.ptr = song.get();
        odj_menu_view_add_item(menu_view, item);
    }
    odj_menu_view_set_scroll_index(menu_view, 0);
}

// Only marks the row. The drawing follows in the same frame, when _import_draw calls kind_draw
// after the step.
void import_page_t::show_song_running(const odj_library_song_t *song) {
    if (odj_menu_item_view_state_t *item = page_item_of(this, song)) item->needs_layout_update = true;
}

void import_page_t::show_song_done(const odj_library_song_t *song) {
    // Songs can finish in another order than they are listed, so the position is read from the row
    // at the moment of removal.
    if (odj_menu_item_view_state_t *item = page_item_of(this, song))
        odj_menu_view_remove_item_at_scroll_index(menu_view, item->scroll_index);
}

void import_page_t::show_analysed(float share) {
    if (progress_bar) odj_progress_bar_view_set_val(progress_bar, share);
}

void import_page_t::show_summary(int songs) {
    // The back row is switched off before clear_page empties the menu; in the other order the
    // empty menu could select it and show the glyph again.
    page_hide_back(this);
    clear_page();
    odj_view_t *button = import_new_count_item("Import", ODJ_MENU_ITEM_LAYOUT_DATA_R, songs);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(button)) {
        s->data.ptr = engine;
        button->handle_control_event = _handle_add_button;
    }
    import_add_at(menu_view, button, kImportButtonFrame);
}

// Adds to the summary page below the button, without clearing. "New" is shown even at 0, the other
// two rows only above 0: 12 songs with 3 updated and no errors give New 9 and Updated 3.
void import_page_t::show_details(int added, int updated, int errors) {
    if (odj_view_t *details = odj_new_menu_section("Details")) {
        details->frame.y = kDetailsY;
        odj_menu_view_add_section(menu_view, details);
    }
    odj_menu_view_add_item(menu_view, import_new_count_item("New", ODJ_MENU_ITEM_LAYOUT_INERT_DATA, added));
    if (updated > 0)
        odj_menu_view_add_item(menu_view, import_new_count_item("Updated", ODJ_MENU_ITEM_LAYOUT_INERT_DATA, updated));
    if (errors > 0)
        odj_menu_view_add_item(menu_view, import_new_count_item("Errors", ODJ_MENU_ITEM_LAYOUT_INERT_DATA, errors));
    odj_menu_view_add_padding(menu_view, kDetailsPadding);
    odj_menu_view_set_scroll_index(menu_view, 0);
}

// The commit step calls this every frame until its thread ends, so the page is rebuilt each time;
// without the clear, bars and rows would pile up. The first clear also removes the Import button,
// a step after its handler has returned.
void import_page_t::show_commit(int songs) {
    clear_page();
    page_add_wait_bar(this);
    page_add_status(this, "Processing", songs);
}

// Only raises a flag. The phase still moves on to DONE, so the modal closes as usual.
void import_page_t::library_lost() {
    if (ui_state) ui_state->library_error = true;
}

// Runs once per import, since the DONE step is followed by IDLE, which does nothing. The teardown
// step has tried to reopen the library database by then, and the root menu is refreshed before the
// modal leaves the stack.
void import_page_t::close() {
    refresh_library_root_menu();
    if (ui_state && ui_state->menu_stack) odj_pop_subview_of(ui_state->menu_stack, true);
}

// ---- the modal --------------------------------------------------------------------------------------

import_page_t *import_page_of(odj_view_t *modal) {
    // The page is part of the modal's record, so the pointer is good only as long as the modal. A
    // view without that record gives null.
    import_modal_t *m = odj_view_record_of<import_modal_t>(modal);
    return m ? &m->page : nullptr;
}

void _import_draw(odj_view_t *view, odj_view_clip_t *clip) {
    import_modal_t *m = odj_view_record_of<import_modal_t>(view);
    if (!m) return;
    // Only the current import's modal may step it; an older modal still being drawn must not drive
    // the new import. Stepping before drawing lets this frame show what the step changed.
    if (ui_state && ui_state->import && ui_state->import_modal == view && m->should_update)
        import_engine_step(ui_state->import.get(), &m->page);
    if (m->kind_draw) m->kind_draw(view, clip);
}

void _handle_import_cancel(odj_view_t *) {}

// Builds the modal first and replaces the current import last, so a failure to build the views
// returns null and leaves the running import as it was.
odj_view_t *new_add_music_import(odj_library_import_type_t type, const char *path) {
    if (!ui_state) return nullptr;
    odj_view_t *modal = odj_new_modal_view(odj_modal_rect());
    odj_view_t *menu = modal ? odj_new_menu_view(ODJ_VERTICAL, &kImportMenuFrame) : nullptr;
    import_modal_t *record = menu ? odj_view_hang_record<import_modal_t>(modal) : nullptr;
    if (!record) {
        // The menu has not been added to the modal yet, so each is freed on its own.
        odj_free_view(menu);
        odj_free_view(modal);
        return nullptr;
    }
    modal->frame.x = 0;
    modal->frame.y = 64;
    modal->map = ODJ_CONTROL_MAP_MENU_BASE;
    menu->map = ODJ_CONTROL_MAP_MENU_BASE;
    record->modal = modal;
    // The old draw function must be saved before the next line replaces it, or _import_draw would
    // end up calling itself.
    record->kind_draw = modal->draw;
    modal->draw = _import_draw;
    odj_add_subview(modal, menu);
    menu->frame.y = 0;  // it rides on the modal
    odj_view_t *header =
        odj_new_menu_header("Scanning", path, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_CANCEL);
    if (odj_menu_header_view_state_t *h = odj_menu_header_state(header)) {
        h->handle_back = _handle_import_cancel;
        odj_menu_view_add_header(menu, header);
    }

    // The old import's threads are joined before its record goes.
    std::unique_ptr<import_engine_t> &engine = ui_state->import;
    // Assigning alone would build the new record while the old threads still ran. The reset comes
    // first and makes the UI thread wait until they have ended.
    engine.reset();
    engine = std::make_unique<import_engine_t>();
    import_copy(engine->path, path);
    engine->type = type;
    ui_state->import_modal = modal;
    record->page = import_page_t(menu, header);
    // Set after the line above, which replaces the whole page. show_summary hands this pointer to
    // the Import button.
    record->page.engine = engine.get();
    return modal;
}

// Destroying the engine joins its threads. A modal still on screen then finds no import and is
// only drawn.
void import_release_for_test() {
    if (!ui_state) return;
    ui_state->import.reset();
    ui_state->import_modal = nullptr;
}

void _add_music_handle_browser_exit(odj_view_t *, odj_file_browser_exit_context_t *context) {
    if (context->status == ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL) {
        odj_pop_subview_of(odj_root_view(), true);
        return;
    }
    // Any other status, or an empty path, leaves the browser open.
    if (context->status != ODJ_FILE_BROWSER_EXIT_STATUS_SELECT || !context->filepath[0]) return;
    const std::string rooted = odj_path(context->filepath);
    // The type is judged from the rooted path, while the header and the engine get the path as
    // chosen. The import is made before the browser is popped because it still reads the browser's
    // context.
    odj_view_t *modal = new_add_music_import(odj_library_get_import_type_for_path(rooted.c_str()), context->filepath);
    odj_pop_subview_of(odj_root_view(), true);
    // The browser leaves the root view, but the modal goes onto menu_stack, the stack close()
    // later pops. Without a modal the browser simply closes.
    if (modal && ui_state && ui_state->menu_stack) odj_push_subview(ui_state->menu_stack, modal, true);
}

odj_view_t *new_add_music_browser() {
    // A console whose partition holds no music folder yet still browses it.
    odj_fs_mkdir_p(odj_path(kMusicFolder).c_str());
    odj_view_t *browser = odj_new_file_browser_view(odj_modal_rect(), kMusicFolder, true, true,
                                                    ODJ_FILE_BROWSER_SELECT_TYPE_ANY, "Scan this dir", false);
    odj_file_browser_view_state_t *s = odj_file_browser_view_state(browser);
    if (!s) {
        modal_say("Unable to open browser\n");
        odj_free_view(browser);
        return nullptr;
    }
    s->handle_file_browser_exit = _add_music_handle_browser_exit;
    return browser;
}
