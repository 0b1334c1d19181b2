/*
 * Builds the page that shows what an installer package holds before it is installed. The page
 * maker looks up the registered install of the same name, makes a modal page, a vertical menu and
 * a header, then has the summary filler add the rows: install, version, file list and, if an
 * install was found, a version comparison. Control events enter at the page and go on to its menu.
 * The text and size helpers write only to what the caller hands them.
 */
#include "oxeldj/ui/panel/odj_installer_summary.h"

#include <cstdio>

#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"

namespace {

constexpr odj_rect_t kInstallItem{3, 3, 0, 20};
// The label starts two below the install row, whose bottom edge is at 3 + 20 = 23.
constexpr float kVersionX = 4, kVersionY = 25;
constexpr int kGap = 3;
constexpr odj_rect_t kPageMenu{0, 0, 128, 64};

// The menu comes as an untyped pointer because this is the callback of the manifest walk, which
// hands its context through.
void add_file_row(const odj_installer_manifest_item_t *entry, void *menu) {
    odj_menu_view_add_item(static_cast<odj_view_t *>(menu),
                           odj_new_menu_item(entry->dest_path, ODJ_MENU_ITEM_LAYOUT_INERT));
}

void add_version_row(odj_view_t *menu, const char *title, const char *value) {
    odj_view_t *item =
        odj_new_data_menu_item(title, ODJ_MENU_ITEM_LAYOUT_INERT_DATA, ODJ_MENU_ITEM_DATA_TYPE_CHAR, nullptr, nullptr);
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    if (!is) return;
    std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s", value);
    odj_menu_view_add_item(menu, item);
}

// The page is a modal: what its menu does not take goes nowhere else.
void handle_page(odj_view_t *page, odj_control_event_t *event) {
    if (event->blocked) return;
    // The menu is taken as the head of the page's subview list, so a view put ahead of it would
    // get the events instead.
    if (odj_view_t *menu = page->subviews) odj_view_handle_control_event(menu, event);
    event->blocked = true;
}

}  // namespace

// Description "Beta" with version 1.4.2 gives "Beta  (1.4.2)"; a longer text is cut to size and
// still terminated.
void odj_installer_put_version_text(const odj_version_t &v, char *out, size_t size) {
    std::snprintf(out, size, "%s  (%d.%d.%d)", v.desc, v.major, v.minor, v.hotfix);
}

// Units are decimal and the limit is exclusive: 2,500,000 bytes give 2500 kB and so 2.5 MB, while
// exactly 1,000,000 bytes stay 1000 kB.
odj_installer_size_t odj_installer_blob_size(const odj_installer_t &installer) {
    float amount = float(installer.data_offsets.binary_length) / 1000.0f;
    if (amount > 1000.0f) return {amount / 1000.0f, "MB"};
    return {amount, "kB"};
}

void odj_installer_menu_add_files(odj_view_t *menu, odj_installer_t *installer) {
    odj_installer_iterate_manifest(installer, add_file_row, menu);
}

void odj_installer_menu_add_summary(odj_view_t *menu, odj_installer_t *installer, const odj_install_t *current,
                                    odj_view_event_fn on_install) {
    const odj_install_t &install = installer->install;
    char package_version[128];
    odj_installer_put_version_text(install.version, package_version, sizeof package_version);

    if (odj_view_t *item = odj_new_menu_item(install.display_name, ODJ_MENU_ITEM_LAYOUT_LAUNCH_BIG)) {
        odj_menu_item_view_state_t *is = odj_menu_item_state(item);
        std::snprintf(is->data.c_val, sizeof is->data.c_val, "install");
        // The row keeps a plain pointer, so the installer must outlive any use of it through the
        // row.
        is->data.ptr = installer;
        item->handle_control_event = on_install;
        item->frame = kInstallItem;
        odj_menu_view_add_item(menu, item);
    }
    if (odj_view_t *label = odj_new_label_view(package_version, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite)) {
        label->frame.x = kVersionX;
        label->frame.y = kVersionY;
        odj_menu_view_add_item(menu, label);
    }
    odj_menu_view_add_padding(menu, kGap);

    const int files = odj_installer_file_count(installer);
    const odj_installer_size_t size = odj_installer_blob_size(*installer);
    char size_text[64];
    // Twelve files and 2.5 MB read "12 files 2.5MB".
    std::snprintf(size_text, sizeof size_text, "%d files %1.1f%s", files, double(size.amount), size.suffix);
    odj_menu_view_add_section(menu, odj_new_menu_section(size_text));
    odj_installer_menu_add_files(menu, installer);
    odj_menu_view_add_padding(menu, kGap);

    // With no registered install there is nothing to compare, and the section is left out.
    if (current) {
        char current_version[128];
        odj_installer_put_version_text(current->version, current_version, sizeof current_version);
        odj_menu_view_add_section(menu, odj_new_menu_section("Version Info"));
        add_version_row(menu, "Current", current_version);
        add_version_row(menu, "Installer", package_version);
    }
    odj_menu_view_set_scroll_index(menu, 0);
}

void odj_installer_put_question(const odj_install_t &install, char *line1, size_t size1, char *line2, size_t size2) {
    std::snprintf(line1, size1, "This will install v. %d.%d.%d", install.version.major, install.version.minor,
                  install.version.hotfix);
    std::snprintf(line2, size2, "of the %s app.", install.display_name);
}

odj_view_t *odj_new_installer_page(odj_installer_t *installer, odj_view_fn on_back, odj_view_event_fn on_install) {
    if (!installer) return nullptr;
    const odj_install_t *current = odj_registry_install_for_name(installer->install.registry_name);
    std::printf("current version: %p\n", static_cast<const void *>(current));
    std::fflush(stdout);

    odj_view_ptr page(odj_new_modal_view(odj_modal_rect()));
    odj_view_ptr menu(odj_new_menu_view(ODJ_VERTICAL, &kPageMenu));
    odj_view_t *header = odj_new_menu_header("Install", installer->install.display_name, ODJ_MENU_HEADER_STYLE_NORMAL,
                                             ODJ_MENU_HEADER_BACK_STYLE_CANCEL);
    // One check covers the three views: the holders free page and menu on return, but the header
    // is still a plain pointer and must be freed by hand.
    if (!page || !menu || !header) {
        if (header) odj_free_view(header);
        return nullptr;
    }
    page->map = ODJ_CONTROL_MAP_MENU_BASE;
    page->handle_control_event = handle_page;
    menu->frame.y = 0;  // it rides on the page, which slides in
    odj_menu_header_state(header)->handle_back = on_back;
    odj_menu_view_add_header(menu.get(), header);
    // The holder lets go because the page takes the menu over; otherwise the menu would be freed
    // on return while the page still shows it.
    odj_view_t *shown = menu.release();
    odj_add_subview(page.get(), shown);
    odj_installer_menu_add_summary(shown, installer, current, on_install);
    return page.release();
}
