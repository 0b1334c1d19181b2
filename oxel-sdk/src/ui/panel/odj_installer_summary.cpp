#include "oxeldj/ui/panel/odj_installer_summary.h"

#include <cstdio>

#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "ui/toolkit/odj_ui_colours.h"

namespace {

constexpr odj_rect_t kInstallItem{3, 3, 0, 20};
constexpr float kVersionX = 4, kVersionY = 25;
constexpr int kGap = 3;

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

}  // namespace

void odj_installer_put_version_text(const odj_version_t &v, char *out, size_t size) {
    std::snprintf(out, size, "%s  (%d.%d.%d)", v.desc, v.major, v.minor, v.hotfix);
}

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
    std::snprintf(size_text, sizeof size_text, "%d files %1.1f%s", files, double(size.amount), size.suffix);
    odj_menu_view_add_section(menu, odj_new_menu_section(size_text));
    odj_installer_menu_add_files(menu, installer);
    odj_menu_view_add_padding(menu, kGap);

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
