#include "oxeldj/ui/deck/odj_waveform_view.h"

#include <cmath>
#include <cstdio>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_thumbnail_waveform.h"
#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/system/odj_stores.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/deck/odj_waveform_canvas.h"

namespace {

odj_waveform_view_state_t *waveform_of(odj_view_t *view) { return odj_view_state_of<odj_waveform_view_state_t>(view); }

// The song's length in samples as the deck's decoder knows it; 0 when there is no decoder.
double song_length(odj_waveform_state_t *ws) {
    if (!ws || !ws->audio_decode_node || !ws->audio_decode_node->state) return 0;
    return static_cast<odj_decode_node_state_t *>(ws->audio_decode_node->state)->song_pcm_duration;
}

// Both ratios are 0 for a song of no length (a thumbnail has no deck and no decoder either).
double center_ratio(odj_view_t *view) {
    odj_waveform_state_t *ws = odj_waveform_state(waveform_of(view)->waveform_node);
    const double length = song_length(ws);
    return length > 0 ? odj_dj_deck_published_head_origin(ws->deck) / length : 0;
}

double zoom_ratio(odj_view_t *view) {
    odj_waveform_state_t *ws = odj_waveform_state(waveform_of(view)->waveform_node);
    const double length = song_length(ws);
    return length > 0 ? ws->samples_per_pixel * view->frame.w / length : 0;
}

// Runs the node's render onto the view's texture.
void render_into_texture(odj_waveform_view_state_t *s) {
    odj_render_target_scope target(s->waveform_tex);
    if (!target.active()) return;
    odj_waveform_canvas_t canvas = odj_waveform_canvas_for_target();
    odj_waveform_render(s->waveform_node, &canvas);
}

void copy_texture(odj_waveform_view_state_t *s, odj_view_clip_t *clip) {
    const SDL_Rect src = odj_int_rect(clip->src), dst = odj_int_rect(clip->dst);
    SDL_RenderCopy(odj_renderer(), s->waveform_tex, &src, &dst);
}

// A station strip grows and shrinks: the picture is drawn anew at the frame's size, not cut from one
// of the size the view was made at. (Kept as it was when no texture of the new size can be had.)
void follow_frame_size(odj_view_t *view, odj_waveform_view_state_t *s, odj_waveform_state_t *ws) {
    int w = 0, h = 0;
    if (SDL_QueryTexture(s->waveform_tex, nullptr, nullptr, &w, &h) != 0) return;
    if (w == int(view->frame.w) && h == int(view->frame.h)) return;
    SDL_Texture *resized = odj_new_target_texture(int(view->frame.w), int(view->frame.h));
    if (!resized) return;
    SDL_DestroyTexture(s->waveform_tex);
    s->waveform_tex = resized;
    ws->needs_render = 1;
}

void draw_playback(odj_view_t *view, odj_view_clip_t *clip) {
    odj_waveform_view_state_t *s = waveform_of(view);
    odj_pipeline_node_update_wait(s->waveform_node);
    odj_waveform_state_t *ws = odj_waveform_state(s->waveform_node);
    follow_frame_size(view, s, ws);
    if (ws->needs_render) {
        // The node lays its window out again for a new zoom as it renders.
        ws->zoom_val = s->zoom_val;
        render_into_texture(s);
    }
    copy_texture(s, clip);
}

void draw_thumbnail(odj_view_t *view, odj_view_clip_t *clip) { copy_texture(waveform_of(view), clip); }

void deinit_waveform(odj_view_t *view) {
    odj_waveform_view_state_t *s = waveform_of(view);
    if (s->waveform_tex) SDL_DestroyTexture(s->waveform_tex);
    if (s->waveform_node) s->waveform_node->deinit(s->waveform_node);
    odj_view_free_state(view);
}

// The view over a node it now owns; nullptr (the node freed) when the view or its texture cannot
// be made.
odj_view_t *new_waveform_view(const odj_rect_t *frame, odj_pipeline_node_t *node, odj_view_draw_fn draw) {
    odj_pipeline_node_ptr owned(node);
    odj_view_t *view = odj_new_view_with_state<odj_waveform_view_state_t>(frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_WAVEFORM;
    odj_waveform_view_state_t *s = waveform_of(view);
    s->waveform_node = owned.release();
    s->style = odj_waveform_state(node)->style;
    s->zoom_val = odj_waveform_state(node)->zoom_val;
    s->get_center_ratio = center_ratio;
    s->get_zoom_ratio = zoom_ratio;
    view->deinit_state = deinit_waveform;
    s->waveform_tex = odj_new_target_texture(int(view->frame.w), int(view->frame.h));
    if (!s->waveform_tex) {
        odj_free_view(view);
        return nullptr;
    }
    view->draw = draw;
    return view;
}

}  // namespace

odj_view_t *odj_new_playback_waveform_view(const odj_rect_t *frame, odj_waveform_style_t style, struct odj_deck *deck,
                                           odj_pipeline_node_t *decode_node, const odj_library_song_t *song, bool hires,
                                           double zoom) {
    if (!frame) return nullptr;
    odj_pipeline_node_t *node =
        odj_new_playback_waveform(deck, decode_node, style, song, int32_t(frame->w), hires, zoom);
    if (!node) return nullptr;
    odj_view_t *view = new_waveform_view(frame, node, draw_playback);
    if (view) waveform_of(view)->zoom_val = zoom;
    return view;
}

odj_view_t *odj_new_thumb_waveform_view(const odj_rect_t *frame, const odj_library_song_t *song) {
    if (!frame || !song) return nullptr;
    char path[512];
    std::snprintf(path, sizeof path, "%s/%.*s", odj_stores().thumb_waveform_dir, int(sizeof song->entity_id),
                  song->entity_id);
    odj_pipeline_node_t *node = odj_new_thumbnail_waveform(path);
    if (!node) return nullptr;
    odj_view_t *view = new_waveform_view(frame, node, draw_thumbnail);
    if (view) render_into_texture(waveform_of(view));
    return view;
}

float odj_thumb_waveform_x(float x, float w, int64_t sample, int64_t song_length) {
    const double share = song_length > 0 ? double(sample) / double(song_length) : 0.0;
    return float(std::round(share * w) + x);
}

odj_waveform_view_state_t *odj_waveform_view_state(odj_view_t *view) {
    return view && (view->draw == draw_playback || view->draw == draw_thumbnail) ? waveform_of(view) : nullptr;
}
