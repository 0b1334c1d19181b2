/*
 * Opens a waveform file, hands its descriptor and a heap copy of its header to a new pipeline
 * node, and separately draws single waveform columns on a canvas. Once stored in the node's state,
 * both resources are freed by the release hook given at creation.
 */
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_waveform_node.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

void release(odj_waveform_state_t *s) {
    delete[] s->point_buf;
    delete s->waveform_header;
    if (s->waveform_fd >= 0) close(s->waveform_fd);
}

}  // namespace

odj_pipeline_node_t *odj_new_waveform_node_for_file(const char *filepath) {
    odj_waveform_header_t header;
    const int fd = odj_waveform_open(filepath, &header);
    if (fd < 0) return nullptr;
    odj_pipeline_node_t *node = odj_new_pipeline_node_with_state<odj_waveform_state_t, release>();
    if (!node) {
        // No state holds the descriptor yet, so it must be closed here; after the store below,
        // cleanup goes through the node's deinit.
        close(fd);
        return nullptr;
    }
    odj_waveform_state_t *s = odj_waveform_state(node);
    s->waveform_fd = fd;
    s->samples_per_point = header.samples_per_point;
    s->waveform_header = new (std::nothrow) odj_waveform_header_t(header);
    if (!s->waveform_header) {
        node->deinit(node);
        return nullptr;
    }
    return node;
}

void odj_waveform_draw_column(odj_waveform_canvas_t *canvas, odj_waveform_style_t style, int32_t x, double height) {
    // Written as a negated comparison so that a NaN height is rejected too.
    if (!(height > 0.0) || x < 0 || x >= canvas->w || canvas->h <= 0) return;
    const int32_t bottom = canvas->h - 1;
    const double mid = canvas->h / 2.0;
    int32_t y0 = 0, y1 = 0;
    switch (style) {
    case ODJ_WAVEFORM_SYM:
        // Limiting in double before rounding keeps huge heights within int32_t. With h 100 and
        // height 10, the styles give rows 40 to 60, 90 to 99 and 0 to 9.
        y0 = int32_t(std::lround(std::max(mid - height, -1.0)));
        y1 = int32_t(std::lround(std::min(mid + height, double(canvas->h))));
        break;
    case ODJ_WAVEFORM_TOP_HALF:
        y0 = int32_t(std::lround(std::max(canvas->h - height, -1.0)));
        y1 = bottom;
        break;
    case ODJ_WAVEFORM_BOTTOM_HALF:
        y0 = 0;
        y1 = int32_t(std::lround(std::min(height, double(canvas->h)))) - 1;
        break;
    }
    canvas->vline_white(canvas, x, std::clamp(y0, 0, bottom), std::clamp(y1, 0, bottom));
}
