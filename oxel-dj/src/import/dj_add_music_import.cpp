#include "import/dj_add_music_import.h"

#include <cstdio>

#include "app/dj_ui_state.h"
#include "library/dj_browser_menu.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_record.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr odj_rect_t kImportMenuFrame{0, 0, 128, 64};

// The import the modal shows, or null for a modal of an import that has been replaced.
add_music_import_t *import_of_modal(odj_view_t *modal) {
    add_music_import_t *import = dj_state().import;
    return import && import->modal_view == modal ? import : nullptr;
}

// The views belong to the modal's menu: once the modal goes they are forgotten.
void import_forget_views(add_music_import_t *import) {
    import->modal_view = import->menu_view = import->header_view = nullptr;
    import->screen = add_music_screen_t{};
}

// Stops the import's threads and frees its lists on the teardown threads: the import ends here.
void import_end(add_music_import_t *import) {
    import->active = false;
    add_music_stop_threads(import);
    add_music_teardown(import);
}

void import_failures_answered(odj_view_t *, void *, bool) { odj_pop_subview_of(odj_root_view(), true); }

// Songs that could not be stored (a full disk) are not in the library: said once the import has
// closed, so the performer knows to import them again.
void import_tell_failures(const add_music_import_t *import) {
    const int failed = import->failed_count;
    if (failed <= 0) return;
    char line[48];
    std::snprintf(line, sizeof line, "Oops, %d song%s could not", failed, failed == 1 ? "" : "s");
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_CANCEL, "Confirm", line, "be stored.");
    odj_dialog_view_state_t *s = odj_dialog_view_state(dialog);
    if (!s) return;
    s->handle_dialog_exit = import_failures_answered;
    odj_push_subview(odj_root_view(), dialog, true);
}

void import_finish(add_music_import_t *import) {
    // The library's menus show the songs stored.
    if (void (*refresh)() = dj_state().refresh_root_menu) refresh();
    // The modal and the "+ Add Music" menu under it.
    odj_view_t *stack = dj_ui() ? dj_ui()->menu_stack : nullptr;
    if (stack && import->modal_view && odj_subview_exists_in(stack, import->modal_view))
        odj_pop_n_subviews_of(stack, 2, true);
    import->phase = ADD_MUSIC_PHASE_FINISHED;
    import_tell_failures(import);
    import_end(import);
}

// Hung on the modal: the modal kind's draw, which the importer's draw wraps. When the modal goes
// (popped by back or by the finish, or dropped with the screen) its import stops with it, so no
// thread outlives the screen that would show it.
struct import_modal_record_t {
    odj_view_t *modal = nullptr;
    odj_view_draw_fn kind_draw = nullptr;
    import_modal_record_t() = default;
    import_modal_record_t(const import_modal_record_t &) = delete;
    import_modal_record_t &operator=(const import_modal_record_t &) = delete;
    ~import_modal_record_t() {
        if (add_music_import_t *import = modal ? import_of_modal(modal) : nullptr) {
            if (import->phase != ADD_MUSIC_PHASE_FINISHED) import_end(import);
            import_forget_views(import);
        }
    }
};

void import_modal_draw(odj_view_t *modal, odj_view_clip_t *clip) {
    if (add_music_import_t *import = import_of_modal(modal); import && import->active) add_music_step_phase(import);
    if (const import_modal_record_t *record = odj_view_record_of<import_modal_record_t>(modal);
        record && record->kind_draw)
        record->kind_draw(modal, clip);
}

// The header's back row: the import stops, and the modal is popped.
void import_back(odj_view_t *) {
    add_music_import_t *import = dj_state().import;
    if (import && import->phase != ADD_MUSIC_PHASE_FINISHED) {
        import->phase = ADD_MUSIC_PHASE_FINISHED;
        import_end(import);
    }
    dj_browser_pop_menu(nullptr);
}

odj_view_t *import_new_modal(add_music_import_t *import) {
    odj_view_t *modal = odj_new_modal_view(odj_screen_rect());
    import_modal_record_t *record = odj_view_hang_record<import_modal_record_t>(modal);
    odj_view_t *menu = record ? odj_new_menu_view(ODJ_VERTICAL, &kImportMenuFrame) : nullptr;
    if (!menu) {
        odj_free_view(modal);
        return nullptr;
    }
    modal->frame.y = 64;
    modal->map = ODJ_CONTROL_MAP_MENU_BASE;
    menu->map = ODJ_CONTROL_MAP_MENU_BASE;
    odj_add_subview(modal, menu);
    menu->frame.y = 0;  // it rides on the modal
    odj_view_t *header =
        odj_new_menu_header("Scanning", import->path, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    if (header) {
        odj_menu_header_state(header)->handle_back = import_back;
        odj_menu_view_add_header(menu, header);
    }
    record->modal = modal;
    record->kind_draw = modal->draw;
    modal->draw = import_modal_draw;
    import->modal_view = modal;
    import->menu_view = menu;
    import->header_view = header;
    return modal;
}

template <size_t N>
void import_copy_path(char (&dest)[N], const char *path) {
    std::snprintf(dest, N, "%s", path ? path : "");
}

}  // namespace

add_music_import_t *add_music_current_import() { return dj_state().import; }

odj_view_t *new_add_music_import(odj_library_import_type_t type, const char *path, const char *scan_root) {
    add_music_release_import();
    auto *import = new (std::nothrow) add_music_import_t{};
    if (!import) return nullptr;
    import_copy_path(import->path, path);
    if (scan_root) import_copy_path(import->scan_root, scan_root);
    import->import_type = type;
    import->music_roots = odj_file_browser_resolved_roots();
    import->cuepoint_source =
        type == ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE ? ADD_MUSIC_SOURCE_MERGE : ADD_MUSIC_SOURCE_LIBRARY;
    dj_state().import = import;
    odj_view_t *modal = import_new_modal(import);
    if (!modal) {
        add_music_release_import();
        return nullptr;
    }
    import->active = true;
    switch (type) {
    case ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_FILE:
        import->phase = ADD_MUSIC_PHASE_LIB_SCAN;
        add_music_start_lib_file_scan_ui(import);
        break;
    case ODJ_LIBRARY_IMPORT_TYPE_AUDIO_DIR:
        import->phase = ADD_MUSIC_PHASE_DIR_SCAN;
        add_music_start_audio_dir_scan_ui(import);
        break;
    case ODJ_LIBRARY_IMPORT_TYPE_AUDIO_FILE:
        import->phase = ADD_MUSIC_PHASE_SINGLE_OPTIONS;
        add_music_build_single_file_options_ui(import);
        break;
    case ODJ_LIBRARY_IMPORT_TYPE_LIBRARY_DIR: add_music_show_import_error(import, 0); [[fallthrough]];
    default:
        // Nothing to import: the modal shows only its header.
        import->active = false;
        break;
    }
    return modal;
}

void add_music_step_phase(add_music_import_t *import) {
    switch (import->phase.load()) {
    case ADD_MUSIC_PHASE_DIR_SCAN: add_music_update_audio_dir_scan_ui(import); break;
    case ADD_MUSIC_PHASE_LIB_SCAN: add_music_update_lib_file_scan_ui(import); break;
    case ADD_MUSIC_PHASE_SINGLE_OPTIONS:
        // Built once more now that the modal is on screen; then the screen waits for the user.
        add_music_build_single_file_options_ui(import);
        import->active = false;
        break;
    case ADD_MUSIC_PHASE_SINGLE_ANALYSIS: add_music_update_single_file_analyze_ui(import); break;
    case ADD_MUSIC_PHASE_BATCH_ANALYSIS: add_music_update_batch_analyze_ui(import); break;
    case ADD_MUSIC_PHASE_CANCEL:
        import->cancelled = true;
        import->phase = ADD_MUSIC_PHASE_FINISH;
        break;
    case ADD_MUSIC_PHASE_FINISH: import_finish(import); break;
    default: break;
    }
}

void add_music_release_import() {
    add_music_import_t *import = dj_state().import;
    if (!import) return;
    // A modal still on screen keeps only its header: it no longer names an import.
    dj_state().import = nullptr;
    add_music_free_import(import);
}
