/*
 * Opens the requested package, has a worker install it and shows the progress and then the result
 * in one menu on a modal view. Building the view reads the request and starts the worker; from
 * then on each draw looks at `install_complete`. Once that is set, the draw step joins the thread,
 * shows the done or error menu, cleans up the installer and, if OUT was held meanwhile, quits
 * instead of showing a result. `ui_state` links these steps and has to exist before the view is
 * built.
 */
#include "install_view.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "install_worker.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_installer_summary.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"

namespace install_view {
namespace {

constexpr odj_rect_t kMenuFrame{0, 0, 128, 64};
constexpr odj_rect_t kProgressBar{9, 4, 100, 6};
constexpr odj_rect_t kResultRow{3, 9, 107, 10};
constexpr int kGap = 5;
// One menu height down, where the view starts before it slides in.
constexpr float kViewY = 64;

// The modal's own draw (it blacks out what lies beneath), which the view's draw step runs first.
odj_view_draw_fn modal_draw = nullptr;

// Formats into one of the record's fixed fields: what does not fit is cut, never written past it.
[[gnu::format(printf, 3, 4)]] void put_text(char *out, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // Writes at most `size` bytes with the closing zero, so a 64-byte field keeps 63 characters.
    std::vsnprintf(out, size, format, args);
    va_end(args);
}

// The event is not looked at: whichever one reaches the row leaves the application.
void leave_chosen(odj_view_t *, odj_control_event_t *) { install_leave(); }

// The totals and a row per file, below what the menu holds already.
void add_files(odj_view_t *menu) {
    odj_menu_view_add_padding(menu, kGap);
    odj_menu_view_add_section(menu, odj_new_menu_section(ui_state->manifest_totals));
    odj_installer_menu_add_files(menu, ui_state->installer.get());
}

// Without item state the row is freed here, as no menu holds it yet, and the caller gets null.
// Otherwise the menu gets the row, and the returned pointer only refers to it.
odj_view_t *add_result_row(odj_view_t *menu, const char *title, const char *data) {
    odj_view_t *row =
        odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR, nullptr, nullptr);
    odj_menu_item_view_state_t *is = odj_menu_item_state(row);
    if (!is) {
        if (row) odj_free_view(row);
        return nullptr;
    }
    std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s", data);
    row->frame = kResultRow;
    row->handle_control_event = leave_chosen;
    odj_menu_view_add_item(menu, row);
    return row;
}

// Clears the pointers to the bar and the row along with the views they named, so nothing reaches a
// view the menu has dropped. Null means there is no menu to fill, and the callers then do nothing.
odj_view_t *emptied_menu() {
    if (!ui_state || !ui_state->menu) return nullptr;
    odj_view_t *menu = ui_state->menu;
    odj_menu_view_remove_all_subviews(menu);
    ui_state->progress_bar = nullptr;
    ui_state->done_button = nullptr;
    return menu;
}

// For failures before the worker exists. The phase never becomes `UI_PHASE_IN_PROGRESS`, so the
// draw step has nothing to finish.
void fail_at_once() {
    ui_state->phase = UI_PHASE_ERROR;
    install_show_error_menu();
}

// The request's package, or an empty text when there is no request or it names no file.
std::string requested_package() {
    odj_install_req_t req;
    if (!odj_install_req_read(&req) || req.path[0] == '\0') return {};
    // The check uses the path mapped by `odj_path`, but the caller gets the path as the request
    // has it.
    if (::access(odj_path(req.path).c_str(), F_OK) != 0) return {};
    return req.path;
}

void fill_texts(ui_state_t *s) {
    const odj_install_t &install = s->installer->install;
    const odj_version_t &v = install.version;
    put_text(s->registry_name, sizeof s->registry_name, "%s", install.registry_name);
    put_text(s->display_name, sizeof s->display_name, "%s", install.display_name);
    const odj_install_t *current = odj_registry_install_for_name(install.registry_name);
    s->is_update = current != nullptr;
    if (current) {
        const odj_version_t &c = current->version;
        put_text(s->current_version_string, sizeof s->current_version_string, "Current: %s (%d.%d.%d)", c.desc, c.major,
                 c.minor, c.hotfix);
    }
    put_text(s->installer_version_string, sizeof s->installer_version_string, "%s: %s (%d.%d.%d)",
             s->is_update ? "New" : "Version", v.desc, v.major, v.minor, v.hotfix);
    s->file_count = odj_installer_file_count(s->installer.get());
    const odj_installer_size_t size = odj_installer_blob_size(*s->installer);
    s->file_size = size.amount;
    put_text(s->size_suffix, sizeof s->size_suffix, "%s", size.suffix);
    put_text(s->manifest_totals, sizeof s->manifest_totals, "%d files %1.1f %s", s->file_count, double(s->file_size),
             s->size_suffix);
}

void set_header_title(const char *title) {
    odj_menu_view_state_t *ms = odj_menu_view_state(ui_state->menu);
    if (odj_menu_header_view_state_t *hs = ms ? odj_menu_header_state(ms->header_view) : nullptr)
        std::snprintf(hs->title, sizeof hs->title, "%s", title);
}

void start_install() {
    ui_state_t *s = ui_state;
    const std::string package = requested_package();
    if (package.empty()) {
        fail_at_once();
        return;
    }
    std::printf("installer_path: %s\n", package.c_str());
    s->installer.reset(odj_installer_for_filepath(package.c_str()));
    if (!s->installer) {
        std::puts("failed to init installer");
        fail_at_once();
        return;
    }
    fill_texts(s);
    set_header_title(s->display_name);
    s->phase = UI_PHASE_IN_PROGRESS;
    // Has to come before the worker starts: the file rows are read from the installer, which
    // belongs to the worker alone once it runs.
    install_show_progress_menu();
    if (!install_worker_start(s)) {
        // Reported as a worker that failed: the draw step shows the error.
        s->install_error.store(true, std::memory_order_relaxed);
        // The release store makes the error stored just before it visible to whoever loads this
        // flag with acquire.
        s->install_complete.store(true, std::memory_order_release);
    }
}

// The worker has finished: its thread is joined and the flags it left are final.
void worker_finished(ui_state_t *s) {
    // Not joinable when the worker could not be started; joining it then would throw.
    if (s->worker.joinable()) s->worker.join();
    const bool failed = s->install_error.load(std::memory_order_relaxed);
    // Leaving `UI_PHASE_IN_PROGRESS` also keeps later draws from coming here again.
    s->phase = failed ? UI_PHASE_ERROR : UI_PHASE_COMPLETE;
    if (!s->quit_when_finished) {
        if (failed)
            install_show_error_menu();
        else
            install_show_done_menu();  // reads the manifest, so before the clean-up
    }
    odj_installer_cleanup(s->installer.get());
    // Last, because quitting ends the program and the clean-up has to be done by then.
    if (s->quit_when_finished) install_quit();
}

void draw_view(odj_view_t *view, odj_view_clip_t *clip) {
    if (modal_draw) modal_draw(view, clip);
    ui_state_t *s = ui_state;
    if (!s || s->phase != UI_PHASE_IN_PROGRESS) return;
    // The completion first: the error and the installer read after it are the worker's last.
    if (!s->install_complete.load(std::memory_order_acquire)) return;
    worker_finished(s);
}

}  // namespace
}  // namespace install_view

void install_show_progress_menu() {
    odj_view_t *menu = install_view::emptied_menu();
    if (!menu) return;
    ui_state->progress_bar = odj_new_progress_bar_view(&install_view::kProgressBar, ODJ_PROGRESS_BAR_VIEW_WAIT);
    if (ui_state->progress_bar) odj_menu_view_add_item(menu, ui_state->progress_bar);
    install_view::add_files(menu);
    odj_menu_view_set_scroll_index(menu, 0);
}

void install_show_done_menu() {
    odj_view_t *menu = install_view::emptied_menu();
    if (!menu) return;
    char files[64];
    std::snprintf(files, sizeof files, "%d File(s)", ui_state->file_count);
    // Added before the files so that the result stands above them.
    ui_state->done_button = install_view::add_result_row(menu, "Installed", files);
    install_view::add_files(menu);
    odj_menu_view_set_scroll_index(menu, 0);
}

void install_show_error_menu() {
    std::puts("_refresh_error_menu");
    odj_view_t *menu = install_view::emptied_menu();
    if (!menu) return;
    ui_state->done_button = install_view::add_result_row(menu, "Error", "Bad Installer");
    odj_menu_view_set_scroll_index(menu, 0);
    std::puts("_refresh_error_menu done ");
}

// Removes the request first, or the next start would read it and install the same package again.
// It then names oxel-config as the application to launch and ends with status 0.
void install_leave() {
    odj_install_req_remove();
    odj_launch_req_t *req = odj_registry_create_launch_req("oxel-config", "oxel-config");
    odj_registry_commit_launch_req(req);
    odj_registry_free_launch_req(req);
    odj_soundcard_finish_take_before_exit();
    std::fflush(stdout);
    odj_exit(0);
}

// Unlike `install_leave`, this touches neither the install request nor the launch request.
void install_quit() {
    odj_soundcard_finish_take_before_exit();
    odj_ui_deinit();
    std::fflush(stdout);
    odj_exit(0);
}

odj_view_t *new_install_view() {
    if (!ui_state) return nullptr;
    // Owns the view until the end, so an early return frees it.
    odj_view_ptr view(odj_new_modal_view(odj_modal_rect()));
    if (!view) return nullptr;
    view->frame.y = install_view::kViewY;
    view->map = ODJ_CONTROL_MAP_MENU_BASE;
    // Saved before it is replaced, since `draw_view` calls it first on every draw.
    install_view::modal_draw = view->draw;
    view->draw = install_view::draw_view;

    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &install_view::kMenuFrame);
    if (!menu) return nullptr;
    menu->frame.y = 0;  // it rides on the view, which slides in
    odj_add_subview(view.get(), menu);
    if (odj_view_t *header = odj_new_menu_header(INSTALL_VIEW_HEADER_NAME, INSTALL_VIEW_HEADER_TITLE,
                                                 ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_NONE))
        odj_menu_view_add_header(menu, header);
    // Set before the install starts, which fills this menu even when it fails at once.
    ui_state->menu = menu;
    install_view::start_install();
    return view.release();
}
