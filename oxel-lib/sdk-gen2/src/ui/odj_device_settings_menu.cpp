/*
 * Builds the device settings menu and handles what its rows do, from toggling panels to resetting
 * databases. The rows are added from top to bottom when the menu is made, each with its handler
 * and, where needed, a data pointer. The resetting rows share one handler: it reads its table
 * entry back from the row, pushes a dialog, and the dialog's exit passes the answer to that
 * entry's function. Dialogs and the USB status page go on the root view, not on the menu, so
 * closing a dialog pops the root view.
 */
#include "oxeldj/gen2/ui/odj_device_settings_menu.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "oxeldj/gen2/ui/odj_usb_status_view.h"
#include "oxeldj/gen2/usb/odj_usb_frontend.h"
#include "oxeldj/library/odj_library_db.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_ui_panel.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"
#include "ui/odj_usb_drive_opener.h"

namespace odj_gen2 {
namespace device_settings_menu {
namespace {

// The index at which the version text is cut; it has to stay below the size of the buffer in
// add_version_row.
constexpr int kVersionMaxLen = 63;

void pop_root_top() { odj_pop_subview_of(odj_root_view(), true); }

// ---- the panels and the USB pages -------------------------------------------------------------

void toggle_soundcard(odj_view_t *, odj_control_event_t *) { odj_ui_panel_toggle_soundcard(); }
void toggle_recording(odj_view_t *, odj_control_event_t *) { odj_ui_panel_toggle_recording(); }

void open_transfer_mode(odj_view_t *, odj_control_event_t *) { (void)odj_usb_push_drive_view(odj_root_view()); }

// Opened from here the status page closes itself, and shows its dialogs, on the root view.
void open_usb_status(odj_view_t *, odj_control_event_t *) {
    odj_view_t *root = odj_root_view();
    if (odj_view_t *page = odj_new_usb_status_view_on(root)) odj_push_subview(root, page, true);
}

void perf_panel(odj_view_t *, odj_control_event_t *) {
    std::puts("_handle_perf_btn");
    std::puts("_handle_perf_btn done");
}

// ---- the dangerous rows -----------------------------------------------------------------------

// The dump folder starts empty each time; a database that is missing is left out.
void dump_databases(odj_view_t *, odj_control_event_t *) {
    namespace fs = std::filesystem;
    // Passing an error code picks the filesystem overloads that report through it instead of
    // throwing, so a failed copy is printed and the loop goes on to the next database.
    std::error_code ec;
    const fs::path dump(odj_path(ODJ_DB_DUMP_DIR));
    fs::remove_all(dump, ec);
    fs::create_directories(dump, ec);
    for (const char *source : {odj_stores().library_db, odj_stores().import_db}) {
        const fs::path from(odj_path(source));
        if (!fs::exists(from, ec)) continue;
        // Only the last path component is kept: a source at a/b.db lands as b.db directly in the
        // dump folder. Two sources with the same file name would therefore end as one file, the
        // later copy.
        fs::copy_file(from, dump / from.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) std::printf("db dump: %s: %s\n", source, ec.message().c_str());
    }
    odj_sys_sync();
}

// Each reset runs only when its dialog is confirmed; the dialog closes either way.
void drop_library(bool okay) {
    if (okay) odj_library_reset_db();
}
void drop_settings(bool okay) {
    if (okay) odj_drop_settings();
}
// The mixer stops before its database goes, and starts again on the working preset the new one
// holds: a start-up over a running audio cycle would rebuild the nodes under it.
void drop_soundcard(bool okay) {
    if (!okay) return;
    std::puts("dropping soundcard");
    (void)odj_soundcard_reset_presets();  // stops, drops and starts; a failure has printed its lines
    std::puts("init soundcard");
}

// One resetting row: the menu text, the dialog's warning, and the function given the answer. That
// function is called on a refusal too, so it must test okay itself.
struct danger_row_t {
    const char *title;
    const char *warning;
    void (*answered)(bool okay);
};
// Menu rows and dialogs hold pointers to these entries after build has returned, so the table
// needs static storage. A new entry gets its menu row from the loop in build.
constexpr danger_row_t kDangerRows[] = {
    {"Drop Library Tables", "XXX DROP LIBRARY TABLES XXX", drop_library},
    {"Drop Settings Tables", "XXX DROP SETTINGS TABLES XXX", drop_settings},
    {"Drop Soundcard Tables", "XXX DROP SOUNDCARD TABLES XXX", drop_soundcard},
};

// Runs the reset while the dialog is still up, then pops the top of the root view. That top must
// still be the dialog, so an answered function must not leave another view pushed there.
void danger_answered(odj_view_t *, void *data, bool okay) {
    if (const auto *row = static_cast<const danger_row_t *>(data)) row->answered(okay);
    pop_root_top();
}

void ask_danger(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    const auto *row = is ? static_cast<const danger_row_t *>(is->data.ptr) : nullptr;
    odj_view_t *dialog =
        row ? odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Confirm", row->warning, "Please do not do this.")
            : nullptr;
    // A row without a table entry ends here as well, since no dialog is made for it.
    if (!dialog) return;
    odj_dialog_view_state_t *ds = odj_dialog_view_state(dialog);
    ds->handle_dialog_exit = danger_answered;
    // The cast only fits the field's type; danger_answered reads the entry back as const, and
    // nothing here writes to the constant table.
    ds->selection_data = const_cast<danger_row_t *>(row);
    odj_push_subview(odj_root_view(), dialog, true);
}

// ---- the menu ---------------------------------------------------------------------------------

odj_view_t *add_row(odj_view_t *menu, const char *title, odj_menu_item_view_layout_t layout, odj_view_event_fn action,
                    const void *data = nullptr) {
    // Gives back null, with the menu unchanged, when the item cannot be made. The data pointer is
    // stored as it is, so what it points to must outlive the row.
    odj_view_t *item = odj_new_menu_item(title, layout);
    if (!item) return nullptr;
    odj_menu_item_state(item)->data.ptr = const_cast<void *>(data);
    item->handle_control_event = action;
    odj_menu_view_add_item(menu, item);
    return item;
}

void add_section(odj_view_t *menu, const char *title) { odj_menu_view_add_section(menu, odj_new_menu_section(title)); }

void add_usb_rows(odj_view_t *menu) {
    // Read once, so both rows below agree on the mode. A gadget gets "Transfer Mode" and "USB", a
    // host only "USB", and any other mode "USB (Offline)", which still opens the status page.
    const odj_usb_mode_t mode = odj_usb_status_read().mode;
    add_section(menu, "USB");
    if (mode == ODJ_USB_MODE_GADGET) add_row(menu, "Transfer Mode", ODJ_MENU_ITEM_LAYOUT_BASIC_R, open_transfer_mode);
    const bool online = mode == ODJ_USB_MODE_GADGET || mode == ODJ_USB_MODE_HOST;
    add_row(menu, online ? "USB" : "USB (Offline)", ODJ_MENU_ITEM_LAYOUT_BASIC_R, open_usb_status);
}

void add_version_row(odj_view_t *menu) {
    char version[128] = "";
    odj_registry_put_system_install_str(version);
    // Keeps at most 63 characters, at indexes 0 to 62; a shorter text already ends at its own
    // earlier terminator.
    version[kVersionMaxLen] = '\0';
    add_section(menu, "Version");
    add_row(menu, version, ODJ_MENU_ITEM_LAYOUT_INERT, nullptr);
}

void build(odj_view_t *menu) {
    add_section(menu, "Panels");
    add_row(menu, "Soundcard", ODJ_MENU_ITEM_LAYOUT_BASIC_R, toggle_soundcard);
    add_row(menu, "Recording", ODJ_MENU_ITEM_LAYOUT_BASIC_R, toggle_recording);
    add_usb_rows(menu);
    add_version_row(menu);
    add_section(menu, "Perf");
    add_row(menu, "Perf panel", ODJ_MENU_ITEM_LAYOUT_BASIC_R, perf_panel);
    add_section(menu, "DANGER");
    // Unlike the rows after it, this one acts at once, without a dialog.
    add_row(menu, "DB Dumper", ODJ_MENU_ITEM_LAYOUT_BASIC_R, dump_databases);
    // The reference matters: &row is then the address of the table entry, while a copy would be
    // gone by the time ask_danger reads the pointer.
    for (const danger_row_t &row : kDangerRows)
        add_row(menu, row.title, ODJ_MENU_ITEM_LAYOUT_BASIC_R, ask_danger, &row);
}

}  // namespace
}  // namespace device_settings_menu

odj_view_t *odj_new_device_settings_menu(const odj_rect_t *frame) {
    // Held by the owning pointer until release at the end, so the early return for a missing
    // header also disposes of the menu.
    odj_view_ptr menu(odj_new_menu_view(ODJ_VERTICAL, frame));
    if (!menu) return nullptr;
    odj_view_t *header =
        odj_new_menu_header("Device Settings", " ", ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK);
    if (!header) return nullptr;
    odj_menu_view_add_header(menu.get(), header);
    odj_menu_view_state(menu.get())->needs_layout_update = true;
    device_settings_menu::build(menu.get());
    return menu.release();
}

}  // namespace odj_gen2
