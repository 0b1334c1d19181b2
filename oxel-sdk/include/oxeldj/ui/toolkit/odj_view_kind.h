// Helpers shared by the view kinds' constructors and draw operations.
#pragma once

#include <SDL2/SDL_rect.h>
#include <SDL2/SDL_render.h>

#include <cstdlib>
#include <initializer_list>
#include <type_traits>

#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view.h"

template <typename T>
T *odj_view_state_of(odj_view_t *view) {
    return static_cast<T *>(view->state);
}

inline void odj_view_free_state(odj_view_t *view) {
    std::free(view->state);
    view->state = nullptr;
}

// A new view with a zero-filled state of type T, freed with the view by odj_view_free_state (a kind
// whose state holds more sets its own deinit_state, ending with that). nullptr, with nothing left
// allocated, when the view or its state cannot be allocated.
template <typename T>
[[nodiscard]] odj_view_t *odj_new_view_with_state(const odj_rect_t *frame) {
    // The state is made by calloc and freed by free(): a record that needs construction or
    // destruction would get neither.
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "a view state is a plain record");
    odj_view_t *view = odj_new_view(frame);
    if (!view) return nullptr;
    view->state = std::calloc(1, sizeof(T));
    if (!view->state) {
        odj_free_view(view);
        return nullptr;
    }
    view->deinit_state = odj_view_free_state;
    return view;
}

// Gives a view made by another kind's constructor (a modal whose screen keeps a record of its own)
// a zero-filled state of type T in place of the one it came with, freed with the view by
// odj_view_free_state. false, the view unchanged, when the state cannot be allocated.
template <typename T>
[[nodiscard]] bool odj_view_replace_state(odj_view_t *view) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "a view state is a plain record");
    void *state = std::calloc(1, sizeof(T));
    if (!state) return false;
    odj_view_deinit_state(view);
    view->state = state;
    view->deinit_state = odj_view_free_state;
    return true;
}

// A kind that slides onto the display: a view with a zero-filled state of type T, the frame's x and
// size but y = `hidden_y` (below the display until its show animation brings it in), and the kind's
// two animations. `frame` may be NULL (all zero).
template <typename T>
[[nodiscard]] odj_view_t *odj_new_sliding_view_with_state(const odj_rect_t *frame, float hidden_y, odj_view_type_t type,
                                                          odj_anim_type_t in, odj_anim_type_t out) {
    const odj_rect_t placed{frame ? frame->x : 0, hidden_y, frame ? frame->w : 0, frame ? frame->h : 0};
    odj_view_t *view = odj_new_view_with_state<T>(&placed);
    if (!view) return nullptr;
    view->type = type;
    odj_set_anim(&view->in_anim, in);
    odj_set_anim(&view->out_anim, out);
    return view;
}

// A float rectangle truncated towards zero, as every copy to the renderer takes it.
inline SDL_Rect odj_int_rect(const odj_rect_t &r) { return SDL_Rect{int(r.x), int(r.y), int(r.w), int(r.h)}; }

// Fills a view's visible part black: screens and boxes that hide what lies beneath them.
inline void odj_view_fill_black(const odj_view_clip_t *clip) {
    const SDL_Rect visible = odj_int_rect(clip->dst);
    SDL_SetRenderDrawColor(odj_renderer(), 0, 0, 0, 0xFF);
    SDL_RenderFillRect(odj_renderer(), &visible);
}
// The same as a draw operation.
inline void odj_view_draw_black(odj_view_t *, odj_view_clip_t *clip) { odj_view_fill_black(clip); }

// A view whose hide animation has started: popped (or covered by a view pushed over it). It is
// no longer the front of its screen, so it answers no more events, though it may still be drawn.
inline bool odj_view_is_leaving(const odj_view_t *view) { return view->anim == &view->out_anim; }

// Adds the parts a constructor made to `view`, in order. When one of them is missing (no memory)
// it frees them all and the view instead, and returns false: the constructor then returns nullptr.
inline bool odj_view_adopt_parts(odj_view_t *view, std::initializer_list<odj_view_t *> parts) {
    bool whole = true;
    for (odj_view_t *p : parts) whole = whole && p;
    if (!whole) {
        for (odj_view_t *p : parts)
            if (p) odj_free_view(p);
        odj_free_view(view);
        return false;
    }
    for (odj_view_t *p : parts) odj_add_subview(view, p);
    return true;
}
