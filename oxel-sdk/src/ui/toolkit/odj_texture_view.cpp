/*
 * Wraps a finished SDL texture in a view that copies it to the screen and destroys it when the
 * view's state is released.
 */
#include "oxeldj/ui/toolkit/odj_texture_view.h"

#include <SDL2/SDL.h>

#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

void draw_texture(odj_view_t *view, odj_view_clip_t *clip) {
    auto *s = odj_view_state_of<odj_texture_view_state_t>(view);
    const SDL_Rect src = odj_int_rect(clip->src), dst = odj_int_rect(clip->dst);
    SDL_RenderCopy(odj_renderer(), s->tex, &src, &dst);
}

void deinit_texture(odj_view_t *view) {
    auto *s = odj_view_state_of<odj_texture_view_state_t>(view);
    // Destroyed before the state that holds the pointer is freed.
    if (s->tex) SDL_DestroyTexture(s->tex);
    odj_view_free_state(view);
}

}  // namespace

// Ownership of the texture passes in with the call, so the caller must not destroy it afterwards,
// even when null comes back.
odj_view_t *odj_new_texture_view(SDL_Texture *tex, int32_t w, int32_t h) {
    const odj_rect_t frame{0, 0, float(w), float(h)};
    odj_view_t *view = odj_new_view_with_state<odj_texture_view_state_t>(&frame);
    if (!view) {
        if (tex) SDL_DestroyTexture(tex);  // taken over all the same, so no caller leaks it
        return nullptr;
    }
    auto *s = odj_view_state_of<odj_texture_view_state_t>(view);
    s->tex = tex;
    s->tex_w = w;
    s->tex_h = h;
    view->draw = draw_texture;
    view->deinit_state = deinit_texture;
    return view;
}
