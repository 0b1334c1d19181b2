// Asset view: one sprite of the atlas (or a rectangle of another texture), drawn clipped to the
// view's visible part or, for the noclip kind, whole at the view's screen position.
#pragma once

#include <SDL2/SDL_rect.h>

#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct SDL_Texture;

typedef struct {
    SDL_Texture *tex;       // not owned; NULL draws from the atlas
    odj_rect_t asset_rect;  // the source rectangle in the texture
    bool clip_to_frame;
} odj_asset_view_state_t;

// Frame 0, 0 and the rectangle's size.
odj_view_t *odj_new_asset_view(SDL_Rect rect, SDL_Texture *tex);
// Frame at `point`, the rectangle's size.
odj_view_t *odj_new_asset_view_at(SDL_Rect rect, SDL_Texture *tex, odj_point_t point);
// Frame 0, 0 and the rectangle's size; always draws the whole sprite.
odj_view_t *odj_new_noclip_asset_view(SDL_Rect rect, SDL_Texture *tex);

// The same with an entry of odj_ui_assets.
inline SDL_Rect odj_asset_sdl_rect(const odj_ui_asset_rect_t &r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }
inline odj_view_t *odj_new_asset_view(const odj_ui_asset_rect_t &rect, SDL_Texture *tex) {
    return odj_new_asset_view(odj_asset_sdl_rect(rect), tex);
}
inline odj_view_t *odj_new_asset_view_at(const odj_ui_asset_rect_t &rect, SDL_Texture *tex, odj_point_t point) {
    return odj_new_asset_view_at(odj_asset_sdl_rect(rect), tex, point);
}
inline odj_view_t *odj_new_noclip_asset_view(const odj_ui_asset_rect_t &rect, SDL_Texture *tex) {
    return odj_new_noclip_asset_view(odj_asset_sdl_rect(rect), tex);
}
// A sprite of the atlas shown in `frame` (a negative size counts as 0): clipped to the frame, and
// never showing more than the sprite holds.
inline odj_view_t *odj_new_asset_view_in(odj_ui_asset_t id, const odj_rect_t &frame) {
    odj_view_t *view = odj_new_asset_view_at(odj_ui_assets[id], nullptr, {frame.x, frame.y});
    if (view) {
        view->frame.w = frame.w > 0 ? frame.w : 0;
        view->frame.h = frame.h > 0 ? frame.h : 0;
    }
    return view;
}
