// The playback waveform: a window of waveform points around a deck's play head, drawn as columns
// outwards from the centre of the canvas. Zoomed out it reads the song's playback waveform file;
// zoomed in to one point per pixel or closer, with hi-res allowed, it draws the decode node's own
// samples from the display copy of its window. Before the song's start and after its end it draws
// the alert strip. UI thread; the view that owns it calls update_wait every frame.
#pragma once

#include "oxeldj/library/odj_library_song.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_node.h"

struct odj_deck;

// The zoom range (points per pixel) the editors let the performer choose from.
inline constexpr double ODJ_PLAYBACK_WAVEFORM_ZOOM_MIN = 0.01;
inline constexpr double ODJ_PLAYBACK_WAVEFORM_ZOOM_MAX = 1000.0;

// The node for `song`, reading "<ODJ_WAVEFORM_PLAYBACK_DIR>/<song entity id>"; nullptr when that
// file is missing or unreadable, or memory runs out. `tex_frame` is the width of the texture the
// window is laid out for; zoom_val is in points per pixel. Asks the decode node for its display copy.
odj_pipeline_node_t *odj_new_playback_waveform(struct odj_deck *deck, odj_pipeline_node_t *decode_node,
                                               odj_waveform_style_t style, const odj_library_song_t *song,
                                               int32_t tex_frame, bool hires, double zoom_val);

// Lays the window out again for a new zoom and canvas width; the point buffer is reallocated and
// both render flags are set. ODJ_ERROR_SYS_ERROR (window unchanged) when memory runs out.
[[nodiscard]] odj_error_type_t odj_playback_waveform_resize_window(odj_pipeline_node_t *node, double zoom_val,
                                                                   int32_t screen_w);
