/*
 * Covers the screen with black and one sprite, pushed onto the root view without animation.
 */
#include "oxeldj/ui/toolkit/odj_launch_view.h"

#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_stack.h"

odj_view_t *odj_push_launch_view(odj_ui_asset_t sprite, odj_point_t at) {
    odj_view_ptr view(odj_new_view(odj_screen_rect()));
    if (!view) return nullptr;
    // Either part may fail to be made; the view is then pushed without it.
    if (odj_view_t *black = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_BLACK], nullptr))
        odj_add_subview(view.get(), black);
    if (odj_view_t *shown = odj_new_asset_view_at(odj_ui_assets[sprite], nullptr, at))
        odj_add_subview(view.get(), shown);
    odj_push_subview(odj_root_view(), view.get(), false);
    return view.release();
}
