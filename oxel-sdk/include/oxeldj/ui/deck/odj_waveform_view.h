// Waveform views: a deck's scrolling playback waveform and a song's thumbnail, each drawn into a
// render-target texture the view owns and copied to the screen. The playback waveform renders
// again only when its node asks for it (the head moved a pixel, the zoom changed).
// UI thread.
#pragma once

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_node.h"
#include "oxeldj/ui/toolkit/odj_view.h"

struct SDL_Texture;
struct odj_deck;

typedef struct {
    odj_waveform_style_t style;          // kept by the node
    odj_pipeline_node_t *waveform_node;  // owned
    SDL_Texture *waveform_tex;           // owned: the view's size, ARGB8888, a render target
    double zoom_val;                     // the owner changes it to zoom (playback)
    // The play head's position in the song, 0 .. 1, and the share of the song the view shows.
    double (*get_center_ratio)(odj_view_t *view);
    double (*get_zoom_ratio)(odj_view_t *view);
} odj_waveform_view_state_t;

// Type ODJ_VIEW_WAVEFORM. nullptr when the song has no playback waveform file (callers skip the
// view) or memory runs out.
odj_view_t *odj_new_playback_waveform_view(const odj_rect_t *frame, odj_waveform_style_t style, struct odj_deck *deck,
                                           odj_pipeline_node_t *decode_node, const odj_library_song_t *song, bool hires,
                                           double zoom);
// Type ODJ_VIEW_WAVEFORM, rendered once here. nullptr when the song has no thumbnail file.
odj_view_t *odj_new_thumb_waveform_view(const odj_rect_t *frame, const odj_library_song_t *song);
// The column over a thumbnail drawn across [x, x + w] where `sample` of a song of `song_length`
// samples lies, rounded: a song of no known length puts everything at its start.
float odj_thumb_waveform_x(float x, float w, int64_t sample, int64_t song_length);

// The view's state (nullptr for a view of another kind).
odj_waveform_view_state_t *odj_waveform_view_state(odj_view_t *view);
