#include "oxeldj/ui/panel/odj_assist_panel.h"

#include <initializer_list>

#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace assist_panel {
namespace {

constexpr const char *kTitle = "Assist";

odj_assist_panel_state_t *state_of(odj_view_t *panel) { return odj_view_state_of<odj_assist_panel_state_t>(panel); }

void add_rows(odj_view_t *menu, std::initializer_list<const char *> titles) {
    for (const char *title : titles)
        odj_menu_view_add_item(menu, odj_new_menu_item(title, ODJ_MENU_ITEM_LAYOUT_BASIC_R));
}

void build_menu(odj_view_t *menu) {
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_section(menu, odj_new_menu_section("Voice Settings"));
    add_rows(menu, {"Enabled", "Routing", "Rate"});
    odj_menu_view_add_section(menu, odj_new_menu_section("Hotkeys"));
    add_rows(menu, {"Toggle Recording", "Toggle Panels"});
    add_rows(menu, {"Screencap"});
}

// The rebuild flag is never cleared, so the menu is made anew on every frame the panel is drawn;
// the deck never brings it on screen, where it would be.
void draw_panel(odj_view_t *panel, odj_view_clip_t *) {
    odj_assist_panel_state_t *s = state_of(panel);
    odj_ui_panel_draw_page(panel, &s->page);
    if (s->page.needs_layout_update && s->page.menu) build_menu(s->page.menu);
}

// Nothing on the panel takes a control: an event goes only to an event target, and there is none.
void handle_panel(odj_view_t *panel, odj_control_event_t *event) {
    if (event->blocked) return;
    if (odj_view_t *target = state_of(panel)->page.event_target) odj_view_handle_control_event(target, event);
    event->blocked = true;
}

odj_view_t *new_panel() {
    odj_view_t *panel = odj_new_modal_view(odj_modal_rect());
    if (!panel) return nullptr;
    if (!odj_view_replace_state<odj_assist_panel_state_t>(panel)) {
        odj_free_view(panel);
        return nullptr;
    }
    panel->map = ODJ_CONTROL_MAP_ASSIST_PANEL;
    panel->draw = draw_panel;
    panel->handle_control_event = handle_panel;

    // The exit glyph has no back action.
    odj_view_t *menu = odj_ui_panel_new_page_menu(kTitle, ODJ_MENU_HEADER_BACK_STYLE_EXIT, nullptr);
    if (!menu) {
        odj_free_view(panel);
        return nullptr;
    }
    odj_view_t *overlay = odj_ui_panel_new_overlay(kTitle);
    if (!odj_view_adopt_parts(panel, {menu, overlay})) return nullptr;

    odj_assist_panel_state_t *s = state_of(panel);
    s->page.menu = menu;
    s->page.overlay = overlay;
    s->page.needs_layout_update = true;
    return panel;
}

}  // namespace
}  // namespace assist_panel

odj_view_t *odj_new_assist_panel() { return assist_panel::new_panel(); }

odj_assist_panel_state_t *odj_assist_panel_state(odj_view_t *panel) {
    return panel && panel->draw == assist_panel::draw_panel ? assist_panel::state_of(panel) : nullptr;
}
