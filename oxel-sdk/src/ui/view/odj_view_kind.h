// Helpers shared by the view kinds' constructors and draw operations.
#pragma once

#include <SDL2/SDL_rect.h>

#include <cstdlib>

#include "oxeldj/ui/view/odj_view.h"

// A zero-filled state hung on the view (freed by odj_view_free_state or the kind's deinit_state).
template <typename T>
T *odj_view_new_state(odj_view_t *view) {
    T *state = static_cast<T *>(std::calloc(1, sizeof(T)));
    view->state = state;
    return state;
}

template <typename T>
T *odj_view_state_of(odj_view_t *view) {
    return static_cast<T *>(view->state);
}

inline void odj_view_free_state(odj_view_t *view) {
    std::free(view->state);
    view->state = nullptr;
}

// A float rectangle truncated towards zero, as every copy to the renderer takes it.
inline SDL_Rect odj_int_rect(const odj_rect_t &r) { return SDL_Rect{int(r.x), int(r.y), int(r.w), int(r.h)}; }
