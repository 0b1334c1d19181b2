// Texture view: draws a texture it owns (destroyed with the view), clipped. Its type stays
// ODJ_VIEW_BASE.
#pragma once

#include "oxeldj/ui/toolkit/odj_view.h"

struct SDL_Texture;

typedef struct {
    SDL_Texture *tex;  // owned
    int32_t tex_w;
    int32_t tex_h;
} odj_texture_view_state_t;

// Frame 0, 0, w x h; takes ownership of `tex`, also when it fails for want of memory (nullptr; the
// texture is destroyed).
odj_view_t *odj_new_texture_view(SDL_Texture *tex, int32_t w, int32_t h);
