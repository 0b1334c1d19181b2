#include "oxeldj/ui/panel/odj_settings_os_panel.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/odj_fs.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_settings_os_install_view.h"
#include "oxeldj/ui/panel/odj_settings_page.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/panel/odj_os_update_volume.h"

namespace settings_os_panel {
namespace {

constexpr const char *kInstallersDir = "/media/internal/installers";
constexpr uint32_t kWhite = 0xFFFFFFFF;
// The row at the bottom sits this far above the page's bottom.
constexpr float kBottomRowRise = 17;
// An install needs room for the images and what the recovery system unpacks from them.
constexpr float kSpaceFactor = 2.5f;
// What the confirmation dialog's line holds.
constexpr size_t kDialogLineChars = 31;

odj_settings_panel_state_t *state_of(odj_view_t *page) { return odj_view_state_of<odj_settings_panel_state_t>(page); }

const odj_os_sysreg_t *accepted(const odj_settings_panel_state_t *s) {
    return s->b ? static_cast<const odj_os_sysreg_t *>(s->data) : nullptr;
}

odj_view_t *page_of_row(odj_view_t *item) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
}

std::string version_of(const odj_os_sysreg_t &r) {
    return std::string(r.version_major) + "." + r.version_minor + "." + r.version_hotfix + " r" + r.version_build;
}

// ---- checking an update ---------------------------------------------------------------------------

// The update volume is mounted for as long as a check runs, and unmounted on every way out of it
// (the script runs even when the mount failed half-way), so that a later choice is never judged
// by this image's files.
class mounted_update {
public:
    explicit mounted_update(const char *image_path) : mounted_(odj_os_update_mount(image_path)) {}
    ~mounted_update() { odj_os_update_unmount(); }
    mounted_update(const mounted_update &) = delete;
    mounted_update &operator=(const mounted_update &) = delete;
    bool mounted() const { return mounted_; }

private:
    bool mounted_;
};

// Whether this generation's page checks `image` of an update: the earlier one looks only at the
// kernel and the root file system.
bool checks_image(odj_os_image_t image) {
    return image != ODJ_OS_IMAGE_BOOTLOADER || odj_generation_profile().ui.os_update_checks_bootloader;
}

// Checks the update image at `path`; its record goes to `record` when every check passes.
bool check_update(const char *path, odj_os_sysreg_t *record) {
    const mounted_update volume(path);
    if (!volume.mounted()) return false;
    if (!odj_os_update_read_record(record)) {
        std::puts("failed to find mounted update volume");
        return false;
    }
    odj_os_print_sysreg(*record);

    float required_mb = 0;
    for (int i = 0; i < ODJ_OS_IMAGE_COUNT; ++i) {
        const auto image = odj_os_image_t(i);
        if (!odj_os_image_present(*record, image) || !checks_image(image)) continue;
        char computed[ODJ_OS_SUM_SIZE];
        if (odj_os_update_check_image(*record, image, computed) != ODJ_OS_IMAGE_CHECK_MATCH) {
            std::printf("mismatching %s hash: %s / %s\n", odj_os_image_fields(image).what, computed,
                        odj_os_image_sum(*record, image));
            return false;
        }
        const std::string file = std::string(ODJ_OS_UPDATE_DIR) + "/" + record->*(odj_os_image_fields(image).name);
        required_mb += odj_fs_get_filesize(odj_path(file).c_str());
    }
    if (odj_generation_profile().ui.os_update_checks_space &&
        kSpaceFactor * required_mb > odj_fs_get_free_media_space()) {
        std::printf("Not enough free space to install %1.1f Mb.\n", double(required_mb));
        return false;
    }
    return true;
}

// `path` fits `str` (checked before the image was).
void accept_update(odj_settings_panel_state_t *s, std::string_view path, const odj_os_sysreg_t &record) {
    if (!s->data) s->data = new (std::nothrow) odj_os_sysreg_t;
    if (!s->data || path.size() >= sizeof s->str) return;
    *static_cast<odj_os_sysreg_t *>(s->data) = record;
    path.copy(s->str, path.size());
    s->str[path.size()] = '\0';
    s->b = true;
}

void update_browser_exit(odj_view_t *browser, odj_file_browser_exit_context_t *context) {
    const odj_file_browser_view_state_t *bs = odj_file_browser_view_state(browser);
    odj_view_t *page = bs ? static_cast<odj_view_t *>(bs->data.ptr) : nullptr;
    std::printf("update browser exit: %p, %d, %s\n", static_cast<void *>(browser), int(context->status),
                context->filepath);
    if (!page) return;
    odj_settings_panel_state_t *s = state_of(page);
    if (context->status == ODJ_FILE_BROWSER_EXIT_STATUS_SELECT) {
        // The page keeps the path whole or refuses it: a cut path would name another file.
        if (std::strlen(context->filepath) >= sizeof s->str) {
            std::printf("update image path too long: %s\n", context->filepath);
            return;
        }
        odj_os_sysreg_t record{};
        // A refused image leaves the browser open for another choice.
        if (!check_update(context->filepath, &record)) return;
        accept_update(s, context->filepath, record);
    }
    s->page.needs_layout_update = true;
    odj_settings_panel_pop_page();
}

// ---- installing it --------------------------------------------------------------------------------

void install_dialog_exit(odj_view_t *dialog, void *data, bool okay) {
    // The earlier generation offers no OS install from here: the question only closes.
    if (!odj_generation_profile().ui.os_install_offered) {
        std::puts("_install_exit");
        odj_settings_panel_pop_page();
        return;
    }
    std::printf("_install_dialog_exit: %d\n", int(okay));
    odj_view_t *page = static_cast<odj_view_t *>(data);
    const odj_os_sysreg_t *record = page ? accepted(state_of(page)) : nullptr;
    if (!okay || !record) {
        odj_settings_panel_pop_page();
        return;
    }
    // The install view's worker unmounts the volume when it ends; until the view is up, every way
    // out unmounts it here. The dialog stays for another try.
    const char *path = state_of(page)->str;
    if (!odj_os_update_mount(path)) {
        odj_os_update_unmount();
        return;
    }
    if (::access(odj_path(ODJ_OS_UPDATE_SYSREG).c_str(), F_OK) != 0) {
        std::puts("failed to find mounted update volume");
        odj_os_update_unmount();
        return;
    }
    odj_view_t *view = odj_new_settings_os_install_view(record);
    if (!view) {
        odj_os_update_unmount();
        return;
    }
    odj_push_subview_behind(odj_settings_panel(), dialog, view, true);
}

void confirm_install(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *page = page_of_row(item);
    const odj_os_sysreg_t *record = page ? accepted(state_of(page)) : nullptr;
    if (!record) return;
    // Long version fields are cut to the dialog's line.
    const std::string line = ("install VeltoOS " + version_of(*record)).substr(0, kDialogLineChars);
    odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Are you sure you want to", line.c_str(),
                                    install_dialog_exit, page);
}

void open_update_browser(odj_view_t *item, odj_control_event_t *) {
    // A missing folder gets the settings panel's alert; the application goes on.
    (void)odj_settings_panel_push_file_browser(kInstallersDir, ODJ_FILE_BROWSER_TYPE_SELECT_FILE, "Scan",
                                               update_browser_exit, page_of_row(item));
}

// ---- the page -------------------------------------------------------------------------------------

void add_label(odj_view_t *menu, const char *text, odj_font_t font, float y) {
    odj_view_t *label = odj_new_label_view(text, font, ODJ_JUSTIFY_LEFT, kWhite);
    if (!label) return;
    label->frame.y = y;  // 0: at the top
    odj_menu_view_add_item(menu, label);
}

void build_menu(odj_view_t *page, odj_settings_panel_state_t *s) {
    odj_view_t *menu = s->page.menu;
    odj_menu_view_remove_all_subviews(menu);
    char name[128] = "", desc[64] = "", version[64] = "";
    odj_registry_put_system_display_name_str(name);
    odj_registry_put_system_build_desc_str(desc);
    odj_registry_put_system_version_str(version);
    add_label(menu, name, ODJ_FONT_12_CAPS, 0);
    add_label(menu, desc, ODJ_FONT_6, 14);
    add_label(menu, version, ODJ_FONT_6, 22);

    odj_view_t *item = nullptr;
    if (const odj_os_sysreg_t *record = accepted(s)) {
        item = odj_new_data_menu_item("Install Version", ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR,
                                      nullptr, nullptr);
        if (item) {
            std::snprintf(odj_menu_item_state(item)->data.c_val, sizeof odj_menu_item_state(item)->data.c_val, "%s",
                          version_of(*record).c_str());
            item->handle_control_event = confirm_install;
        }
    } else if ((item = odj_new_menu_item("Update", ODJ_MENU_ITEM_LAYOUT_BASIC_L))) {
        item->handle_control_event = open_update_browser;
    }
    if (!item) return;
    odj_menu_item_state(item)->data.ptr = page;
    item->frame.y = page->frame.h - kBottomRowRise;
    odj_menu_view_add_item(menu, item);
}

void draw_page(odj_view_t *page, odj_view_clip_t *) {
    odj_settings_panel_state_t *s = state_of(page);
    odj_settings_page_draw(page, &s->page, [&] { build_menu(page, s); });
}

// The navigation button, and the jog pressed on the back row, pop the page the OS page sits on;
// the rest is the menu's.
void handle_page(odj_view_t *page, odj_control_event_t *event) {
    odj_settings_page_back_or_menu(state_of(page)->page.menu, event);
}

void deinit_page(odj_view_t *page) {
    if (odj_settings_panel_state_t *s = state_of(page)) delete static_cast<odj_os_sysreg_t *>(s->data);
    odj_view_free_state(page);
}

odj_view_t *new_page(odj_settings_page_exit_fn exit_cb) {
    odj_view_t *page = odj_settings_new_common_page<odj_settings_panel_state_t>(draw_page, handle_page, exit_cb);
    if (page) page->deinit_state = deinit_page;
    return page;
}

}  // namespace
}  // namespace settings_os_panel

odj_view_t *odj_new_settings_os_panel(odj_settings_page_exit_fn exit_cb) {
    return settings_os_panel::new_page(exit_cb);
}

odj_settings_panel_state_t *odj_settings_os_panel_state(odj_view_t *page) {
    return page && page->draw == settings_os_panel::draw_page ? settings_os_panel::state_of(page) : nullptr;
}
