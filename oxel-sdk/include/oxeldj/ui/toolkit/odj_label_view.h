// Label view: a text rendered once at construction (horizontal, or turned 90 degrees) whose frame
// takes the text's size. The text never changes: callers replace the label to change it.
#pragma once

#include <SDL2/SDL_pixels.h>

#include <cstdint>

#include "oxeldj/ui/font/odj_font.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct SDL_Texture;

typedef enum {
    ODJ_JUSTIFY_LEFT = 0,
    ODJ_JUSTIFY_CENTER = 1,
    ODJ_JUSTIFY_RIGHT = 2,
} odj_justify_t;

typedef struct {
    char str[256];
    odj_justify_t justify;  // stored, not used by drawing
    SDL_Texture *tex;       // owned; NULL when the text could not be rendered
    int32_t tex_w;
    int32_t tex_h;
    bool debug;  // never read
} odj_label_state_t;

// Colours as the callers pass them: a packed word, red in the lowest byte, alpha in the top one
// (0xFF000000 opaque black, 0xFFFFFFFF opaque white).
inline SDL_Color odj_sdl_colour(uint32_t packed) {
    return SDL_Color{uint8_t(packed), uint8_t(packed >> 8), uint8_t(packed >> 16), uint8_t(packed >> 24)};
}

// Horizontal: an empty text becomes one blank. Frame 0, 0 and the text's size (0 x 0 when the
// font is missing or the text does not render).
odj_view_t *odj_new_label_view(const char *str, odj_font_t font, odj_justify_t justify, uint32_t colour);
// Turned 90 degrees: frame text height x text width; an empty text stays empty.
odj_view_t *odj_new_label_vert_view(const char *str, odj_font_t font, odj_justify_t justify, uint32_t colour);

// Renders `str` in `font` and `colour` into a texture of the UI renderer and measures it; false
// (texture NULL, size 0 x 0) when the font is missing or the render fails. Shared by the views
// that show text.
bool odj_render_text(const char *str, odj_font_t font, uint32_t colour, SDL_Texture **tex, int32_t *w, int32_t *h);
