#include "oxeldj/ui/panel/odj_settings_installer_panel.h"

#include <cstdio>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "ui/toolkit/odj_ui_colours.h"
#include "ui/toolkit/odj_view_kind.h"

namespace settings_installer_panel {
namespace {

constexpr const char *kTitle = "Install";
constexpr const char *kInstaller = "oxel-install";
constexpr const char *kFallback = "oxel-config";
constexpr odj_rect_t kMenuFrame{0, 0, 128, 64};
constexpr odj_rect_t kLaunchItem{3, 3, 0, 20};
constexpr float kVersionX = 4, kVersionY = 25;
constexpr int kGap = 3;

struct page_t {
    settings_installer_state_t pub;  // first: the page's state as others see it
    odj_installer_t *installer;      // owned
};

page_t *page_of(odj_view_t *view) { return odj_view_state_of<page_t>(view); }

void free_page(odj_view_t *view) {
    if (page_t *p = page_of(view)) odj_installer_free(p->installer);
    odj_view_free_state(view);
}

// "<description>  (1.2.3)"
void put_version_text(const odj_version_t &v, char *out, size_t size) {
    std::snprintf(out, size, "%s  (%d.%d.%d)", v.desc, v.major, v.minor, v.hotfix);
}

// "3 files 2.5MB": the blob area in kilobytes, in megabytes once above a thousand of them.
void put_size_text(const odj_installer_t &installer, int files, char *out, size_t size) {
    double amount = double(installer.data_offsets.binary_length) / 1000.0;
    const char *unit = "kB";
    if (amount > 1000.0) {
        amount /= 1000.0;
        unit = "MB";
    }
    std::snprintf(out, size, "%d files %1.1f%s", files, amount, unit);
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
    if (!odj_install_req_write(installer->path)) {
        std::puts("install request not written");
        odj_settings_panel_pop_page();
        return;
    }
    std::puts("RE_ENABLED INSTALLER WRITE!!!!");
    odj_launch_req_t *req = odj_registry_create_launch_req(kInstaller, kFallback);
    odj_registry_commit_launch_req(req);
    odj_registry_free_launch_req(req);
    std::fflush(stdout);
    odj_exit(0);
}

void ask(odj_view_t *item, odj_control_event_t *) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    const auto *installer = is ? static_cast<odj_installer_t *>(is->data.ptr) : nullptr;
    if (!installer) return;
    const odj_install_t &install = installer->install;
    char version[64], app[192];
    std::snprintf(version, sizeof version, "This will install v. %d.%d.%d", install.version.major,
                  install.version.minor, install.version.hotfix);
    std::snprintf(app, sizeof app, "of the %s app.", install.display_name);
    (void)odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, version, app, install_confirmed,
                                          is->data.ptr);
}

// ---- the menu ---------------------------------------------------------------------------------------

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

void add_rows(odj_view_t *menu, odj_installer_t *installer, const odj_install_t *current) {
    const odj_install_t &install = installer->install;
    char package_version[128];
    put_version_text(install.version, package_version, sizeof package_version);

    if (odj_view_t *launch = odj_new_menu_item(install.display_name, ODJ_MENU_ITEM_LAYOUT_LAUNCH_BIG)) {
        odj_menu_item_view_state_t *is = odj_menu_item_state(launch);
        std::snprintf(is->data.c_val, sizeof is->data.c_val, "install");
        is->data.ptr = installer;
        launch->handle_control_event = ask;
        launch->frame = kLaunchItem;
        odj_menu_view_add_item(menu, launch);
    }
    if (odj_view_t *label = odj_new_label_view(package_version, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite)) {
        label->frame.x = kVersionX;
        label->frame.y = kVersionY;
        odj_menu_view_add_item(menu, label);
    }
    odj_menu_view_add_padding(menu, kGap);

    const int files = odj_installer_file_count(installer);
    char size_text[64];
    put_size_text(*installer, files, size_text, sizeof size_text);
    odj_menu_view_add_section(menu, odj_new_menu_section(size_text));
    odj_installer_iterate_manifest(installer, add_file_row, menu);
    odj_menu_view_add_padding(menu, kGap);

    if (current) {
        char current_version[128];
        put_version_text(current->version, current_version, sizeof current_version);
        odj_menu_view_add_section(menu, odj_new_menu_section("Version Info"));
        add_version_row(menu, "Current", current_version);
        add_version_row(menu, "Installer", package_version);
    }
    odj_menu_view_set_scroll_index(menu, 0);
}

odj_view_t *new_menu(const odj_install_t &install) {
    odj_view_ptr menu(odj_new_menu_view(ODJ_VERTICAL, &kMenuFrame));
    odj_view_t *header = odj_new_menu_header(install.display_name, kTitle, ODJ_MENU_HEADER_STYLE_NORMAL,
                                             ODJ_MENU_HEADER_BACK_STYLE_CANCEL);
    if (!menu || !header) {
        if (header) odj_free_view(header);
        return nullptr;
    }
    menu->frame.y = 0;  // it rides on the page, which slides in
    odj_menu_header_state(header)->handle_back = [](odj_view_t *) { odj_settings_panel_pop_page(); };
    odj_menu_view_add_header(menu.get(), header);
    return menu.release();
}

// ---- the page ---------------------------------------------------------------------------------------

void handle_page(odj_view_t *page, odj_control_event_t *event) {
    if (event->blocked) return;
    if (odj_view_t *menu = page->subviews) odj_view_handle_control_event(menu, event);
    event->blocked = true;
}

odj_view_t *new_page(odj_settings_page_exit_fn exit_cb, odj_installer_t *installer) {
    odj_installer_ptr owned(installer);
    if (!installer) return nullptr;
    const odj_install_t *current = odj_registry_install_for_name(installer->install.registry_name);
    std::printf("current version: %p\n", static_cast<const void *>(current));

    odj_view_t *page = odj_new_modal_view(odj_modal_rect());
    if (!page) return nullptr;
    if (!odj_view_replace_state<page_t>(page)) {
        odj_free_view(page);
        return nullptr;
    }
    page->deinit_state = free_page;
    page->map = ODJ_CONTROL_MAP_MENU_BASE;
    page->handle_control_event = handle_page;
    page_t *p = page_of(page);
    p->pub.exit_cb = exit_cb;
    p->installer = owned.release();

    odj_view_t *menu = new_menu(installer->install);
    if (!odj_view_adopt_parts(page, {menu})) return nullptr;
    add_rows(menu, installer, current);
    return page;
}

}  // namespace
}  // namespace settings_installer_panel

odj_view_t *odj_new_settings_installer_panel(odj_settings_page_exit_fn exit_cb, odj_installer_t *installer) {
    return settings_installer_panel::new_page(exit_cb, installer);
}

settings_installer_state_t *odj_settings_installer_panel_state(odj_view_t *page) {
    return page && page->deinit_state == settings_installer_panel::free_page
               ? &settings_installer_panel::page_of(page)->pub
               : nullptr;
}
