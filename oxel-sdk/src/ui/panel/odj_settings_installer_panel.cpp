/*
 * Builds the settings page that offers one installer package and, once the user agrees, hands the
 * package over and ends the application. A row's press reaches ask, which turns the installer
 * behind the row into a confirm dialog; the dialog's answer reaches install_confirmed. Both work
 * on the same installer object, which the page owns, so the page has to outlive the dialog above
 * it. Cancelling or failing to write the request only closes the dialog and shows the page again.
 */
#include "oxeldj/ui/panel/odj_settings_installer_panel.h"

#include <cstdio>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_installer_summary.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace settings_installer_panel {
namespace {

struct page_t {
    settings_installer_state_t pub;  // first: the page's state as others see it
    odj_installer_t *installer;      // owned
};

page_t *page_of(odj_view_t *view) { return odj_view_state_of<page_t>(view); }

void free_page(odj_view_t *view) {
    // The installer goes before the state, because the state holds the only pointer used to free
    // it.
    if (page_t *p = page_of(view)) odj_installer_free(p->installer);
    odj_view_free_state(view);
}

// ---- the hand-over ------------------------------------------------------------------------------------

// The request is written whole before the launcher is asked for oxel-install: a request that could
// not be written (or names a package path that does not fit it) leaves everything as it was.
void install_confirmed(odj_view_t *, void *data, bool okay) {
    const auto *installer = static_cast<const odj_installer_t *>(data);
    if (!okay || !installer) {
        odj_settings_panel_pop_page();
        return;
    }
    std::puts("launch installer");
    if (!odj_install_req_hand_over(installer->path)) {
        std::puts("install request not written");
        odj_settings_panel_pop_page();
        return;
    }
    std::puts("RE_ENABLED INSTALLER WRITE!!!!");
    std::fflush(stdout);
    // Nothing after odj_exit would run, so the take is finished first.
    odj_soundcard_finish_take_before_exit();
    odj_exit(0);
}

void ask(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    const auto *installer = is ? static_cast<odj_installer_t *>(is->data.ptr) : nullptr;
    if (!installer) return;
    char version[64], app[192];
    odj_installer_put_question(installer->install, version, sizeof version, app, sizeof app);
    (void)odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, version, app, install_confirmed,
                                          is->data.ptr);
}

// ---- the page ---------------------------------------------------------------------------------------

odj_view_t *new_page(odj_settings_page_exit_fn exit_cb, odj_installer_t *installer) {
    // Ownership is taken at once, so each early return below frees the installer too.
    odj_installer_ptr owned(installer);
    odj_view_t *page = odj_new_installer_page(
        installer, [](odj_view_t *) { odj_settings_panel_pop_page(); }, ask);
    if (!page) return nullptr;
    if (!odj_view_replace_state<page_t>(page)) {
        odj_free_view(page);
        return nullptr;
    }
    page->deinit_state = free_page;
    page_t *p = page_of(page);
    p->pub.exit_cb = exit_cb;
    // Released only when the page's state can hold it; from here free_page frees it.
    p->installer = owned.release();
    return page;
}

}  // namespace
}  // namespace settings_installer_panel

odj_view_t *odj_new_settings_installer_panel(odj_settings_page_exit_fn exit_cb, odj_installer_t *installer) {
    return settings_installer_panel::new_page(exit_cb, installer);
}

// The deinit function marks the pages made here; for another view, or null, the result is null.
settings_installer_state_t *odj_settings_installer_panel_state(odj_view_t *page) {
    return page && page->deinit_state == settings_installer_panel::free_page
               ? &settings_installer_panel::page_of(page)->pub
               : nullptr;
}
