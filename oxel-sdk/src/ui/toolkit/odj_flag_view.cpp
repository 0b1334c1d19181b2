/*
 * Builds and draws small text flags for cues and bars. Creation copies the text into the state,
 * renders it to a texture the flag owns and takes the first frame size from that texture. On draw,
 * the mini cue paints straight to the renderer with the texture, while the tab and bar types
 * discard their subviews and build new sprites and a label from the stored string. The string must
 * therefore stay in the state as long as the flag can draw.
 */
#include "oxeldj/ui/toolkit/odj_flag_view.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL2_gfxPrimitives.h>

#include <cstdio>

#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_flag_state_t *flag_of(odj_view_t *view) { return odj_view_state_of<odj_flag_state_t>(view); }

odj_view_t *sprite_at(odj_ui_asset_t id, float x, float y) {
    return odj_new_asset_view_at(odj_ui_assets[id], nullptr, {x, y});
}

odj_view_t *sprite_at_width(odj_ui_asset_t id, float x, float y, float w) {
    return odj_new_asset_view_in(id, {x, y, w, float(odj_ui_assets[id].h)});
}

// The mini cue flag is drawn directly: a white tab with the text and a black outline.
void draw_cue_mini(odj_flag_state_t *s, odj_view_clip_t *clip) {
    SDL_Renderer *r = odj_renderer();
    // The width is that of the text texture, not of the clip. With x = 10 and w = 20 the fill
    // covers columns 11 to 29, the white sides are 10 and 30, and the black outline falls on 9 and
    // 31, one pixel outside the tab on either side.
    const int x = int(clip->dst.x), y = int(clip->dst.y), h = int(clip->dst.h), w = s->tex_w;
    boxColor(r, x + 1, y, x + w - 1, y + h - 1, kWhite);
    if (s->tex) {
        const SDL_Rect dst{x + 4, y - 1, s->tex_w, s->tex_h};
        SDL_RenderCopy(r, s->tex, nullptr, &dst);
    }
    vlineColor(r, x, y + 1, y + h + 1, kWhite);
    vlineColor(r, x + w, y + 1, y + h - 2, kWhite);
    vlineColor(r, x - 1, y + 1, y + h, kBlack);
    vlineColor(r, x + w + 1, y + 1, y + 5, kBlack);
    hlineColor(r, x + 1, x + w - 1, y + 7, kBlack);
    pixelColor(r, x + w, y + 6, kBlack);
    pixelColor(r, x, y + 8, kBlack);
}

// Cue flags above the waveform: a tab as wide as the label plus room for the icon.
void build_cue_top(odj_view_t *view, odj_flag_state_t *s) {
    // The value a is the width added to the label, and label_x is where the text starts. A plain
    // cue with a label 20 wide gets a frame of 27: the left piece takes 25 and the right cap
    // starts at 25.
    int a = 7, label_x = 6;
    if (s->type == ODJ_FLAG_TYPE_CUE_LOOP) a = 9, label_x = 8;
    if (s->type == ODJ_FLAG_TYPE_CUE_NORM_TOP) a = 6, label_x = 5;
    odj_view_t *label = odj_new_label_view(s->str, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack);
    const float lw = label->frame.w;
    view->frame.w = lw + float(a);
    odj_add_subview(view, sprite_at_width(ODJ_UI_ASSET_CUEPOINT_L, 0, 0, lw + float(a) - 2));
    odj_add_subview(view, sprite_at(ODJ_UI_ASSET_CUEPOINT_R, lw + float(a) - 2, 0));
    odj_add_subview(view,
                    sprite_at(s->type == ODJ_FLAG_TYPE_CUE_LOOP ? ODJ_UI_ASSET_LOOP_SM : ODJ_UI_ASSET_PLAY_SM, 2, 3));
    label->frame.x = float(label_x);
    odj_add_subview(view, label);
}

void build_cue_bottom(odj_view_t *view, odj_flag_state_t *s) {
    // The label is made first because its width places the sprites, but added last, after them. A
    // label 20 wide gives a frame of 28, with the right cap at 25.
    odj_view_t *label = odj_new_label_view(s->str, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kBlack);
    const float lw = label->frame.w;
    view->frame.w = lw + 8;
    odj_add_subview(view, sprite_at_width(ODJ_UI_ASSET_DJ_CUEPOINT_L_BOTTOM, 0, 0, lw + 5));
    odj_add_subview(view, sprite_at(ODJ_UI_ASSET_DJ_CUEPOINT_R_BOTTOM, lw + 5, 0));
    odj_add_subview(view, sprite_at(ODJ_UI_ASSET_PLAY_SM, 3, 5));
    label->frame.x = 6;
    label->frame.y = 2;
    odj_add_subview(view, label);
}

void build_bar(odj_view_t *view, odj_flag_state_t *s) {
    odj_view_t *label = odj_new_label_view(s->str, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite);
    const float lw = label->frame.w;
    odj_add_subview(view, sprite_at(ODJ_UI_ASSET_BG_FLAG_L, 0, 1));
    // The centre starts at 7 and is lw - 1 wide, so it ends at lw + 6, exactly where the right cap
    // begins.
    odj_add_subview(view, sprite_at_width(ODJ_UI_ASSET_BG_FLAG_C, 7, 0, lw - 1));
    odj_add_subview(view, sprite_at(ODJ_UI_ASSET_BG_FLAG_R, lw + 6, 0));
    label->frame.x = 7;
    odj_add_subview(view, label);
}

// Only the mini cue reads the clip, which lets the constructor pass null for the tab types. The
// builders append subviews, so the old ones must go first or they would pile up with each draw.
void draw_flag(odj_view_t *view, odj_view_clip_t *clip) {
    odj_flag_state_t *s = flag_of(view);
    switch (s->type) {
    case ODJ_FLAG_TYPE_CUE_MINI: draw_cue_mini(s, clip); return;
    case ODJ_FLAG_TYPE_CUE_NORM:
    case ODJ_FLAG_TYPE_CUE_LOOP:
    case ODJ_FLAG_TYPE_CUE_NORM_TOP:
        odj_remove_all_subviews_of(view);
        build_cue_top(view, s);
        return;
    case ODJ_FLAG_TYPE_CUE_NORM_BOTTOM:
        odj_remove_all_subviews_of(view);
        build_cue_bottom(view, s);
        return;
    case ODJ_FLAG_TYPE_BAR:
        odj_remove_all_subviews_of(view);
        build_bar(view, s);
        return;
    default: return;  // the loop top and bottom flags and plain text draw nothing
    }
}

// The texture goes before the state, since the state holds the only pointer to it used here.
void deinit_flag(odj_view_t *view) {
    if (flag_of(view)->tex) SDL_DestroyTexture(flag_of(view)->tex);
    odj_view_free_state(view);
}

}  // namespace

odj_view_t *odj_new_flag_view(odj_flag_type_t type, const char *str) {
    odj_view_t *view = odj_new_view_with_state<odj_flag_state_t>(nullptr);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_LABEL;
    odj_flag_state_t *s = flag_of(view);
    s->type = type;
    // Null text becomes an empty string, and text longer than the buffer is cut to fit.
    std::snprintf(s->str, sizeof s->str, "%s", str ? str : "");
    odj_render_text(s->str, ODJ_FONT_6_CAPS, type == ODJ_FLAG_TYPE_BAR ? kWhite : kBlack, &s->tex, &s->tex_w,
                    &s->tex_h);
    view->frame.w = float(s->tex_w);
    view->frame.h = float(s->tex_h);
    view->draw = draw_flag;
    view->deinit_state = deinit_flag;
    // A cue tab is as wide as its label: laid out now, so that an owner placing the flag sees the
    // width the tab will draw at (its draw lays it out afresh every frame).
    if (type == ODJ_FLAG_TYPE_CUE_NORM || type == ODJ_FLAG_TYPE_CUE_LOOP || type == ODJ_FLAG_TYPE_CUE_NORM_TOP ||
        type == ODJ_FLAG_TYPE_CUE_NORM_BOTTOM)
        draw_flag(view, nullptr);
    return view;
}
