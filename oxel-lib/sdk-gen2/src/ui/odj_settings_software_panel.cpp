/*
 * Builds the Software settings page and the page of a single application. Drawing a page hands a
 * builder to the shared settings page code, and the builder empties the menu and fills it again
 * from the registry or from the page's install. Each row that acts on an application carries that
 * install in its data pointer, and the row's action reads it back from there. The pages share one
 * state type, so the draw function is what tells them apart.
 */
#include "oxeldj/gen2/ui/odj_settings_software_panel.h"

#include <cstdio>
#include <cstring>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/system/registry/odj_registry.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/panel/odj_settings_os_panel.h"
#include "oxeldj/ui/panel/odj_settings_page.h"
#include "oxeldj/ui/panel/odj_settings_system_panel.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace odj_gen2 {
namespace settings_software_panel {
namespace {

constexpr const char *kLaunchFallback = "oxel-config";
// The application categories this page lists.
constexpr const char *kListedCategories[] = {"music", "util"};

// The application page's rows stand at fixed heights above the page's bottom edge.
constexpr float kLaunchX = 3, kLaunchY = 3, kLaunchH = 20;
constexpr float kVersionFromBottom = 36, kRemoveFromBottom = 27, kStartupFromBottom = 18;

odj_settings_panel_state_t *state_of(odj_view_t *page) { return odj_view_state_of<odj_settings_panel_state_t>(page); }

// The match is exact and case-sensitive: "music" is listed, "Music" is not.
bool is_listed(const odj_install_t &install) {
    for (const char *category : kListedCategories)
        if (std::strcmp(install.category, category) == 0) return true;
    return false;
}

// Data and action are set before the row joins the menu. The row only borrows `data`, which may be
// null for an action that needs none. Returns null, with nothing added, when the item cannot be
// made.
odj_view_t *add_row(odj_view_t *menu, const char *title, odj_menu_item_view_layout_t layout, odj_view_event_fn action,
                    void *data) {
    odj_view_t *item = odj_new_menu_item(title, layout);
    if (!item) return nullptr;
    odj_menu_item_state(item)->data.ptr = data;
    item->handle_control_event = action;
    odj_menu_view_add_item(menu, item);
    return item;
}

void *data_of(odj_view_t *item) {
    const odj_menu_item_view_state_t *is = odj_menu_item_state(item);
    return is ? is->data.ptr : nullptr;
}

// ---- the Software page ------------------------------------------------------------------------

void open_app_page(odj_view_t *item, odj_control_event_t *) {
    auto *install = static_cast<odj_install_t *>(data_of(item));
    // A row without an install opens nothing.
    odj_view_t *page = install ? odj_new_settings_app_panel(install) : nullptr;
    if (page) odj_push_subview(odj_settings_panel(), page, true);
}

// The OS page closes through its own back control: there is nothing to forget when it goes.
void os_page_closed(odj_view_t *) {}

void open_os_page(odj_view_t *, odj_control_event_t *) {
    if (odj_view_t *os = odj_new_settings_os_panel(os_page_closed)) odj_push_subview(odj_settings_panel(), os, true);
}

// Starts by emptying the menu, so a rebuild does not double the rows. The application rows keep
// bare pointers into the registry's list, so those entries must outlive them.
void build_software(odj_view_t *page) {
    odj_view_t *menu = state_of(page)->page.menu;
    odj_menu_view_remove_all_subviews(menu);
    add_row(menu, "+ Install Apps", ODJ_MENU_ITEM_LAYOUT_BASIC_L, odj_settings_open_package_browser, nullptr);
    // Applications appear in the registry's order, between the two fixed rows.
    for (odj_install_t *install = odj_registry_installs(); install; install = install->next)
        if (is_listed(*install))
            add_row(menu, install->display_name, ODJ_MENU_ITEM_LAYOUT_BASIC_L, open_app_page, install);
    add_row(menu, "VeltoOS", ODJ_MENU_ITEM_LAYOUT_BASIC_L, open_os_page, nullptr);
}

void draw_software(odj_view_t *page, odj_view_clip_t *) {
    odj_settings_page_draw(page, &state_of(page)->page, [&] { build_software(page); });
}

void handle_software(odj_view_t *page, odj_control_event_t *event) {
    odj_settings_page_back_or_menu(state_of(page)->page.menu, event);
}

// ---- an application's page --------------------------------------------------------------------

// Hands the console to the application: the launcher starts it once this one has ended.
void launch(odj_view_t *item, odj_control_event_t *) {
    const auto *install = static_cast<const odj_install_t *>(data_of(item));
    if (!install) return;
    std::puts("launch_btn");
    // The request has to be committed before the exit below, which ends this process. When none
    // can be made, the exit still follows.
    if (odj_launch_req_t *req = odj_registry_create_launch_req(install->registry_name, kLaunchFallback))
        odj_registry_commit_launch_req(req);
    odj_exit(0);
}

// `data` is the toggle row that asked, so that row must still exist when the answer comes. Only an
// okay changes the registry and the row; either answer pops the dialog.
void startup_answered(odj_view_t *, void *data, bool okay) {
    std::puts("_startup_exit");
    auto *toggle = static_cast<odj_view_t *>(data);
    odj_menu_item_view_state_t *is = odj_menu_item_state(toggle);
    if (okay && is) {
        (void)odj_registry_set_normal_req(static_cast<const odj_install_t *>(is->data.ptr));
        is->data.b_val = true;
        // The value was changed behind the row's back, so the row is flagged to lay itself out
        // again.
        is->needs_layout_update = true;
    }
    odj_settings_panel_pop_page();
}

// The toggle is left as it is here: its value changes only in startup_answered, which receives
// this row as its data.
void ask_startup(odj_view_t *item, odj_control_event_t *) {
    odj_view_t *dialog = odj_settings_panel_push_confirm(ODJ_DIALOG_VIEW_TYPE_OKAY, "This app will launch at",
                                                         "boot. Are you sure?", startup_answered, item);
    std::printf("dialog: %p, %p, %p\n", static_cast<void *>(dialog), static_cast<void *>(item), data_of(item));
}

// A height of 0 keeps the item's own height. Null is accepted, so a caller may place a row before
// checking that it was made.
void place(odj_view_t *item, float x, float y, float h) {
    if (!item) return;
    item->frame.x = x;
    item->frame.y = y;
    if (h > 0) item->frame.h = h;
}

// Fills the menu from the install stored in the page's state; without one the menu stays empty.
// The lower rows are measured from the page's height: at a height of 64, Version stands at y 28,
// Remove at 37 and the startup toggle at 46, 9 apart.
void build_app(odj_view_t *page) {
    odj_settings_panel_state_t *s = state_of(page);
    auto *install = static_cast<odj_install_t *>(s->data);
    odj_view_t *menu = s->page.menu;
    odj_menu_view_remove_all_subviews(menu);
    if (!install) return;
    const float h = page->frame.h;

    odj_view_t *launch_row = odj_new_menu_item(install->display_name, ODJ_MENU_ITEM_LAYOUT_LAUNCH_BIG);
    if (launch_row) {
        odj_menu_item_view_state_t *is = odj_menu_item_state(launch_row);
        std::snprintf(is->data.c_val, sizeof is->data.c_val, "%s", "launch");
        is->data.ptr = install;
        launch_row->handle_control_event = launch;
        place(launch_row, kLaunchX, kLaunchY, kLaunchH);
        odj_menu_view_add_item(menu, launch_row);
    }

    odj_view_t *version = odj_new_data_menu_item("Version", ODJ_MENU_ITEM_LAYOUT_INERT_DATA,
                                                 ODJ_MENU_ITEM_DATA_TYPE_CHAR, nullptr, nullptr);
    if (version) {
        odj_menu_item_view_state_t *is = odj_menu_item_state(version);
        // The row keeps what fits of the description and the numbers.
        char text[sizeof install->version.desc + 48];
        // The 48 extra bytes cover the punctuation and three numbers: 6 characters plus at most 11
        // for each 32-bit int makes 39. A description "beta" with version 1.2.3 gives "beta
        // (1.2.3)".
        std::snprintf(text, sizeof text, "%s  (%d.%d.%d)", install->version.desc, install->version.major,
                      install->version.minor, install->version.hotfix);
        // The precision leaves one byte of the row's buffer for the terminator, so a longer text
        // loses its end.
        std::snprintf(is->data.c_val, sizeof is->data.c_val, "%.*s", int(sizeof is->data.c_val - 1), text);
        std::printf("version: %s\n", is->data.c_val);
        place(version, 0, h - kVersionFromBottom, 0);
        odj_menu_view_add_item(menu, version);
    }

    // Removing an application is not offered by this generation: the row has no action.
    odj_view_t *remove = odj_new_menu_item("Remove", ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    place(remove, 0, h - kRemoveFromBottom, 0);
    if (remove) odj_menu_view_add_item(menu, remove);

    odj_view_t *startup = odj_new_menu_item("Launch App at Startup", ODJ_MENU_ITEM_LAYOUT_TOGGLE);
    if (startup) {
        odj_menu_item_view_state_t *is = odj_menu_item_state(startup);
        // Read from the registry at each build, so a rebuilt row shows the registry's setting and
        // not the old row's.
        is->data.b_val = odj_registry_install_is_normal_req(install);
        is->data.ptr = install;
        startup->handle_control_event = ask_startup;
        place(startup, 0, h - kStartupFromBottom, 0);
        odj_menu_view_add_item(menu, startup);
    }
}

void draw_app(odj_view_t *page, odj_view_clip_t *) {
    odj_settings_page_draw(page, &state_of(page)->page, [&] { build_app(page); });
}

void handle_app(odj_view_t *page, odj_control_event_t *event) {
    odj_view_t *menu = state_of(page)->page.menu;
    const odj_menu_view_state_t *m = odj_menu_view_state(menu);
    // This test only decides whether the line is logged; the event goes to the shared handler
    // below in every case. A jog release counts as back only while the menu's scroll index is -1.
    if (!event->blocked && (event->id == ODJ_UI_CONTROL_NAV_RELEASE_0 ||
                            (event->id == ODJ_UI_CONTROL_JOG_RELEASE_0 && m && m->scroll_index == -1)))
        std::puts("app_view back_btn");
    odj_settings_page_back_or_menu(menu, event);
}

}  // namespace
}  // namespace settings_software_panel

odj_view_t *odj_new_settings_software_panel() {
    using namespace settings_software_panel;
    // The menu is not filled here: build_software runs from the draw function.
    return odj_settings_new_common_page<odj_settings_panel_state_t>(draw_software, handle_software, nullptr);
}

odj_view_t *odj_new_settings_app_panel(odj_install_t *install) {
    using namespace settings_software_panel;
    odj_view_t *page = odj_settings_new_common_page<odj_settings_panel_state_t>(draw_app, handle_app, nullptr);
    // Stored before the page is returned, so the install is in place when the first draw builds
    // the menu. The page borrows the pointer and does not copy the install.
    if (page) state_of(page)->data = install;
    return page;
}

// Answers null for a null page or one with another draw function, so a caller can use it to test
// for this kind of page. Giving the page a different draw function would break that test.
odj_settings_panel_state_t *odj_settings_software_panel_state(odj_view_t *page) {
    using namespace settings_software_panel;
    return page && page->draw == draw_software ? state_of(page) : nullptr;
}

odj_settings_panel_state_t *odj_settings_app_panel_state(odj_view_t *page) {
    using namespace settings_software_panel;
    // Comparing with draw_app keeps the Software page out, although its state has the same type.
    return page && page->draw == draw_app ? state_of(page) : nullptr;
}

}  // namespace odj_gen2
