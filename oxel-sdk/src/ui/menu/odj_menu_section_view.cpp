/*
 * Makes a section heading for a menu: a caption and a divider line, which the draw function lays
 * out again at draw time. The generation profile decides whether the divider starts after the
 * caption or keeps its own place.
 */
#include "oxeldj/ui/menu/odj_menu_section_view.h"

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

void draw_section(odj_view_t *view, odj_view_clip_t *) {
    auto *s = odj_view_state_of<odj_menu_section_view_state_t>(view);
    if (s->title_norm) s->title_norm->frame.x = 1;
    if (!s->divider) return;
    if (odj_generation_profile().ui.section_divider_after_caption) {
        // The earlier generation draws the divider on from the caption's end.
        const float from = s->title_norm ? s->title_norm->frame.x + s->title_norm->frame.w + 2 : 1;
        // With a caption 30 wide, from is 1 + 30 + 2 = 33 and the divider takes the rest of the
        // width.
        s->divider->frame.x = from;
        s->divider->frame.w = view->frame.w - from;
    } else {
        s->divider->frame.w = -1;
    }
}

}  // namespace

odj_view_t *odj_new_menu_section(const char *title) {
    odj_view_t *view = odj_new_view_with_state<odj_menu_section_view_state_t>(nullptr);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_MENU_SECTION;
    view->draw = draw_section;
    auto *s = odj_view_state_of<odj_menu_section_view_state_t>(view);
    const char *caption = title && title[0] ? title : "No Artist";
    s->title_norm = odj_new_label_view(caption, ODJ_FONT_6_CAPS, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    s->divider = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_WIDE_H_DIV], nullptr, {0, 6});
    // s->divider is used right after, so a failed adoption has to return here.
    if (!odj_view_adopt_parts(view, {s->title_norm, s->divider})) return nullptr;
    s->divider->frame.h = 1;
    return view;
}
