/*
 * Renders a string once into a texture and shows it as a view, either level or turned a quarter
 * circle. Both constructors go through one builder, which sizes the frame from the rendered text
 * and picks the matching draw callback. The view owns its texture and destroys it with its state,
 * while a direct caller of the render function receives the texture itself.
 */
#include "oxeldj/ui/toolkit/odj_label_view.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <cstdio>
#include <utility>

#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_label_state_t *label_of(odj_view_t *view) { return odj_view_state_of<odj_label_state_t>(view); }

void draw_label(odj_view_t *view, odj_view_clip_t *clip) {
    const SDL_Rect src = odj_int_rect(clip->src), dst = odj_int_rect(clip->dst);
    SDL_RenderCopy(odj_renderer(), label_of(view)->tex, &src, &dst);
}

// The text is laid along the view's height: the rectangles are the clip's with width and height
// exchanged, turned about (0, 7).
void draw_label_vert(odj_view_t *view, odj_view_clip_t *clip) {
    // A 40 by 12 text has a 12 by 40 frame, so the exchange restores the texture's own proportions
    // before SDL turns it.
    SDL_Rect src = odj_int_rect(clip->src), dst = odj_int_rect(clip->dst);
    std::swap(src.w, src.h);
    std::swap(dst.w, dst.h);
    // SDL takes the pivot relative to the corner of dst and turns clockwise: a 40 by 12 text ends
    // up from 5 pixels left of that corner to 7 right of it, and from 7 to 47 below it.
    const SDL_Point centre{0, 7};
    SDL_RenderCopyEx(odj_renderer(), label_of(view)->tex, &src, &dst, 90.0, &centre, SDL_FLIP_NONE);
}

void deinit_label(odj_view_t *view) {
    // The texture pointer lives in the state, so it has to be destroyed before the state is freed.
    // It is null when rendering failed.
    if (label_of(view)->tex) SDL_DestroyTexture(label_of(view)->tex);
    odj_view_free_state(view);
}

odj_view_t *new_label(const char *str, odj_font_t font, odj_justify_t justify, uint32_t colour, bool vertical) {
    odj_view_t *view = odj_new_view_with_state<odj_label_state_t>(nullptr);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_LABEL;
    odj_label_state_t *s = label_of(view);
    // Text too long for the buffer is cut off, and the copy is still terminated.
    std::snprintf(s->str, sizeof s->str, "%s", str ? str : "");
    // An empty horizontal label still takes the room of one blank.
    if (!vertical && s->str[0] == '\0') std::snprintf(s->str, sizeof s->str, " ");
    s->justify = justify;
    // A failure here is not fatal: the label is returned with a null texture and a frame of zero
    // size.
    odj_render_text(s->str, font, colour, &s->tex, &s->tex_w, &s->tex_h);
    view->frame.w = float(vertical ? s->tex_h : s->tex_w);
    view->frame.h = float(vertical ? s->tex_w : s->tex_h);
    view->draw = vertical ? draw_label_vert : draw_label;
    view->deinit_state = deinit_label;
    return view;
}

}  // namespace

bool odj_render_text(const char *str, odj_font_t font, uint32_t colour, SDL_Texture **tex, int32_t *w, int32_t *h) {
    *tex = nullptr;
    *w = *h = 0;
    TTF_Font *face = odj_font(font);
    if (!face || !str || !odj_renderer()) return false;
    SDL_Surface *text = TTF_RenderText_Solid(face, str, odj_sdl_colour(colour));
    if (!text) return false;
    *tex = SDL_CreateTextureFromSurface(odj_renderer(), text);
    // The size is reported only along with a texture, so a failure leaves both at zero.
    if (*tex) {
        *w = text->w;
        *h = text->h;
    }
    SDL_FreeSurface(text);
    return *tex != nullptr;
}

odj_view_t *odj_new_label_view(const char *str, odj_font_t font, odj_justify_t justify, uint32_t colour) {
    return new_label(str, font, justify, colour, false);
}

odj_view_t *odj_new_label_vert_view(const char *str, odj_font_t font, odj_justify_t justify, uint32_t colour) {
    return new_label(str, font, justify, colour, true);
}
