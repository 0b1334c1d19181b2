#include "config_installer_view.h"

#include <cstdio>
#include <cstring>

#include "config_ui_state.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_installer_summary.h"

namespace config_installer_view {
namespace {

constexpr float kPageStartY = 64;  // the page slides up from below the display

odj_view_t *menu_stack() { return ui_state ? ui_state->menu_stack : nullptr; }

void pop_menu_stack() {
    if (odj_view_t *stack = menu_stack()) odj_pop_subview_of(stack, true);
}

// ---- the hand-over ------------------------------------------------------------------------------------

// The request is written whole before oxel-install is asked for: one that could not be written
// leaves everything as it was, and the launcher goes on.
void install_answered(odj_view_t *, void *, bool okay) {
    if (!okay || !ui_state) {
        pop_menu_stack();
        return;
    }
    std::puts("launch installer");
    std::fflush(stdout);
    if (!odj_install_req_hand_over(ui_state->installer_path)) {
        std::puts("install request not written");
        pop_menu_stack();
        return;
    }
    odj_soundcard_finish_take_before_exit();
    odj_exit(0);
}

void ask(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    const auto *installer = is ? static_cast<const odj_installer_t *>(is->data.ptr) : nullptr;
    odj_view_t *stack = menu_stack();
    if (!installer || !stack) return;
    char version[64], app[192];
    odj_installer_put_question(installer->install, version, sizeof version, app, sizeof app);
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm", version, app);
    if (!dialog) return;
    odj_dialog_view_state(dialog)->handle_dialog_exit = install_answered;
    odj_push_subview(stack, dialog, true);
}

// ---- the page -----------------------------------------------------------------------------------------

// A package the install request can name: opened, valid, and its path within the request's bytes.
bool can_install(const odj_installer_t *installer, const char *path) {
    return installer && installer->valid && std::strlen(path) < ODJ_INSTALL_REQ_SIZE;
}

}  // namespace
}  // namespace config_installer_view

void _browser_exit(odj_view_t *browser, odj_file_browser_exit_context_t *context) {
    using namespace config_installer_view;
    std::printf("_browser_exit!: %p, %d, %s\n", static_cast<void *>(browser), int(context->status), context->filepath);
    std::fflush(stdout);
    if (!ui_state) return;
    switch (context->status) {
    case ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL: pop_menu_stack(); return;
    case ODJ_FILE_BROWSER_EXIT_STATUS_DONE: return;
    case ODJ_FILE_BROWSER_EXIT_STATUS_SELECT: break;
    }
    // The installer held before goes with this choice: its page is no longer on screen.
    ui_state->installer.reset(odj_installer_for_filepath(context->filepath));
    std::printf("installer: %p path: %s\n", static_cast<void *>(ui_state->installer.get()), context->filepath);
    if (!can_install(ui_state->installer.get(), context->filepath)) {
        std::puts("Alert for invalid installer");
        std::fflush(stdout);
        ui_state->installer.reset();
        return;
    }
    std::fflush(stdout);
    // Fits, as checked above; the bytes after it are zeros, as the request carries them.
    std::memset(ui_state->installer_path, 0, sizeof ui_state->installer_path);
    std::memcpy(ui_state->installer_path, context->filepath, std::strlen(context->filepath));
    odj_view_t *page = new_installer_view(ui_state->installer.get());
    if (page && menu_stack()) odj_push_subview_behind(menu_stack(), browser, page, true);
}

odj_view_t *new_installer_view(odj_installer_t *installer) {
    using namespace config_installer_view;
    odj_view_t *page = odj_new_installer_page(
        installer, [](odj_view_t *) { pop_menu_stack(); }, ask);
    if (page) page->frame.y = kPageStartY;
    return page;
}
