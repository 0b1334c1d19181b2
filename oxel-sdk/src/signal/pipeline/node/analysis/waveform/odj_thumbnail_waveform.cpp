#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_thumbnail_waveform.h"

#include <unistd.h>

#include <cmath>
#include <new>

namespace {

void render(odj_pipeline_node_t *node, odj_waveform_canvas_t *canvas) {
    odj_waveform_state_t *s = odj_waveform_state(node);
    if (!s || !canvas || canvas->w <= 0 || canvas->h <= 0) return;
    canvas->fill_black(canvas);
    const int32_t frames = s->waveform_header->frame_count;
    const double norm = s->waveform_header->norm_val;
    if (frames > 0 && norm > 0.0) {
        // Positions add up in single precision; several points may share a column, and one
        // rounded up past the right edge is left out (draw_column draws nothing there).
        const float step = float(canvas->w) / float(frames);
        float at = 0.0f;
        for (int32_t i = 0; i < frames; ++i, at += step)
            odj_waveform_draw_column(canvas, ODJ_WAVEFORM_TOP_HALF, int32_t(std::lround(at)),
                                     canvas->h * (s->point_buf[i] / norm));
    }
    s->needs_render = s->needs_full_render = 0;
}

}  // namespace

odj_pipeline_node_t *odj_new_thumbnail_waveform(const char *filepath) {
    odj_pipeline_node_t *node = odj_new_waveform_node_for_file(filepath);
    if (!node) return nullptr;
    odj_waveform_state_t *s = odj_waveform_state(node);
    const int32_t frames = s->waveform_header->frame_count;
    s->point_buf = new (std::nothrow) uint8_t[size_t(frames) + 1]();
    if (!s->point_buf) {
        node->deinit(node);
        return nullptr;
    }
    // Every point is read now, so the file need not stay open.
    odj_waveform_read_points(s->waveform_fd, s->waveform_header, 0, frames, s->point_buf);
    close(s->waveform_fd);
    s->waveform_fd = -1;
    s->point_buf_len = frames;
    s->style = ODJ_WAVEFORM_TOP_HALF;
    s->render = render;
    s->needs_render = s->needs_full_render = 1;
    return node;
}
