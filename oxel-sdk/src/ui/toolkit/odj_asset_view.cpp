#include "oxeldj/ui/toolkit/odj_asset_view.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

void draw_asset(odj_view_t *view, odj_view_clip_t *clip) {
    auto *s = odj_view_state_of<odj_asset_view_state_t>(view);
    SDL_Texture *tex = s->tex ? s->tex : odj_asset_atlas();
    const odj_rect_t &a = s->asset_rect;
    SDL_Rect src, dst;
    if (s->clip_to_frame) {
        // Only the visible part is copied, and never more than the sprite holds: a view wider or
        // taller than its sprite shows the sprite once, not the atlas pixels beside it.
        const int sx = int(clip->src.x), sy = int(clip->src.y);
        const int w = std::min(int(clip->src.w), int(a.w) - sx), h = std::min(int(clip->src.h), int(a.h) - sy);
        if (w <= 0 || h <= 0) return;
        src = {int(a.x) + sx, int(a.y) + sy, w, h};
        dst = {int(clip->dst.x), int(std::round(clip->dst.y)), w, h};
    } else {
        src = odj_int_rect(a);
        dst = {int(clip->screen.x), int(std::round(clip->screen.y)), int(a.w), int(a.h)};
    }
    SDL_RenderCopy(odj_renderer(), tex, &src, &dst);
}

odj_view_t *new_asset_view(SDL_Rect rect, SDL_Texture *tex, odj_point_t at, bool clip) {
    const odj_rect_t frame{at.x, at.y, float(rect.w), float(rect.h)};
    // The texture is not the view's: the state alone is freed with it.
    odj_view_t *view = odj_new_view_with_state<odj_asset_view_state_t>(&frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_ASSET;
    auto *s = odj_view_state_of<odj_asset_view_state_t>(view);
    s->tex = tex;
    s->asset_rect = {float(rect.x), float(rect.y), float(rect.w), float(rect.h)};
    s->clip_to_frame = clip;
    view->draw = draw_asset;
    return view;
}

}  // namespace

odj_view_t *odj_new_asset_view(SDL_Rect rect, SDL_Texture *tex) { return new_asset_view(rect, tex, {0, 0}, true); }
odj_view_t *odj_new_asset_view_at(SDL_Rect rect, SDL_Texture *tex, odj_point_t point) {
    return new_asset_view(rect, tex, point, true);
}
odj_view_t *odj_new_noclip_asset_view(SDL_Rect rect, SDL_Texture *tex) {
    return new_asset_view(rect, tex, {0, 0}, false);
}
