// Waveform nodes: the playback waveform that scrolls under a deck's play head and the thumbnail
// waveform of a whole song share one state record; both draw onto a canvas that their owner hands
// in (the UI's texture, or a pixel array in a test), so this area never touches the renderer.
#pragma once

#include <cstdint>

#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_file.h"
#include "oxeldj/signal/pipeline/odj_pipeline_node.h"

struct odj_deck;

typedef enum {
    ODJ_WAVEFORM_PLAYBACK = 0,
    ODJ_WAVEFORM_LIVE = 1,
} odj_waveform_type_t;

typedef enum {
    ODJ_WAVEFORM_SYM = 0,          // centred on the middle row
    ODJ_WAVEFORM_TOP_HALF = 1,     // rising from the bottom edge
    ODJ_WAVEFORM_BOTTOM_HALF = 2,  // hanging from the top edge
} odj_waveform_style_t;

// Where a waveform node draws: a w x h rectangle whose top-left corner is 0, 0. Opaque black and
// white are the only colours; the alert strip is the atlas's pattern for "no song here".
typedef struct odj_waveform_canvas odj_waveform_canvas_t;
struct odj_waveform_canvas {
    void *context;
    int32_t w;
    int32_t h;
    int32_t alert_h;  // rows of the alert-strip pattern
    void (*fill_black)(odj_waveform_canvas_t *canvas);
    // A white vertical line through rows y0 .. y1 (both inclusive, either order) of column x.
    void (*vline_white)(odj_waveform_canvas_t *canvas, int32_t x, int32_t y0, int32_t y1);
    // The alert-strip pattern over columns x .. x + w - 1, its top row at y; the pattern stays in
    // place on the screen (column x shows the pattern's column x modulo its width).
    void (*alert_strip)(odj_waveform_canvas_t *canvas, int32_t x, int32_t w, int32_t y);
};

typedef struct odj_waveform_state {
    odj_waveform_type_t type;  // not set
    odj_waveform_style_t style;
    uint8_t *point_buf;     // owned: the window's points (playback) or every point (thumbnail)
    int32_t point_buf_len;  // not used
    // The window in song samples; win_pcm_sample_head is the position shown at the centre.
    double win_pcm_sample_head;
    double win_fwd_pcm_sample_count;   // not used
    double win_back_pcm_sample_count;  // not used
    double win_pcm_sample_count;       // not used
    double samples_per_point;
    // The window in points.
    double win_point_head;
    int32_t win_back_point_count;
    int32_t win_fwd_point_count;
    int32_t win_point_count;
    double points_per_pixel;
    // The window in pixels.
    int32_t win_pixel_head;
    int32_t win_back_pixel_count;
    int32_t win_fwd_pixel_count;
    int32_t win_pixel_count;
    double samples_per_pixel;
    odj_waveform_header_t *waveform_header;     // owned
    int waveform_fd;                            // the open file; -1 when closed
    uint8_t has_hires;                          // sample mode allowed when zoomed in to 1 or closer
    void *kernel;                               // not used
    struct odj_deck *deck;                      // not owned
    odj_pipeline_node_t *audio_decode_node;     // the deck's decode node, not owned
    odj_pipeline_node_t *waveform_decode_node;  // not used
    double zoom_val;                            // points per pixel
    double render_scale;                        // not used
    int32_t render_frame;                       // not used
    uint8_t needs_render;
    uint8_t needs_full_render;
    int32_t render_new_pixels;  // columns scrolled since the last render
    // Draws the node onto the canvas and clears both render flags.
    void (*render)(odj_pipeline_node_t *node, odj_waveform_canvas_t *canvas);
} odj_waveform_state_t;

inline odj_waveform_state_t *odj_waveform_state(odj_pipeline_node_t *node) {
    return node ? static_cast<odj_waveform_state_t *>(node->state) : nullptr;
}

// Calls the node's render; skipped for a node without one.
inline void odj_waveform_render(odj_pipeline_node_t *node, odj_waveform_canvas_t *canvas) {
    odj_waveform_state_t *s = odj_waveform_state(node);
    if (s && s->render) s->render(node, canvas);
}

// A node over an opened waveform file (odj_waveform_open): its state holds the header, the
// samples per point and the open file; the node's deinit frees them, closes the file and frees the
// point buffer the kind adds. nullptr when the file does not open or memory runs out.
odj_pipeline_node_t *odj_new_waveform_node_for_file(const char *filepath);

// A white column of `height` rows in the style's place (at least one row for any height above 0,
// never outside the canvas); nothing for a height of 0 or less.
void odj_waveform_draw_column(odj_waveform_canvas_t *canvas, odj_waveform_style_t style, int32_t x, double height);
