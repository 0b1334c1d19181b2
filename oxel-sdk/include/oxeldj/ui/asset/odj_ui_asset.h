// The sprite atlas texture and the sprite draw. Every picture on the display is a rectangle of
// /root/res/oxel_atlas-32bit.bmp (ids and rectangles: odj_ui_assets.h). UI thread only.
#pragma once

#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/toolkit/odj_geometry.h"

struct SDL_Texture;

inline constexpr const char *ODJ_UI_ASSET_ATLAS_PATH = "/root/res/oxel_atlas-32bit.bmp";

// Loads the atlas; true (failure) when the file does not load.
bool odj_ui_asset_init();
// Forgets the atlas texture without destroying it: the renderer that owns it is about to go.
void odj_ui_asset_forget();
// The atlas texture, loaded on first use when start-up has not loaded it (NULL when it cannot be).
SDL_Texture *odj_asset_atlas();
// Copies sprite `asset` to `dest` (float pixels truncated to integers) through the UI renderer,
// stretched when `dest` has another size than the sprite. An id out of range draws nothing.
void odj_ui_asset_draw(odj_ui_asset_t asset, odj_rect_t dest);
