// Drawing into a view's own texture: the canvas through which the waveform nodes draw with the UI
// renderer, and a scope that makes a texture the render target for a while. UI thread only.
#pragma once

#include <SDL2/SDL.h>

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_node.h"

// A canvas over the renderer's current target (a texture, or the screen when none is set), as
// large as that target.
odj_waveform_canvas_t odj_waveform_canvas_for_target();

// A texture of that size which can be drawn into (a render target), ARGB8888; nullptr when it
// cannot be made (no renderer, an empty size, no memory).
SDL_Texture *odj_new_target_texture(int w, int h);

// Makes `tex` the render target and, when it goes, gives back the target it found: a view drawn
// while another view renders into a texture of its own must not send that one's drawing to the
// screen.
class odj_render_target_scope {
public:
    explicit odj_render_target_scope(SDL_Texture *tex);
    ~odj_render_target_scope();
    odj_render_target_scope(const odj_render_target_scope &) = delete;
    odj_render_target_scope &operator=(const odj_render_target_scope &) = delete;
    // False when the texture could not become the target: nothing should be drawn then.
    bool active() const { return active_; }

private:
    SDL_Renderer *renderer_;
    SDL_Texture *previous_;
    bool active_;
};
