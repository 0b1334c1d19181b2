/*
 * Builds two pages for the launcher's menu stack: the list of installed applications and the page
 * of a single one. Rows made from a registry record carry it in their state's data.ptr, and the
 * handlers read it back with install_of(). Choosing an application runs open_app(), which pushes
 * new_app_view(); from there launch_app() commits a launch request and ends the process, while
 * ask_startup() puts up a dialog whose answer reaches startup_dialog_exit(). "Add/Update" pushes a
 * file browser that answers to _browser_exit(). The shared state is ui_state->menu_stack, so the
 * UI state has to exist before a handler can open or close a page.
 */
#include "config_apps_menu.h"

#include <cstdio>

#include "config_installer_view.h"
#include "config_ui_state.h"
#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/soundcard/odj_soundcard_lifecycle.h"
#include "oxeldj/system/installer/odj_installer.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/menu/odj_dialog_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_layouts.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/panel/odj_installer_summary.h"
#include "oxeldj/ui/screen/odj_file_browser_view.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ticker_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace config_apps_menu {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr float kScreenW = 128;
constexpr float kAppsMenuW = 112, kAppsMenuH = 59;
constexpr const char *kHeaderTitle = "CONFIG";
constexpr const char *kBrowserTitle = "Scan";
constexpr const char *kOsSection = "Velto OS";

// "Add/Update": its own look, at y 3, the highlight bar 65 wide from x 47.
constexpr float kAddUpdateY = 3, kAddUpdateH = 8;
// 47 + 65 = 112, which is kAppsMenuW. The bar sits at these fixed places while the text and icon
// follow the row's width, so a change to the menu's width has to be made here too.
constexpr float kAddUpdateBarX = 47, kAddUpdateBarW = 65, kBarH = 7;

// The application page's rows.
constexpr odj_rect_t kLaunchRow{3, 3, 0, 20};
// y 23 is the bottom edge of the launch row: 3 + its height of 20.
constexpr float kVersionX = 4, kVersionY = 23;
constexpr float kSideRowX = 46, kSideRowW = 40;
// Measured up from the page's bottom edge, so both rows move with its height: on a page 59 high,
// Remove would start at 59 - 27 = 32 and Startup at 59 - 18 = 41.
constexpr float kRemoveFromBottom = 27, kRemoveH = 10;
constexpr float kStartupFromBottom = 18, kStartupH = 9;

// Adds no newline, so callers end their lines themselves. The flush matters when stdout is a pipe
// or a file, where the line would otherwise wait in the buffer.
void say(const char *line) {
    std::fputs(line, stdout);
    std::fflush(stdout);
}

// Null until config_new_ui_state() has run; callers test for it.
odj_view_t *menu_stack() { return ui_state ? ui_state->menu_stack : nullptr; }

// Takes a view only to match the header's handle_back, and ignores it: what goes is the top of the
// menu stack, whichever view that is.
void pop_menu_stack(odj_view_t *) {
    if (odj_view_t *stack = menu_stack()) odj_pop_subview_of(stack, true);
}

// Takes the result of a page constructor directly: a page that could not be made comes in as null
// and the stack stays as it was.
void push_menu(odj_view_t *view) {
    odj_view_t *stack = menu_stack();
    if (view && stack) odj_push_subview(stack, view, true);
}

// Takes ownership of `view`: it is either added to `look` or freed here, so callers can pass a
// newly made view without keeping it. Null means that nothing was placed.
odj_view_t *place(odj_view_t *look, odj_view_t *view, const odj_rect_t &frame) {
    if (!view) return nullptr;
    if (!look) {
        odj_free_view(view);
        return nullptr;
    }
    view->frame = frame;
    odj_add_subview(look, view);
    return view;
}

// ---- "Add/Update" -------------------------------------------------------------------------------------

// "Install/Update" flush right with the install icon a pixel before it; highlighted, the same in black on a
// bar.
void add_update_look(odj_view_t *look, float w, float h, bool hilite) {
    // The bar is made of two assets: the left piece, 64 wide from x 47, and a closing piece one
    // pixel wide at 47 + 65 - 1 = 111.
    if (hilite) {
        place(look, odj_new_asset_view_in(ODJ_UI_ASSET_HILITE_7_L, {0, 0, kAddUpdateBarW - 1, kBarH}),
              {kAddUpdateBarX, 0, kAddUpdateBarW - 1, kBarH});
        place(look, odj_new_asset_view_in(ODJ_UI_ASSET_HILITE_7_R, {0, 0, 1, kBarH}),
              {kAddUpdateBarX + kAddUpdateBarW - 1, 0, 1, kBarH});
    }
    odj_view_t *ticker =
        place(look, odj_new_ticker_view("Install/Update", ODJ_FONT_6, ODJ_JUSTIFY_RIGHT, hilite ? kBlack : kWhite),
              {1, -1, w - 2, h});
    // The text is justified right, so its left edge, and with it the icon's place, is known only
    // once it is measured. For a row 112 wide, a text of 60 and an icon of 7, the text starts at
    // 111 - 60 = 51 and the icon at 112 - 2 - 60 - 7 = 43; it ends before 50, which leaves the
    // one-pixel gap.
    const float text_w = ticker ? float(odj_ticker_view_get_text_w(ticker)) : 0;
    const odj_ui_asset_t icon = hilite ? ODJ_UI_ASSET_INSTALL_HI : ODJ_UI_ASSET_INSTALL;
    const odj_ui_asset_rect_t &r = odj_ui_assets[icon];
    place(look, odj_new_asset_view(r, nullptr), {w - 2 - text_w - float(r.w), 1, float(r.w), float(r.h)});
}

void add_update_layout(odj_view_t *item) {
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return;
    // The height is set before the looks are built, as both are given the row's frame size.
    item->frame.h = kAddUpdateH;
    odj_menu_item_prepare_looks(item);
    add_update_look(s->normal_view, item->frame.w, item->frame.h, false);
    add_update_look(s->hilite_view, item->frame.w, item->frame.h, true);
    // Cleared last, once both looks are filled: the row's first layout is done.
    s->needs_layout_init = false;
}

// A folder that is not there (no package was ever copied to the console) is said so; the launcher
// goes on.
void browser_missing_closed(odj_view_t *, void *, bool) { pop_menu_stack(nullptr); }

void add_update(odj_view_t *, odj_control_event_t *) {
    say("_add_update_btn\n");
    odj_view_t *stack = menu_stack();
    if (!stack) return;
    odj_view_t *browser = odj_new_file_browser_view(odj_modal_rect(), ODJ_INSTALLER_PACKAGE_DIR, true, true,
                                                    ODJ_FILE_BROWSER_TYPE_SELECT_FILE, kBrowserTitle, false);
    // The launcher takes a null browser to mean that the package folder cannot be opened, and
    // shows the folder's path in the alert.
    if (!browser) {
        say("Unable to open browser\n");
        odj_view_t *alert = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY, "Confirm", "Unable to open browser",
                                                ODJ_INSTALLER_PACKAGE_DIR);
        if (!alert) return;
        odj_dialog_view_state(alert)->handle_dialog_exit = browser_missing_closed;
        odj_push_subview(stack, alert, true);
        return;
    }
    // The browser is not popped here. _browser_exit() does so on cancel, and on a valid package
    // pushes the installer page behind it.
    odj_file_browser_view_state(browser)->handle_file_browser_exit = _browser_exit;
    odj_push_subview(stack, browser, true);
}

// init_layout replaces the drawing of the BASIC_R layout, so the title given here is not the text
// add_update_look() shows.
odj_view_t *new_add_update_row() {
    odj_view_t *item = odj_new_menu_item("Add/Update", ODJ_MENU_ITEM_LAYOUT_BASIC_R);
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return item;
    s->init_layout = add_update_layout;
    item->frame.y = kAddUpdateY;
    item->handle_control_event = add_update;
    return item;
}

// ---- the installed applications -----------------------------------------------------------------------

odj_install_t *install_of(odj_view_t *item) {
    // The cast is unchecked: use this only on rows whose data.ptr was set to an install, as
    // add_category() and new_page_row() do.
    const odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    return s ? static_cast<odj_install_t *>(s->data.ptr) : nullptr;
}

void open_app(odj_view_t *item, odj_control_event_t *) {
    odj_install_t *install = install_of(item);
    std::printf("_cfg_apps_view_hmi_event: %p\n", static_cast<void *>(install));
    std::fflush(stdout);
    if (install) push_menu(new_app_view(install));
}

// A category without applications gets no heading either. The rows keep pointers into the
// registry's list and copy nothing, so the records must outlive the menu.
void add_category(odj_view_t *menu, const char *category) {
    odj_install_t *first = odj_registry_installs_for_category(category);
    if (!first) return;
    odj_menu_view_add_section(menu, odj_new_menu_section(category));
    for (odj_install_t *install = first; install; install = install->next) {
        odj_view_t *item = odj_new_menu_item(install->display_name, ODJ_MENU_ITEM_LAYOUT_BASIC_R);
        odj_menu_item_view_state_t *s = odj_menu_item_state(item);
        // A row without state could not carry its record, so it is left out and the walk goes on.
        if (!s) continue;
        s->data.ptr = install;
        item->handle_control_event = open_app;
        odj_menu_view_add_item(menu, item);
    }
}

// The version row is added even when the text is empty, and has no handler.
void add_os_section(odj_view_t *menu) {
    odj_menu_view_add_section(menu, odj_new_menu_section(kOsSection));
    char version[128] = {};  // stays empty without a release record
    odj_registry_put_system_install_str(version);
    odj_menu_view_add_item(menu, odj_new_menu_item(version, ODJ_MENU_ITEM_LAYOUT_INERT));
}

// ---- the application page -----------------------------------------------------------------------------

void launch_app(odj_view_t *item, odj_control_event_t *) {
    const odj_install_t *install = install_of(item);
    if (!install) return;
    // The application is not started from here: the request is committed first, then the process
    // ends. It ends even when no request could be made.
    if (const odj_launch_req_t *req = odj_registry_create_launch_req(install->registry_name, "oxel-config"))
        odj_registry_commit_launch_req(req);
    // Has to come before odj_exit(), the last chance to store a take still being recorded.
    odj_soundcard_finish_take_before_exit();
    odj_exit(0);
}

void do_nothing(odj_view_t *, odj_control_event_t *) {}

// The boot request names the application once confirmed; the toggle cannot switch it off again.
void startup_dialog_exit(odj_view_t *, void *data, bool okay) {
    say("_handle_startup_dialog_exit\n");
    auto *toggle = static_cast<odj_view_t *>(data);
    // Cancel changes neither the boot request nor the toggle; the dialog is popped either way.
    if (okay) {
        odj_menu_item_view_state_t *s = odj_menu_item_state(toggle);
        if (s && s->data.ptr) {
            (void)odj_registry_set_normal_req(static_cast<odj_install_t *>(s->data.ptr));  // a failure is printed
            s->data.b_val = true;
            s->needs_layout_update = true;
        }
    }
    // Popped from the root view because ask_startup() pushed it there; pop_menu_stack() would take
    // the application's page instead.
    odj_pop_subview_of(odj_root_view(), true);
}

// The dialog goes on the root view, above the menu stack; it takes every event while it is up, so
// the page and its toggle stay until it is answered.
void ask_startup(odj_view_t *toggle, odj_control_event_t *) {
    // The press leaves the toggle's b_val alone; it changes in startup_dialog_exit(), after OKAY.
    // The two strings are one sentence broken over the dialog's lines.
    odj_view_t *dialog = odj_new_dialog_view(ODJ_DIALOG_VIEW_TYPE_OKAY_CANCEL, "Confirm", "This app will launch at",
                                             "boot. Are you sure?");
    if (!dialog) return;
    odj_view_t *root = odj_root_view();
    std::printf("dialog: %p, %p, %p\n", static_cast<void *>(dialog), static_cast<void *>(root),
                static_cast<void *>(toggle));
    std::fflush(stdout);
    odj_dialog_view_state_t *ds = odj_dialog_view_state(dialog);
    ds->handle_dialog_exit = startup_dialog_exit;
    // Comes back as the `data` argument of startup_dialog_exit(), which finds both the toggle and
    // its install through it.
    ds->selection_data = toggle;
    odj_push_subview(root, dialog, true);
}

// Gives a row the three things the page's handlers rely on: the record, the action and a fixed
// frame. An item without state is returned as it is, with no action set.
odj_view_t *new_page_row(const char *title, odj_menu_item_view_layout_t layout, odj_install_t *install,
                         odj_view_event_fn action, const odj_rect_t &frame) {
    odj_view_t *item = odj_new_menu_item(title, layout);
    odj_menu_item_view_state_t *s = odj_menu_item_state(item);
    if (!s) return item;
    s->data.ptr = install;
    item->handle_control_event = action;
    item->frame = frame;
    return item;
}

}  // namespace
}  // namespace config_apps_menu

// The registry is read while the menu is built, so an open menu keeps the rows it was made with;
// "Manage Apps" builds a new one at each press.
odj_view_t *new_apps_menu() {
    using namespace config_apps_menu;
    odj_rect_t frame = *odj_menu_rect_sm();
    frame.w = kAppsMenuW;
    frame.h = kAppsMenuH;
    frame.x = kScreenW - kAppsMenuW;  // flush with the screen's right edge, as the small menus are
    // Owned here until release(), so an early return frees the menu.
    odj_view_ptr menu(odj_new_menu_view(ODJ_VERTICAL, &frame));
    if (!menu) return nullptr;
    if (odj_view_t *header =
            odj_new_menu_header("APPS", kHeaderTitle, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = pop_menu_stack;
        odj_menu_view_add_header(menu.get(), header);
    }
    odj_menu_view_add_item(menu.get(), new_add_update_row());
    for (const char *category : CONFIG_APP_CATEGORIES) add_category(menu.get(), category);
    add_os_section(menu.get());
    odj_menu_view_set_scroll_index(menu.get(), 0);
    return menu.release();
}

odj_view_t *new_app_view(odj_install_t *install) {
    using namespace config_apps_menu;
    if (!install) return nullptr;
    const odj_rect_t frame = *odj_menu_rect_med();
    odj_view_ptr menu(odj_new_menu_view(ODJ_VERTICAL, &frame));
    if (!menu) return nullptr;
    // "APPS > " takes 7 characters and the name's size already counts its ending zero, so a name
    // of 63 in a field of 64 needs 71 of the 72 bytes.
    char title[sizeof install->display_name + 8];  // the header keeps what fits
    std::snprintf(title, sizeof title, "APPS > %s", install->display_name);
    if (odj_view_t *header =
            odj_new_menu_header(title, kHeaderTitle, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = pop_menu_stack;
        odj_menu_view_add_header(menu.get(), header);
    }

    if (odj_view_t *launch =
            new_page_row(install->display_name, ODJ_MENU_ITEM_LAYOUT_LAUNCH_BIG, install, launch_app, kLaunchRow)) {
        std::snprintf(odj_menu_item_state(launch)->data.c_val, sizeof odj_menu_item_state(launch)->data.c_val, "%s",
                      "launch");
        odj_menu_view_add_item(menu.get(), launch);
    }
    char version[128];
    odj_installer_put_version_text(install->version, version, sizeof version);
    if (odj_view_t *label = odj_new_label_view(version, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite)) {
        label->frame.x = kVersionX;
        label->frame.y = kVersionY;
        odj_menu_view_add_item(menu.get(), label);
    }
    odj_menu_view_add_item(menu.get(), new_page_row("Remove", ODJ_MENU_ITEM_LAYOUT_BASIC_R, install, do_nothing,
                                                    {kSideRowX, frame.h - kRemoveFromBottom, kSideRowW, kRemoveH}));
    if (odj_view_t *startup = new_page_row("Startup", ODJ_MENU_ITEM_LAYOUT_TOGGLE, install, ask_startup,
                                           {kSideRowX, frame.h - kStartupFromBottom, kSideRowW, kStartupH})) {
        // Read once, as the page is built: the toggle starts on only if this install is the one
        // the boot request names.
        if (odj_menu_item_view_state_t *s = odj_menu_item_state(startup))
            s->data.b_val = odj_registry_install_is_normal_req(install);
        odj_menu_view_add_item(menu.get(), startup);
    }
    odj_menu_view_set_scroll_index(menu.get(), 0);
    return menu.release();
}
