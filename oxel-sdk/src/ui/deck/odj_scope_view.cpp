#include "oxeldj/ui/deck/odj_scope_view.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/deck/odj_live_waveform_view.h"
#include "oxeldj/ui/menu/odj_menu_header_view.h"
#include "oxeldj/ui/menu/odj_menu_item_view.h"
#include "oxeldj/ui/menu/odj_menu_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

namespace {

odj_scope_view_state_t *scope_of(odj_view_t *view) { return odj_view_state_of<odj_scope_view_state_t>(view); }

void draw_scope(odj_view_t *view, odj_view_clip_t *clip);

// The layer the scope showing `menu` was pushed on, or nullptr.
odj_view_t *layer_showing(odj_view_t *menu) {
    for (odj_view_t *layer : {odj_panel_view(), odj_root_view(), odj_widget_view()}) {
        if (!layer) continue;
        for (odj_view_t *v = layer->subviews; v; v = v->next)
            if (v->draw == draw_scope && scope_of(v)->menu == menu) return layer;
    }
    return nullptr;
}

// Back leaves the scope: the screen it was pushed over comes to the front again.
void handle_back(odj_view_t *menu) {
    if (odj_view_t *layer = layer_showing(menu)) odj_pop_subview_of(layer, true);
}

odj_view_t *sprite_at(odj_ui_asset_t id, float x, float y) {
    return odj_new_asset_view_at(odj_ui_assets[id], nullptr, {x, y});
}

// The live waveform between two edge marks, the left one cut to its edge.
void lay_out(odj_view_t *view, odj_scope_view_state_t *s) {
    odj_menu_view_remove_all_subviews(s->menu);
    // The earliest generation's scope had a zoom row above a narrower waveform.
    const bool zoom_row = odj_generation_profile().ui.scope_zoom_row;
    if (zoom_row)
        odj_menu_view_add_item(
            s->menu, odj_new_data_menu_item("Zoom", ODJ_MENU_ITEM_LAYOUT_DATA_R, ODJ_MENU_ITEM_DATA_TYPE_INT, "", ""));
    odj_menu_view_add_item(s->menu,
                           odj_new_asset_view_in(ODJ_UI_ASSET_TEXT_INPUT_CURSOR,
                                                 {3, 28, 3, float(odj_ui_assets[ODJ_UI_ASSET_TEXT_INPUT_CURSOR].h)}));
    odj_menu_view_add_item(s->menu, sprite_at(ODJ_UI_ASSET_TEXT_INPUT_CURSOR_R, view->frame.w - 4, 28));
    const odj_rect_t frame = zoom_row ? odj_rect_t{6, 15, 109, 30} : odj_rect_t{6, 7, 119, 30};
    s->waveform = odj_new_live_waveform_view(&frame, odj_soundcard_get_node_for_name(s->soundcard, s->node_name));
    odj_menu_view_add_item(s->menu, s->waveform);
}

void draw_scope(odj_view_t *view, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_scope_view_state_t *s = scope_of(view);
    if (!s->needs_layout_update) return;
    s->needs_layout_update = false;
    lay_out(view, s);
}

}  // namespace

odj_view_t *odj_new_scope_view(odj_soundcard_t *soundcard, odj_soundcard_node_name_t node_name) {
    // A modal in every way but its record: the scope's takes the place of the modal's, which holds
    // nothing the scope uses.
    odj_view_ptr view(odj_new_modal_view(odj_screen_rect()));
    if (!view || !odj_view_replace_state<odj_scope_view_state_t>(view.get())) return nullptr;
    view->draw = draw_scope;
    // Its front is a menu: the jog and the navigation button go to it.
    view->map = ODJ_CONTROL_MAP_MENU_BASE;
    odj_scope_view_state_t *s = scope_of(view.get());
    s->node_name = node_name;
    s->soundcard = soundcard;
    s->needs_layout_update = true;

    const odj_rect_t menu_frame{0, 0, 128, 64};
    s->menu = odj_new_menu_view(ODJ_VERTICAL, &menu_frame);
    if (!s->menu) return nullptr;
    odj_add_subview(view.get(), s->menu);
    s->menu->frame.y = 0;  // it rides on the modal, which brings it in
    odj_view_t *header = odj_new_menu_header("Signal Scope", odj_soundcard_node_display_name(node_name),
                                             ODJ_MENU_HEADER_STYLE_NORMAL, ODJ_MENU_HEADER_BACK_STYLE_EXIT);
    if (!header) return nullptr;
    odj_menu_header_state(header)->handle_back = handle_back;
    odj_menu_view_add_header(s->menu, header);
    return view.release();
}
