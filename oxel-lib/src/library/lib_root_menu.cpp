// The root menu: into the library, the device settings, and the hand-over to the other programs.
#include <cstdio>

#include "app/lib_ui_state.h"
#include "lib_app.h"
#include "library/lib_menus.h"
#include "oxeldj/gen2/ui/odj_device_settings_menu.h"
#include "oxeldj/library/odj_library_library.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_section_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

constexpr int kMainMenuPadding = 2;

// Rows act on the jog's release, not its press; every row handler below checks this first and
// ignores other events.
bool main_menu_selected(const odj_control_event_t *event) { return event->id == ODJ_UI_CONTROL_JOG_RELEASE_0; }

// Gives null both before start-up and while the state has no stack yet, so one test covers both
// cases.
odj_view_t *main_menu_stack() { return ui_state ? ui_state->menu_stack : nullptr; }

// The header's back handler: the view it is passed is ignored, and whatever is on top of the menu
// stack is popped.
void main_menu_pop_stack(odj_view_t *) {
    if (odj_view_t *stack = main_menu_stack()) odj_pop_subview_of(stack, true);
}

void main_menu_edit_libraries(odj_view_t *, odj_control_event_t *event) {
    if (!main_menu_selected(event) || !ui_state) return;
    odj_library_t *library = odj_library_get_current();
    if (!library) {
        std::fputs("missing lib!\n", stdout);
        return;
    }
    // The id is copied before the record is freed on the next line. The new menu is then built
    // from the state's copy, which outlives this call; reading library->entity_id after the free
    // would touch released memory.
    std::snprintf(ui_state->library_entity_id, sizeof ui_state->library_entity_id, "%s", library->entity_id);
    odj_library_free_library_dto(library);
    if (odj_view_t *menu = new_library_root_menu(ui_state->library_entity_id))
        odj_push_subview(main_menu_stack(), menu, true);
}

void main_menu_settings(odj_view_t *, odj_control_event_t *event) {
    // The stack is checked before the menu is built, so no menu is made without a place to push
    // it.
    if (!main_menu_selected(event) || !main_menu_stack()) return;
    odj_view_t *menu = odj_gen2::odj_new_device_settings_menu(&LIB_SUBMENU_FRAME);
    if (!menu) return;
    const odj_menu_view_state_t *ms = odj_menu_view_state(menu);
    // The header is looked up only when the menu has a state. Back is wired before the push, so
    // the menu is never on the stack without it.
    if (odj_menu_header_view_state_t *hs = ms ? odj_menu_header_state(ms->header_view) : nullptr)
        hs->handle_back = main_menu_pop_stack;
    odj_push_subview(main_menu_stack(), menu, true);
}

// The menu stack slides out; the hand-over happens once it is gone.
void main_menu_slide_out_then(odj_anim_cb_fn launch) {
    odj_view_t *stack = main_menu_stack();
    if (!stack) return;
    // The animation record is part of the stack itself, so it lasts as long as the view it moves.
    // It is initialised and given its callback before anim points to it.
    odj_anim_init(&stack->out_anim, stack);
    stack->out_anim.cb_fn = launch;
    stack->anim = &stack->out_anim;
}

void main_menu_dj(odj_view_t *, odj_control_event_t *event) {
    if (main_menu_selected(event)) main_menu_slide_out_then(_launch_dj);
}

void main_menu_config(odj_view_t *, odj_control_event_t *event) {
    if (main_menu_selected(event)) main_menu_slide_out_then(_launch_config);
}

void main_menu_add_item(odj_view_t *menu, const char *title, odj_menu_item_view_layout_t layout,
                        odj_view_event_fn action) {
    // A row that cannot be made is left out, and the rest of the menu is still filled.
    odj_view_t *item = odj_new_menu_item(title, layout);
    if (!item) return;
    item->handle_control_event = action;
    odj_menu_view_add_item(menu, item);
}

void main_menu_fill(odj_view_t *menu) {
    // Clearing first lets the fill run again without doubling the rows.
    odj_menu_view_remove_all_subviews(menu);
    odj_menu_view_add_padding(menu, kMainMenuPadding);
    main_menu_add_item(menu, "Edit Libraries", ODJ_MENU_ITEM_LAYOUT_BASIC_R, main_menu_edit_libraries);
    main_menu_add_item(menu, "Settings", ODJ_MENU_ITEM_LAYOUT_BASIC_R, main_menu_settings);
    if (odj_view_t *apps = odj_new_menu_section("Apps")) odj_menu_view_add_section(menu, apps);
    main_menu_add_item(menu, "DJ", ODJ_MENU_ITEM_LAYOUT_BASIC_LAUNCH_R, main_menu_dj);
    main_menu_add_item(menu, "Config", ODJ_MENU_ITEM_LAYOUT_BASIC_LAUNCH_R, main_menu_config);
}

// The rows are built on the first draw.
void main_menu_draw(odj_view_t *menu, odj_view_clip_t *clip) {
    // Clearing the flag after the fill keeps later draws from rebuilding the rows; setting it
    // again makes the next draw refill them.
    if (odj_menu_view_state_t *s = odj_menu_view_state(menu); s && s->needs_layout_update) {
        main_menu_fill(menu);
        s->needs_layout_update = false;
    }
    odj_menu_draw(menu, clip);
}

}  // namespace

odj_view_t *new_root_menu() {
    odj_view_t *menu = odj_new_menu_view(ODJ_VERTICAL, &LIB_MENU_FRAME);
    odj_menu_view_state_t *s = odj_menu_view_state(menu);
    // Without a menu state there is no flag to set, so the view goes back with its stock draw and
    // no rows.
    if (!s) return menu;
    s->needs_layout_update = true;
    menu->draw = main_menu_draw;
    return menu;
}
