/*
 * Gives settings pages a shared event handler that either closes the top page or passes the event
 * to the page's menu.
 */
#include "oxeldj/ui/panel/odj_settings_page.h"

#include "oxeldj/ui/menu/odj_menu_view.h"

void odj_settings_page_back(odj_view_t *) { odj_settings_panel_pop_page(); }

void odj_settings_page_back_or_menu(odj_view_t *menu, odj_control_event_t *event) {
    if (event->blocked) return;
    const odj_menu_view_state_t *m = odj_menu_view_state(menu);
    const bool back = event->id == ODJ_UI_CONTROL_NAV_RELEASE_0 ||
                      (event->id == ODJ_UI_CONTROL_JOG_RELEASE_0 && m && m->scroll_index == -1);
    if (back)
        odj_settings_panel_pop_page();
    else if (menu)
        odj_view_handle_control_event(menu, event);
    // Set even without a menu, so the event goes no further.
    event->blocked = true;
}
