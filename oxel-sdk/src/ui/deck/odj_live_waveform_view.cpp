#include "oxeldj/ui/deck/odj_live_waveform_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_live_waveform.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/deck/odj_waveform_canvas.h"
#include "ui/odj_ui_state.h"

namespace {

// Samples summarised by one point of the line.
constexpr float kSamplesPerPoint = 400;

odj_live_waveform_view_state_t *live_of(odj_view_t *view) {
    return odj_view_state_of<odj_live_waveform_view_state_t>(view);
}

// The mixer node is looked up afresh each time: a preset load may have rebuilt the node set
// since the view was made.
odj_soundcard_node_t *mixer_node(odj_view_t *view) {
    return odj_soundcard_get_node_for_name(odj_soundcard().load(std::memory_order_acquire),
                                           live_of(view)->soundcard_node_name);
}

// The row of a point's value, 0 in the middle of the view; a value far off the view stays just
// outside it instead of wrapping round the drawing library's 16-bit coordinates.
Sint16 row_of(float v, int h) {
    const double y = double(v) * h / 2 + h / 2.0;
    return Sint16(int(y > -1 ? std::min(y, double(h)) : -1));
}

void draw_points(const odj_live_waveform_state_t *lw, int h) {
    SDL_Renderer *r = odj_renderer();
    // Never more points than the render buffer holds, whatever the count says.
    const int n = std::clamp(int(lw->point_count), 0, ODJ_LIVE_WAVEFORM_MAX_POINTS);
    const float *v = lw->render_buf;
    for (int i = 0; i + 1 < n; ++i) {
        if (!(std::fabs(v[i]) > 0.01f)) continue;
        aalineColor(r, Sint16(2 * i), row_of(v[i], h), Sint16(2 * i + 1), row_of(v[i + 1], h), kWhite);
    }
}

void draw_live_waveform(odj_view_t *view, odj_view_clip_t *clip) {
    odj_soundcard_node_t *node = mixer_node(view);
    odj_pipeline_node_t *waveform = node ? node->live_waveform_node.load(std::memory_order_acquire) : nullptr;
    odj_live_waveform_state_t *lw = odj_live_waveform_state(waveform);
    if (!lw) return;
    if (lw->render) lw->render(waveform);

    // A texture of the view's size for this frame only: the line is drawn over whatever lies
    // under the view.
    const int w = int(view->frame.w), h = int(view->frame.h);
    SDL_Texture *tex = odj_new_target_texture(w, h);
    if (!tex) return;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    {
        odj_render_target_scope target(tex);
        if (target.active()) {
            SDL_SetRenderDrawColor(odj_renderer(), 0, 0, 0, 0);
            SDL_RenderClear(odj_renderer());
            if (lw->render_buf) draw_points(lw, h);
        }
    }
    const SDL_Rect src = odj_int_rect(clip->src), dst = odj_int_rect(clip->dst);
    SDL_RenderCopy(odj_renderer(), tex, &src, &dst);
    SDL_DestroyTexture(tex);
}

// The waveform stays with the mixer node (it is made once and freed with the node); a view only
// stops its feeding. The node may be gone by now.
void deinit_live_waveform(odj_view_t *view) {
    const odj_soundcard_node_name_t name = live_of(view)->soundcard_node_name;
    int *const views_of_node = odj_ui_state().live_waveform_views;
    if (name > ODJ_SOUNDCARD_NODE_NAME_UNKNOWN && name < ODJ_SOUNDCARD_NODE_NAME_COUNT && --views_of_node[name] == 0) {
        if (odj_soundcard_node_t *node = mixer_node(view)) node->live_waveform_is_active = false;
    }
    odj_view_free_state(view);
}

}  // namespace

odj_view_t *odj_new_live_waveform_view(const odj_rect_t *frame, odj_soundcard_node_t *node) {
    odj_view_t *view = odj_new_view_with_state<odj_live_waveform_view_state_t>(frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_WAVEFORM;
    view->draw = draw_live_waveform;
    view->deinit_state = deinit_live_waveform;
    if (!node || node->name <= ODJ_SOUNDCARD_NODE_NAME_UNKNOWN || node->name >= ODJ_SOUNDCARD_NODE_NAME_COUNT)
        return view;
    live_of(view)->soundcard_node_name = node->name;
    ++odj_ui_state().live_waveform_views[node->name];

    odj_pipeline_node_t *waveform = node->live_waveform_node.load(std::memory_order_acquire);
    if (!waveform) {
        waveform = odj_new_live_waveform();
        if (!waveform) {
            std::puts("NEW LIVE WAVEFORM VIEW FAILED TO CREATE WAVEFORM");
            return view;
        }
        // Published whole before the audio thread can see it.
        node->live_waveform_node.store(waveform, std::memory_order_release);
    }
    odj_live_waveform_set_point_count(waveform, view->frame.w / 2);
    odj_live_waveform_set_scale(waveform, kSamplesPerPoint);
    node->live_waveform_is_active = true;
    return view;
}
