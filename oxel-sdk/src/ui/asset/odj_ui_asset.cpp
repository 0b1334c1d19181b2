/*
 * Keeps one atlas texture in the shared UI state and copies single sprites from it to the
 * renderer; once the pointer is cleared, the next use loads the atlas again.
 */
#include "oxeldj/ui/asset/odj_ui_asset.h"

#include <SDL2/SDL.h>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/ui/odj_ui.h"
#include "ui/odj_ui_state.h"

namespace {

SDL_Texture *load_atlas() { return odj_ui_texture_from_bmp(odj_path(ODJ_UI_ASSET_ATLAS_PATH).c_str()); }

}  // namespace

bool odj_ui_asset_init() {
    SDL_Texture *&atlas = odj_ui_state().atlas;
    atlas = load_atlas();
    // True means the load failed.
    return atlas == nullptr;
}

// Only the pointer is cleared; the texture is not destroyed here.
void odj_ui_asset_forget() { odj_ui_state().atlas = nullptr; }

SDL_Texture *odj_asset_atlas() {
    SDL_Texture *&atlas = odj_ui_state().atlas;
    if (!atlas) atlas = load_atlas();
    return atlas;
}

void odj_ui_asset_draw(odj_ui_asset_t asset, odj_rect_t dest) {
    if (int(asset) < 0 || int(asset) >= ODJ_UI_ASSET_COUNT) return;
    const odj_ui_asset_rect_t &r = odj_ui_assets[asset];
    const SDL_Rect src{r.x, r.y, r.w, r.h};
    const SDL_Rect dst{int(dest.x), int(dest.y), int(dest.w), int(dest.h)};
    SDL_RenderCopy(odj_renderer(), odj_asset_atlas(), &src, &dst);
}
