/*
 * Builds and draws the bar at the top of a menu, with a battery icon and an optional back or close
 * glyph. Creation only records the style and picks the animations; the parts are made at the first
 * draw, or at a later one if has_valid_display has been cleared. Showing, hiding and blinking are
 * requested through flags in the state, which the draw picks up, so a request takes effect on the
 * next frame.
 */
#include "oxeldj/ui/menu/odj_menu_header_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <cstdio>

#include "oxeldj/ui/menu/odj_battery_icon_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

constexpr uint32_t kBlinkFill = 0xFFFF0000;

odj_menu_header_view_state_t *header_of(odj_view_t *view) {
    return odj_view_state_of<odj_menu_header_view_state_t>(view);
}

// The back and close animations move the header's glyph, not the header.
odj_view_t *back_glyph_of(odj_view_t *header) {
    // Goes through the checked accessor, so a view that is not a header yields nullptr instead of
    // having its state misread.
    odj_menu_header_view_state_t *s = odj_menu_header_state(header);
    return s ? s->back_view : nullptr;
}

// Takes its widths from the view's frame, so the frame must have its final width before the first
// draw; a later change needs has_valid_display cleared to be followed.
void build_layout(odj_view_t *view) {
    odj_menu_header_view_state_t *s = header_of(view);
    odj_remove_all_subviews_of(view);
    // The old parts have just been removed, so a part that is not made again must read as null
    // rather than point at one of them.
    s->bar = s->back_view = s->battery_view = nullptr;
    s->bar = odj_new_asset_view(odj_ui_assets[ODJ_UI_ASSET_WHITE], nullptr);
    if (s->bar) {
        s->bar->frame.w = view->frame.w;
        s->bar->frame.h = 5;
        odj_add_subview(view, s->bar);
    }
    if (s->has_back) {
        if (s->back_style == ODJ_MENU_HEADER_BACK_STYLE_BACK) {
            // Off the left edge until its animation slides it in.
            s->back_view = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_HEADER_ARROWS], nullptr, {-14, 0});
            if (s->back_view) s->back_view->frame.w = 14;
        } else if (s->back_style == ODJ_MENU_HEADER_BACK_STYLE_CANCEL ||
                   s->back_style == ODJ_MENU_HEADER_BACK_STYLE_EXIT) {
            // Below the bar until its animation raises it.
            s->back_view = odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_HEADER_X], nullptr, {0, 6});
        }
        if (s->back_view) odj_add_subview(view, s->back_view);
    }
    s->battery_view = odj_new_battery_icon_view(ODJ_BATTERY_ICON_TYPE_SMALL);
    if (s->battery_view) {
        // The icon is 10 wide, which leaves one pixel free at the right edge.
        s->battery_view->frame.x = view->frame.w - 11;
        s->battery_view->frame.y = 0;
        odj_add_subview(view, s->battery_view);
    }
    s->has_valid_display = true;
}

void start_anim(odj_view_t *view, odj_anim_t *anim) {
    if (!anim->init_fn) return;  // back styles X and NONE have no glyph to move
    odj_anim_init(anim, view);
    view->anim = anim;
}

void draw_header(odj_view_t *view, odj_view_clip_t *clip) {
    odj_menu_header_view_state_t *s = header_of(view);
    if (!s->has_valid_display) build_layout(view);
    // A request is taken only when it changes something; a show request made while the glyph is
    // already out stays set until after the next hide. The hide test comes second, so if both are
    // set on a hidden glyph, the out animation is the one left in view->anim.
    if (s->show_back && s->back_hidden) {
        start_anim(view, &view->in_anim);
        s->show_back = false;
        s->back_hidden = false;
    }
    if (s->hide_back && !s->back_hidden) {
        start_anim(view, &view->out_anim);
        s->hide_back = false;
        s->back_hidden = true;
    }
    if (s->is_blinking) {
        // Counted in frames whatever the refresh rate: lit on frames 3-5 and 10 of 11.
        const int t = s->blink_timer;
        s->blink_timer = t + 1;
        // Frames count from 0, so 11 is the twelfth draw, which fills nothing and ends the blink.
        // In between, t 3 to 5 give 4 to 6 in the test below and t 10 gives 11 % 7 = 4, while t 6
        // gives 0 and stays dark.
        if (t >= 11) {
            s->is_blinking = false;
            s->blink_timer = 0;
        } else if ((t + 1) % 7 >= 4) {
            const odj_rect_t &d = clip->dst;
            boxColor(odj_renderer(), Sint16(int(d.x)), Sint16(int(d.y)), Sint16(int(d.x + d.w)), Sint16(int(d.y + d.h)),
                     kBlinkFill);
        }
    }
}

}  // namespace

odj_view_t *odj_new_menu_header(const char *name, const char *title, odj_menu_view_header_style_t style,
                                odj_menu_view_header_back_style_t back_style) {
    odj_anim_set_header_glyph_lookup(back_glyph_of);
    odj_view_t *view = odj_new_view_with_state<odj_menu_header_view_state_t>(nullptr);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_MENU_HEADER;
    view->draw = draw_header;
    odj_menu_header_view_state_t *s = header_of(view);
    s->style = style;
    std::snprintf(s->name, sizeof s->name, "%s", name ? name : "");
    std::snprintf(s->title, sizeof s->title, "%s", title ? title : "");
    s->back_style = back_style;
    s->has_back = back_style != ODJ_MENU_HEADER_BACK_STYLE_NONE;
    // Matches the glyph's starting place out of sight; without it the first show request would not
    // be taken.
    s->back_hidden = true;
    switch (back_style) {
    case ODJ_MENU_HEADER_BACK_STYLE_BACK:
        odj_set_anim(&view->in_anim, ODJ_ANIM_HEADER_BACK_ACTIVATE);
        odj_set_anim(&view->out_anim, ODJ_ANIM_HEADER_BACK_DEACTIVATE);
        break;
    case ODJ_MENU_HEADER_BACK_STYLE_CANCEL:
    case ODJ_MENU_HEADER_BACK_STYLE_EXIT:
        odj_set_anim(&view->in_anim, ODJ_ANIM_HEADER_CLOSE_ACTIVATE);
        odj_set_anim(&view->out_anim, ODJ_ANIM_HEADER_CLOSE_DEACTIVATE);
        break;
    default: break;
    }
    return view;
}

odj_menu_header_view_state_t *odj_menu_header_state(odj_view_t *header) {
    return header && header->type == ODJ_VIEW_MENU_HEADER ? header_of(header) : nullptr;
}

void odj_menu_header_blink(odj_view_t *header) {
    if (odj_menu_header_view_state_t *s = odj_menu_header_state(header)) {
        // Starting from 0 makes a call during a blink begin the pattern anew.
        s->blink_timer = 0;
        s->is_blinking = true;
    }
}
