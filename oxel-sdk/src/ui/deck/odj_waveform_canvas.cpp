/*
 * Gives the waveform nodes a canvas of plain function pointers over the SDL renderer, and lets a
 * view aim that renderer at its own texture. The canvas carries the renderer in its context, and
 * the drawing functions take it back from there. They draw into whatever is the target when they
 * are called, but the size is read once, so the canvas has to be made after the target is
 * switched.
 */
#include "ui/deck/odj_waveform_canvas.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <algorithm>

#include "oxeldj/ui/asset/odj_ui_asset.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"

namespace {

SDL_Renderer *renderer_of(odj_waveform_canvas_t *canvas) { return static_cast<SDL_Renderer *>(canvas->context); }

void fill_black(odj_waveform_canvas_t *canvas) {
    SDL_Renderer *r = renderer_of(canvas);
    const SDL_Rect all{0, 0, canvas->w, canvas->h};
    SDL_SetRenderDrawColor(r, 0, 0, 0, 0xFF);
    SDL_RenderFillRect(r, &all);
}

void vline_white(odj_waveform_canvas_t *canvas, int32_t x, int32_t y0, int32_t y1) {
    if (x < 0 || x >= canvas->w) return;
    // The drawing library takes 16-bit coordinates: a height far off the canvas must not wrap
    // round onto it.
    y0 = std::clamp(y0, -1, canvas->h);
    // Both limits lie one row outside the canvas, so the visible part is unchanged: on a canvas 40
    // high, -500 to 10 becomes -1 to 10 and still fills rows 0 to 10.
    y1 = std::clamp(y1, -1, canvas->h);
    vlineColor(renderer_of(canvas), Sint16(x), Sint16(y0), Sint16(y1), kWhite);
}

// The pattern is tied to the canvas, not to the columns asked for, so strips drawn on either side
// of a song line up and do not crawl as the waveform scrolls.
void alert_strip(odj_waveform_canvas_t *canvas, int32_t x, int32_t w, int32_t y) {
    SDL_Texture *atlas = odj_asset_atlas();
    if (!atlas) return;
    const odj_ui_asset_rect_t &sprite = odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP];
    // Each pass copies up to the next multiple of the sprite's width. With a sprite 8 wide, x 5
    // and w 10 give columns 5 to 7 from sprite column 5, then 8 to 14 from sprite column 0.
    const int32_t end = std::min(x + std::max(w, 0), canvas->w);
    for (int32_t col = std::max(x, 0); col < end;) {
        const int32_t from = col % sprite.w;
        const int32_t run = std::min(end - col, sprite.w - from);
        const SDL_Rect src{sprite.x + from, sprite.y, run, sprite.h};
        const SDL_Rect dst{col, y, run, sprite.h};
        SDL_RenderCopy(renderer_of(canvas), atlas, &src, &dst);
        col += run;
    }
}

}  // namespace

odj_waveform_canvas_t odj_waveform_canvas_for_target() {
    SDL_Renderer *r = odj_renderer();
    int w = 0, h = 0;
    if (r) {
        if (SDL_Texture *target = SDL_GetRenderTarget(r))
            SDL_QueryTexture(target, nullptr, nullptr, &w, &h);
        else
            SDL_GetRendererOutputSize(r, &w, &h);
    }
    odj_waveform_canvas_t canvas{};
    canvas.context = r;
    canvas.w = w;
    canvas.h = h;
    canvas.alert_h = odj_ui_assets[ODJ_UI_ASSET_ALERT_STRIP].h;
    canvas.fill_black = fill_black;
    canvas.vline_white = vline_white;
    canvas.alert_strip = alert_strip;
    return canvas;
}

SDL_Texture *odj_new_target_texture(int w, int h) {
    SDL_Renderer *r = odj_renderer();
    if (!r || w <= 0 || h <= 0) return nullptr;
    return SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
}

odj_render_target_scope::odj_render_target_scope(SDL_Texture *tex)
    : renderer_(odj_renderer()), previous_(renderer_ ? SDL_GetRenderTarget(renderer_) : nullptr), active_(false) {
    // A null texture must not reach SDL_SetRenderTarget, which would take it as a request for the
    // default target.
    active_ = renderer_ && tex && SDL_SetRenderTarget(renderer_, tex) == 0;
}

odj_render_target_scope::~odj_render_target_scope() {
    if (active_) SDL_SetRenderTarget(renderer_, previous_);
}
