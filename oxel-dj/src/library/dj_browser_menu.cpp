/*
 * Builds the browser's menus and moves them on and off the menu stack held in the UI state. A song
 * menu is the plain menu with a fixed frame, editing turned on and a handler that tries the
 * function buttons first. A new menu belongs to its maker until dj_browser_push_menu, which hands
 * it to the stack or frees it.
 */
#include "library/dj_browser_menu.h"

#include <cstdio>

#include "app/dj_ui_state.h"
#include "library/dj_browser_fn_keys.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr odj_rect_t kSongMenuFrame{50, 0, 78, 64};

}  // namespace

void dj_browser_say(const char *line) {
    std::puts(line);
    std::fflush(stdout);
}

void dj_browser_push_menu(odj_view_t *menu, const char *failure) {
    if (menu && dj_ui() && dj_ui()->menu_stack) {
        odj_push_subview(dj_ui()->menu_stack, menu, true);
        return;
    }
    // Either way the caller has given the menu up and must not use it after this call.
    odj_free_view(menu);
    if (failure) dj_browser_say(failure);
}

void dj_browser_pop_menu(odj_view_t *) {
    if (dj_ui()) odj_pop_subview_of(dj_ui()->menu_stack, true);
}

void dj_browser_take_controls() {
    odj_view_t *top = dj_ui() ? odj_view_stack_top_subview_of(dj_ui()->menu_stack) : nullptr;
    // A top menu without a map of its own leaves the map in force as it is.
    if (top && top->map != ODJ_CONTROL_MAP_NONE) (void)odj_activate_control_map(top->map);
}

odj_view_t *dj_browser_new_menu(const odj_rect_t &frame, odj_control_map_id_t map, const char *title,
                                odj_view_fn back) {
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &frame);
    if (!menu) return nullptr;
    menu->map = map;
    // The menu is returned even when its header cannot be made; it then has no title and no back
    // row.
    if (odj_view_t *header =
            odj_new_menu_header(nullptr, title, ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_BACK)) {
        odj_menu_header_state(header)->handle_back = back;
        odj_menu_view_add_header(menu, header);
    }
    return menu;
}

void dj_browser_add_entry(odj_view_t *menu, const char *title, odj_view_event_fn handler) {
    odj_view_t *item = odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_L);
    if (!item) return;
    item->handle_control_event = handler;
    odj_menu_view_add_item(menu, item);
}

odj_view_t *dj_browser_new_song_menu() {
    odj_view_t *menu = dj_browser_new_menu(kSongMenuFrame, ODJ_CONTROL_MAP_MENU_DJ_ROOT, nullptr, dj_browser_pop_menu);
    if (!menu) return nullptr;
    odj_menu_view_state(menu)->edit_enabled = true;
    menu->handle_control_event = dj_browser_song_menu_handle_control;
    return menu;
}

void dj_browser_song_menu_handle_control(odj_view_t *menu, odj_control_event_t *event) {
    (void)dj_browser_handle_fn_key(event);
    // The menu gets the event even when a function button has consumed it; it then arrives with
    // blocked set.
    odj_menu_handle_control(menu, event);
}
