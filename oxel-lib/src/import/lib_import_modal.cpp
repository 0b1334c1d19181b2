// The import modal and its phase machine. Each frame the modal's draw runs one step, chosen by the
// phase from a table; a step that waits for a thread or a button leaves the phase to them. Moves
// of the table are made only from the phase the step ran in (compare and exchange), so a thread
// that wrote its end in the meantime is never overwritten.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "import/lib_import.h"
#include "library/lib_menus.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "state/lib_ui_state.h"

import_modal_state_t *import_modal_state = nullptr;

namespace {

constexpr const char *kMusicFolder = "/media/internal/music";
constexpr odj_rect_t kImportMenuFrame{0, 0, 128, 64};
constexpr odj_rect_t kWaitBarFrame{9, 4, 100, 6};
constexpr odj_rect_t kStatusFrame{8, 16, 104, 0};
constexpr odj_rect_t kImportButtonFrame{3, 9, 107, 10};
constexpr float kDetailsY = 26;
constexpr int kDetailsPadding = 5;
// A phase whose next move is a thread's or a button's.
constexpr int kStays = -1;

import_thread_runner_t g_thread_runner = nullptr;

// The record of the current import; a new import replaces it once the old one's threads are joined.
std::unique_ptr<import_modal_state_t> &import_owner() {
    static std::unique_ptr<import_modal_state_t> owner;
    return owner;
}

// What the modal kind does that the import's modal wraps.
odj_view_draw_fn g_modal_draw = nullptr;
odj_view_fn g_modal_free_state = nullptr;

void import_say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Moves the phase from `from` to `to`, unless something else moved it first.
void import_move(import_modal_state_t *state, int from, int to) { state->phase.compare_exchange_strong(from, to); }

void import_forget_page(import_modal_state_t *state) {
    state->progress_bar = nullptr;
    state->status_item = nullptr;
}

// The menu places an item with a zero coordinate after the others; these have their own place.
void import_add_at(import_modal_state_t *state, odj_view_t *item, const odj_rect_t &frame) {
    if (!item || !state->menu_view) return;
    item->frame.x = frame.x;
    item->frame.y = frame.y;
    if (frame.w > 0) item->frame.w = frame.w;
    if (frame.h > 0) item->frame.h = frame.h;
    odj_menu_view_add_item(state->menu_view, item);
}

void import_add_wait_bar(import_modal_state_t *state) {
    state->progress_bar = odj_new_progress_bar_view(&kWaitBarFrame, ODJ_PROGRESS_BAR_VIEW_WAIT);
    import_add_at(state, state->progress_bar, kWaitBarFrame);
}

// A row showing `value` songs after `title`.
odj_view_t *import_new_count_item(const char *title, odj_menu_item_view_layout_t layout, int value) {
    odj_view_t *item = odj_new_data_menu_item(title, layout, ODJ_MENU_ITEM_DATA_TYPE_CHAR, "", " Songs");
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(item))
        std::snprintf(s->data.c_val, sizeof s->data.c_val, "%d", value);
    return item;
}

void import_show_count(odj_view_t *item, int value) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    std::snprintf(s->data.c_val, sizeof s->data.c_val, "%d", value);
    s->needs_layout_update = true;
}

void import_add_status(import_modal_state_t *state, const char *title, int value) {
    state->status_item = import_new_count_item(title, ODJ_MENU_ITEM_LAYOUT_INERT_DATA, value);
    import_add_at(state, state->status_item, kStatusFrame);
}

// Starts a thread of the import in the phase that waits for it; a thread that cannot start ends
// the stage in `failed`.
void import_run(import_modal_state_t *state, int waiting, int failed, import_thread_body_t body) {
    state->phase.store(waiting);
    if (!import_start_thread(&state->thread, body, state)) state->phase.store(failed);
}

// ---- the steps -------------------------------------------------------------------------------------

void add_music_import_db_init_standup(import_modal_state_t *state) {
    if (odj_library_close_db() != ODJ_HEALTH_STATUS_OKAY) {
        state->phase.store(IMPORT_MODAL_STATE_DB_INIT_ERROR);
        return;
    }
    import_clear_page(state);
    import_add_wait_bar(state);
    import_add_status(state, "Found", 0);
    switch (state->type) {
    case ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE:
        import_say("ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE\n");
        import_run(state, IMPORT_MODAL_STATE_DB_INIT_PROCESSING, IMPORT_MODAL_STATE_DB_INIT_ERROR,
                   _audio_file_scan_thread_main);
        return;
    case ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR:
        import_say("ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR\n");
        import_run(state, IMPORT_MODAL_STATE_DB_INIT_PROCESSING, IMPORT_MODAL_STATE_DB_INIT_ERROR,
                   _audio_dir_scan_thread_main);
        return;
    // No scan reads a library or an unknown path: the import ends at once, with nothing found.
    case ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE: import_say("ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE\n"); break;
    case ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR: import_say("ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR\n"); break;
    default: break;
    }
    state->phase.store(IMPORT_MODAL_STATE_DB_INIT_ERROR);
}

void step_scan_processing(import_modal_state_t *state) { import_show_count(state->status_item, state->song_tally); }

void step_scan_done(import_modal_state_t *state) {
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(state->status_item)) {
        std::snprintf(s->title, sizeof s->title, "%s", "Checking for Updates");
        s->needs_layout_update = true;
    }
    state->thread.join();
    import_run(state, IMPORT_MODAL_STATE_DB_INIT_MERGING, IMPORT_MODAL_STATE_DB_INIT_ERROR, _library_merge_thread_main);
}

void step_merging(import_modal_state_t *state) {
    import_say("add_music_import_db_init_merging\n");
    import_show_count(state->status_item, state->merge_tally);
    import_say("add_music_import_db_init_merging done\n");
}

void step_scan_success(import_modal_state_t *) { import_say("add_music_import_db_init_success\n"); }

// A failed scan or merge imports nothing: whatever it had loaded goes.
void step_scan_error(import_modal_state_t *state) {
    import_say("add_music_import_db_init_error\n");
    state->thread.join();
    state->song_dtos.clear();
    state->dto_count = 0;
}

void step_scan_teardown(import_modal_state_t *state) {
    import_say("add_music_import_db_init_teardown\n");
    state->thread.join();
    import_clear_page(state);
}

void step_nothing(import_modal_state_t *) {}

void _handle_add_button(odj_view_t *item, odj_control_event_t *event) {
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    import_modal_state_t *state = s ? static_cast<import_modal_state_t *>(s->data.ptr) : nullptr;
    if (!state || event->id != ODJ_UI_CONTROL_JOG_RELEASE_0) return;
    // One commit: a second press while it runs (or after) does nothing.
    if (state->phase.load() != IMPORT_MODAL_STATE_POST_OPTIONS) return;
    import_run(state, IMPORT_MODAL_STATE_POST_PROCESSING, IMPORT_MODAL_STATE_POST_ERROR, _db_commit_thread_main);
}

// The summary reads the current library, which needs the library database for a moment.
bool import_library_readable() {
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY) return false;
    odj_library_t *library = odj_library_get_current();
    odj_library_free_library_dto(library);
    return odj_library_close_db() == ODJ_HEALTH_STATUS_OKAY;
}

void add_music_import_post_standup(import_modal_state_t *state) {
    import_say("IMPORT_MODAL_STATE_POST_STANDUP\n");
    std::printf("add_music_import_post_standup: %p\n", static_cast<void *>(state));
    import_hide_back(state);
    import_clear_page(state);
    const int songs = state->song_tally;
    odj_view_t *button = import_new_count_item("Import", ODJ_MENU_ITEM_LAYOUT_DATA_R, songs);
    if (odj_menu_item_view_state_t *s = odj_menu_item_state(button)) {
        s->data.ptr = state;
        button->handle_control_event = _handle_add_button;
    }
    import_add_at(state, button, kImportButtonFrame);
    if (!import_library_readable()) {
        state->phase.store(IMPORT_MODAL_STATE_POST_ERROR);
        return;
    }
    if (odj_view_t *details = odj_new_menu_section("Details")) {
        details->frame.y = kDetailsY;
        odj_menu_view_add_section(state->menu_view, details);
    }
    const int updated = state->merge_tally;
    odj_menu_view_add_item(state->menu_view,
                           import_new_count_item("New", ODJ_MENU_ITEM_LAYOUT_INERT_DATA, std::max(0, songs - updated)));
    if (updated > 0)
        odj_menu_view_add_item(state->menu_view,
                               import_new_count_item("Updated", ODJ_MENU_ITEM_LAYOUT_INERT_DATA, updated));
    if (const int errors = state->error_tally; errors > 0)
        odj_menu_view_add_item(state->menu_view,
                               import_new_count_item("Errors", ODJ_MENU_ITEM_LAYOUT_INERT_DATA, errors));
    odj_menu_view_add_padding(state->menu_view, kDetailsPadding);
    odj_menu_view_set_scroll_index(state->menu_view, 0);
}

void add_music_import_post_processing(import_modal_state_t *state) {
    import_clear_page(state);
    import_add_wait_bar(state);
    import_add_status(state, "Processing", state->song_tally);
}

void step_post_teardown(import_modal_state_t *state) {
    state->thread.join();
    (void)odj_library_close_import_db();  // printed on failure; the import is over either way
    if (odj_library_open_db() != ODJ_HEALTH_STATUS_OKAY && ui_state) ui_state->library_error = true;
}

void step_done(import_modal_state_t *) {
    refresh_library_root_menu();
    if (ui_state && ui_state->menu_stack) odj_pop_subview_of(ui_state->menu_stack, true);
}

struct import_step_t {
    void (*run)(import_modal_state_t *state);
    int next;  // the phase after the step, or kStays
};

// Indexed by phase.
constexpr import_step_t kSteps[] = {
    {add_music_import_db_init_standup, kStays},                                 // 0 DB_INIT_STANDUP
    {step_scan_processing, kStays},                                             // 1 DB_INIT_PROCESSING
    {step_scan_done, kStays},                                                   // 2 DB_INIT_PROCESSING_DONE
    {step_merging, kStays},                                                     // 3 DB_INIT_MERGING
    {step_scan_success, IMPORT_MODAL_STATE_DB_INIT_TEARDOWN},                   // 4 DB_INIT_SUCCESS
    {step_scan_error, IMPORT_MODAL_STATE_DB_INIT_TEARDOWN},                     // 5 DB_INIT_ERROR
    {step_scan_teardown, IMPORT_MODAL_STATE_ANALYZE_STANDUP},                   // 6 DB_INIT_TEARDOWN
    {add_music_import_analyze_standup, IMPORT_MODAL_STATE_ANALYZE_PROCESSING},  // 7 ANALYZE_STANDUP
    {add_music_import_analyze_processing, kStays},                              // 8 ANALYZE_PROCESSING
    {add_music_import_analyze_success, IMPORT_MODAL_STATE_ANALYZE_TEARDOWN},    // 9 ANALYZE_SUCCESS
    {add_music_import_analyze_error, IMPORT_MODAL_STATE_ANALYZE_TEARDOWN},      // 10 ANALYZE_ERROR
    {add_music_import_analyze_teardown, IMPORT_MODAL_STATE_POST_STANDUP},       // 11 ANALYZE_TEARDOWN
    {add_music_import_post_standup, IMPORT_MODAL_STATE_POST_OPTIONS},           // 12 POST_STANDUP
    {step_nothing, kStays},                                                     // 13 POST_OPTIONS
    {add_music_import_post_processing, kStays},                                 // 14 POST_PROCESSING
    {step_nothing, IMPORT_MODAL_STATE_POST_TEARDOWN},                           // 15 POST_SUCCESS
    {step_nothing, IMPORT_MODAL_STATE_POST_TEARDOWN},                           // 16 POST_ERROR
    {step_post_teardown, IMPORT_MODAL_STATE_DONE},                              // 17 POST_TEARDOWN
    {step_done, IMPORT_MODAL_STATE_IDLE},                                       // 18 DONE
    {step_nothing, kStays},                                                     // 19 IDLE
};
static_assert(std::size(kSteps) == IMPORT_MODAL_STATE_IDLE + 1);

// ---- the modal --------------------------------------------------------------------------------------

// The views belong to the modal: once it goes they are forgotten.
void import_modal_free_state(odj_view_t *modal) {
    if (import_modal_state_t *state = import_modal_state; state && state->modal_view == modal) {
        state->modal_view = state->menu_view = state->header_view = nullptr;
        import_forget_page(state);
    }
    if (g_modal_free_state) g_modal_free_state(modal);
}

template <size_t N>
void import_copy(char (&dest)[N], const char *text) {
    std::snprintf(dest, N, "%s", text ? text : "");
}

}  // namespace

void import_clear_page(import_modal_state_t *state) {
    if (state->menu_view) odj_menu_view_remove_all_subviews(state->menu_view);
    import_forget_page(state);
}

void import_hide_back(import_modal_state_t *state) {
    if (odj_menu_header_view_state_t *h = odj_menu_header_state(state->header_view)) h->hide_back = true;
    if (odj_menu_view_state_t *m = odj_menu_view_state(state->menu_view)) m->has_back = false;
}

import_modal_state_t::~import_modal_state_t() {
    thread.join();
    if (workers)
        for (int i = 0; i < dto_count; ++i) workers[i].join();
}

bool import_start_thread(odj_joinable_thread_t *thread, import_thread_body_t body, void *arg) {
    if (g_thread_runner) return g_thread_runner(thread, body, arg);
    return thread->start(body, arg);
}

void import_set_thread_runner_for_test(import_thread_runner_t runner) { g_thread_runner = runner; }

void _import_update(import_modal_state_t *state) {
    const int phase = state->phase.load();
    if (phase < 0 || phase > IMPORT_MODAL_STATE_IDLE) return;
    const import_step_t &step = kSteps[phase];
    step.run(state);
    if (step.next != kStays) import_move(state, phase, step.next);
}

void _import_draw(odj_view_t *view, odj_view_clip_t *clip) {
    if (import_modal_state_t *state = import_modal_state; state && state->modal_view == view && state->should_update)
        _import_update(state);
    if (g_modal_draw) g_modal_draw(view, clip);
}

void _handle_import_cancel(odj_view_t *) {}

odj_view_t *new_add_music_import(odj_library_import_type_t type, const char *path) {
    odj_view_t *modal = odj_new_modal_view(odj_modal_rect());
    odj_view_t *menu = modal ? odj_new_menu_view(ODJ_VERTICAL, &kImportMenuFrame) : nullptr;
    if (!menu) {
        odj_free_view(modal);
        return nullptr;
    }
    modal->frame.x = 0;
    modal->frame.y = 64;
    modal->map = ODJ_CONTROL_MAP_MENU_BASE;
    menu->map = ODJ_CONTROL_MAP_MENU_BASE;
    g_modal_draw = modal->draw;
    g_modal_free_state = modal->deinit_state;
    modal->draw = _import_draw;
    modal->deinit_state = import_modal_free_state;
    odj_add_subview(modal, menu);
    menu->frame.y = 0;  // it rides on the modal
    odj_view_t *header =
        odj_new_menu_header("Scanning", path, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_CANCEL);
    if (odj_menu_header_view_state_t *h = odj_menu_header_state(header)) {
        h->handle_back = _handle_import_cancel;
        odj_menu_view_add_header(menu, header);
    }

    // The old import's threads are joined before its record goes.
    std::unique_ptr<import_modal_state_t> &owner = import_owner();
    owner.reset();
    owner = std::make_unique<import_modal_state_t>();
    import_modal_state = owner.get();
    import_copy(owner->path, path);
    owner->modal_view = modal;
    owner->menu_view = menu;
    owner->header_view = header;
    owner->type = type;
    return modal;
}

void import_release_for_test() {
    import_owner().reset();
    import_modal_state = nullptr;
}

void _add_music_handle_browser_exit(odj_view_t *, odj_file_browser_exit_context_t *context) {
    if (context->status == ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL) {
        odj_pop_subview_of(odj_root_view(), true);
        return;
    }
    if (context->status != ODJ_FILE_BROWSER_EXIT_STATUS_SELECT || !context->filepath[0]) return;
    const std::string rooted = odj_path(context->filepath);
    odj_view_t *modal = new_add_music_import(odj_library_get_import_type_for_path(rooted.c_str()), context->filepath);
    odj_pop_subview_of(odj_root_view(), true);
    if (modal && ui_state && ui_state->menu_stack) odj_push_subview(ui_state->menu_stack, modal, true);
}

odj_view_t *new_add_music_browser() {
    // A console whose partition holds no music folder yet still browses it.
    odj_fs_mkdir_p(odj_path(kMusicFolder).c_str());
    odj_view_t *browser = odj_new_file_browser_view(odj_modal_rect(), kMusicFolder, true, true,
                                                    ODJ_FILE_BROWSER_SELECT_TYPE_ANY, "Scan this dir", false);
    odj_file_browser_view_state_t *s = odj_file_browser_view_state(browser);
    if (!s) {
        import_say("Unable to open browser\n");
        odj_free_view(browser);
        return nullptr;
    }
    s->handle_file_browser_exit = _add_music_handle_browser_exit;
    return browser;
}
