// What the settings pages share: the frame every page is built in (a modal view with the settings
// panel's control map and a menu headed "Settings" whose back glyph pops the page), the way back
// by the navigation button or the jog on the back row, and the draw that rebuilds marked rows.
// UI thread only.
#pragma once

#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/panel/odj_settings_panel.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

// The header's back action of every page: pops the settings panel's top page.
void odj_settings_page_back(odj_view_t *page);

// A page over the modal rectangle with state `State` (zero-filled), `draw` and `handle`, and its
// menu in place, returned in `menu`. NULL (nothing left behind) when out of memory.
template <typename State>
odj_view_t *odj_settings_new_page(odj_view_draw_fn draw, odj_view_event_fn handle, odj_view_t **menu) {
    odj_view_t *page = odj_new_modal_view(odj_modal_rect());
    if (!page) return nullptr;
    if (!odj_view_replace_state<State>(page)) {
        odj_free_view(page);
        return nullptr;
    }
    page->map = ODJ_CONTROL_MAP_SETTINGS_PANEL;
    page->draw = draw;
    page->handle_control_event = handle;
    odj_view_t *m = odj_ui_panel_new_page_menu("Settings", ODJ_MENU_HEADER_BACK_STYLE_BACK, odj_settings_page_back);
    if (!odj_view_adopt_parts(page, {m})) return nullptr;
    *menu = m;
    return page;
}

// A page whose state begins with the common page fields (`page`): its menu and `exit_cb` kept
// there and its rows marked for the first draw.
template <typename State>
odj_view_t *odj_settings_new_common_page(odj_view_draw_fn draw, odj_view_event_fn handle,
                                         odj_settings_page_exit_fn exit_cb) {
    odj_view_t *menu = nullptr;
    odj_view_t *page = odj_settings_new_page<State>(draw, handle, &menu);
    if (!page) return nullptr;
    odj_panel_page_state_t &common = odj_view_state_of<State>(page)->page;
    common.menu = menu;
    common.needs_layout_update = true;
    common.exit_cb = exit_cb;
    return page;
}

// The handling of a page whose navigation button, and the jog pressed while the menu's back row
// is selected, pop the settings panel's top page; every other event goes to `menu`. Blocks the event.
void odj_settings_page_back_or_menu(odj_view_t *menu, odj_control_event_t *event);

// Draws a page of the common fields; rows marked for a rebuild are rebuilt first (`rebuild`).
template <typename Rebuild>
void odj_settings_page_draw(odj_view_t *page, odj_panel_page_state_t *s, Rebuild &&rebuild) {
    odj_ui_panel_draw_page(page, s);
    if (!s->needs_layout_update) return;
    rebuild();
    s->needs_layout_update = false;
}
