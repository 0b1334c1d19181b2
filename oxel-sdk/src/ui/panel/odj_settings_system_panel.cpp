#include "oxeldj/ui/panel/odj_settings_system_panel.h"

#include <cstdio>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_settings.h"
#include "oxeldj/system/usb/odj_usb.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_settings_installer_panel.h"
#include "oxeldj/ui/panel/odj_settings_os_panel.h"
#include "oxeldj/ui/panel/odj_settings_page.h"
#include "oxeldj/ui/panel/odj_settings_reset_panel.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace settings_system_panel {
namespace {

constexpr int kSectionGap = 3;

// The USB modes the console may start in (setting 700), in the order selecting the row cycles them.
struct boot_mode_t {
    odj_usb_setting_init_option_t value;
    const char *name;
};
constexpr boot_mode_t kBootModes[] = {
    {ODJ_SETTING_USB_INIT_OFFLINE, "Offline"},
    {ODJ_SETTING_USB_INIT_HOST, "Host"},
    {ODJ_SETTING_USB_INIT_GADGET, "Gadget"},
    {ODJ_SETTING_USB_INIT_PREVIOUS, "Retain"},
};
constexpr int kBootModeCount = int(sizeof kBootModes / sizeof kBootModes[0]);
static_assert(kBootModes[0].value == 0 && kBootModes[kBootModeCount - 1].value == kBootModeCount - 1,
              "the table is indexed by the stored value");

bool is_boot_mode(int value) { return value >= 0 && value < kBootModeCount; }
const char *boot_mode_name(int value) { return is_boot_mode(value) ? kBootModes[value].name : ""; }

odj_settings_panel_state_t *state_of(odj_view_t *page) { return odj_view_state_of<odj_settings_panel_state_t>(page); }

// A row keeps its page in data.ptr.
odj_view_t *page_of(odj_view_t *item) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? static_cast<odj_view_t *>(is->data.ptr) : nullptr;
}

void rebuild(odj_view_t *item) {
    if (odj_view_t *page = page_of(item)) state_of(page)->page.needs_layout_update = true;
}

// ---- actions ----------------------------------------------------------------------------------------

void reboot(odj_view_t *, odj_control_event_t *) {
    odj_sys_sync();
    odj_sys_reboot();
}

void open_reset_page(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *page = page_of(item);
    odj_view_t *reset = page ? odj_new_settings_reset_panel() : nullptr;
    if (reset) odj_push_subview(page, reset, true);
}

// A value the cycle does not know is left as it is: the row shows it empty until a known mode is
// stored by other means.
void cycle_boot_mode(odj_view_t *item, odj_control_event_t *) {
    if (const odj_setting_ptr stored(odj_setting_get(ODJ_SETTING_USB_INIT_OPTION));
        stored && stored->valid && is_boot_mode(stored->i_val)) {
        // A failed write is printed by the settings; the row shows what is stored either way.
        (void)odj_setting_set_int(ODJ_SETTING_USB_INIT_OPTION, (stored->i_val + 1) % kBootModeCount);
    }
    rebuild(item);
}

// The OS page closes with the System page (its back pops the settings panel's top page): there is
// nothing to forget when it goes.
void os_page_closed(odj_view_t *) {}

void open_os_page(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *page = page_of(item);
    odj_view_t *os = page ? odj_new_settings_os_panel(os_page_closed) : nullptr;
    if (!os) return;
    state_of(page)->page.event_target = os;
    odj_push_subview(page, os, true);
}

// ---- the menu ---------------------------------------------------------------------------------------

odj_view_t *add_row(odj_view_t *menu, odj_view_t *page, odj_view_t *item, odj_view_event_fn action) {
    if (!item) return nullptr;
    odj_menu_item_state(item)->data.ptr = page;
    item->handle_control_event = action;
    odj_menu_view_add_item(menu, item);
    return item;
}

void add_section(odj_view_t *menu, const char *title) {
    odj_menu_view_add_padding(menu, kSectionGap);
    odj_menu_view_add_section(menu, odj_new_menu_section(title));
}

void add_boot_mode_row(odj_view_t *menu, odj_view_t *page) {
    odj_view_t *item = odj_new_data_menu_item("Boot Mode", ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_CHAR,
                                              nullptr, nullptr);
    if (!item) return;
    const odj_setting_ptr stored(odj_setting_get(ODJ_SETTING_USB_INIT_OPTION));
    odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s",
                  stored && stored->valid ? boot_mode_name(stored->i_val) : "");
    add_row(menu, page, item, cycle_boot_mode);
}

void build_menu(odj_view_t *page) {
    odj_view_t *menu = state_of(page)->page.menu;
    odj_menu_view_remove_all_subviews(menu);
    add_section(menu, "System");
    add_row(menu, page, odj_new_menu_item("Reboot", ODJ_MENU_ITEM_LAYOUT_BASIC_L), reboot);
    add_row(menu, page, odj_new_menu_item("Factory Reset", ODJ_MENU_ITEM_LAYOUT_BASIC_L), open_reset_page);
    odj_menu_view_add_padding(menu, kSectionGap);
    add_section(menu, "USB");
    add_boot_mode_row(menu, page);
    add_section(menu, "Software");
    add_row(menu, page, odj_new_menu_item("+ Install Apps", ODJ_MENU_ITEM_LAYOUT_BASIC_L),
            odj_settings_open_package_browser);
    add_row(menu, page, odj_new_menu_item("VeltoOS", ODJ_MENU_ITEM_LAYOUT_BASIC_L), open_os_page);
}

// ---- the page ---------------------------------------------------------------------------------------

void draw_page(odj_view_t *page, odj_view_clip_t *) {
    odj_settings_page_draw(page, &state_of(page)->page, [&] { build_menu(page); });
}

// The menu, or the reset or OS page pushed on it, takes every event.
void handle_page(odj_view_t *page, odj_control_event_t *event) {
    if (event->blocked) return;
    if (odj_view_t *top = page->top_subview) odj_view_handle_control_event(top, event);
    event->blocked = true;
}

odj_view_t *new_page(odj_settings_page_exit_fn exit_cb) {
    odj_view_t *page = odj_settings_new_common_page<odj_settings_panel_state_t>(draw_page, handle_page, exit_cb);
    return page;
}

}  // namespace
}  // namespace settings_system_panel

odj_view_t *odj_new_settings_system_panel(odj_settings_page_exit_fn exit_cb) {
    return settings_system_panel::new_page(exit_cb);
}

odj_settings_panel_state_t *odj_settings_system_panel_state(odj_view_t *page) {
    return page && page->draw == settings_system_panel::draw_page ? settings_system_panel::state_of(page) : nullptr;
}

namespace settings_system_panel {
namespace {

constexpr const char *kBrowserTitle = "Scan";

// The browser's answer. A file that is not a package leaves the browser open for another choice; a
// package gets its installer page behind the browser, which the page's question closes.
void package_chosen(odj_view_t *browser, odj_file_browser_exit_context_t *context) {
    const bool earlier = odj_generation_profile().trace.package_browser_exit;
    if (earlier)
        std::printf("_browser_exit!: %p, %d, %s\n", static_cast<void *>(browser), int(context->status),
                    context->filepath);
    switch (context->status) {
    case ODJ_FILE_BROWSER_EXIT_STATUS_CANCEL: odj_settings_panel_pop_page(); return;
    case ODJ_FILE_BROWSER_EXIT_STATUS_DONE: return;
    case ODJ_FILE_BROWSER_EXIT_STATUS_SELECT: break;
    }
    odj_installer_ptr installer(odj_installer_for_filepath(context->filepath));
    if (earlier) std::printf("installer: %p path: %s\n", static_cast<void *>(installer.get()), context->filepath);
    if (!installer || !installer->valid) {
        std::puts("Alert for invalid installer");
        return;
    }
    odj_view_t *page = odj_new_settings_installer_panel(nullptr, installer.release());
    if (page) odj_push_subview_behind(odj_settings_panel(), browser, page, true);
}

}  // namespace
}  // namespace settings_system_panel

// A missing installers folder is reported by the browser helper with an alert; the application
// goes on either way.
void odj_settings_open_package_browser(odj_view_t *, odj_control_event_t *) {
    std::puts("_add_update_btn");
    (void)odj_settings_panel_push_file_browser(ODJ_INSTALLER_PACKAGE_DIR, ODJ_FILE_BROWSER_TYPE_SELECT_FILE,
                                               settings_system_panel::kBrowserTitle,
                                               settings_system_panel::package_chosen, nullptr);
}
