#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "oxeldj/signal/pipeline/node/audio/decode/odj_decode_node.h"
#include "oxeldj/signal/pipeline/odj_pipeline_deck_port.h"
#include "oxeldj/system/odj_stores.h"

namespace {

// A window wider than this many points is refused like one that cannot be allocated.
constexpr double kMaxWindowPoints = double(1 << 26);
// Full scale of a sample spans this many rows each way in sample mode.
constexpr double kSampleRowsPerUnit = 12.0;
// The alert strip of sample mode sits this far above the middle row.
constexpr int32_t kSampleAlertLift = 5;

// The points or frames a column at `pos` stands for: `width` of them centred on it, or the
// nearest one when that span holds no whole index.
struct Span {
    int64_t lo, hi;
};
Span span_around(double pos, double width) {
    Span s{int64_t(std::ceil(pos - width / 2.0)), int64_t(std::floor(pos + width / 2.0))};
    if (s.lo > s.hi) s.lo = s.hi = std::llround(pos);
    return s;
}

int32_t half_of(int32_t w) { return int32_t(std::lround(w / 2.0)); }

// The columns of the alert strip, gathered into runs as the columns go by left to right.
class AlertRuns {
public:
    AlertRuns(odj_waveform_canvas_t *canvas, int32_t y) : canvas_(canvas), y_(y) {}
    void column(int32_t x, bool alert) {
        if (alert && start_ < 0) start_ = x;
        if (!alert) flush(x);
    }
    void flush(int32_t end) {
        if (start_ >= 0) canvas_->alert_strip(canvas_, start_, end - start_, y_);
        start_ = -1;
    }

private:
    odj_waveform_canvas_t *canvas_;
    int32_t y_;
    int32_t start_ = -1;
};

int32_t pixel_head_of(const odj_waveform_state_t *s) {
    const double px = std::round(s->win_point_head / s->points_per_pixel);
    return int32_t(std::clamp(px, double(INT32_MIN), double(INT32_MAX)));
}

// Extra points read on each side of the window: the outermost columns look half a pixel beyond it.
int32_t margin_points(double zoom) { return int32_t(std::ceil(zoom / 2.0)) + 1; }

// Lays the window out for a zoom and a canvas width; false (nothing changed) when the zoom is not
// above 0, the width is not positive or the point buffer cannot be had.
bool lay_out(odj_waveform_state_t *s, double zoom, int32_t w) {
    if (!(zoom > 0.0) || w <= 0) return false;
    const int32_t half = half_of(w);
    const double back_points = std::round(zoom * half);
    const double len = 2.0 * back_points + 2.0 * margin_points(zoom);
    if (!(len <= kMaxWindowPoints)) return false;
    uint8_t *buf = new (std::nothrow) uint8_t[size_t(len)]();
    if (!buf) return false;
    delete[] s->point_buf;
    s->point_buf = buf;
    s->point_buf_len = int32_t(len);
    s->zoom_val = zoom;
    s->points_per_pixel = zoom;
    s->win_back_pixel_count = s->win_fwd_pixel_count = half;
    s->win_pixel_count = 2 * half;
    s->win_back_point_count = s->win_fwd_point_count = int32_t(back_points);
    s->win_point_count = 2 * int32_t(back_points);
    s->samples_per_pixel = zoom * s->samples_per_point;
    s->win_point_head = s->win_pcm_sample_head / s->samples_per_point;
    s->win_pixel_head = pixel_head_of(s);
    s->needs_render = s->needs_full_render = 1;
    return true;
}

odj_error_type_t move_window(odj_pipeline_node_t *node, double offset) {
    odj_waveform_state_t *s = odj_waveform_state(node);
    if (!s) return ODJ_ERROR_SYS_ERROR;
    s->win_pcm_sample_head += offset;
    s->win_point_head = s->win_pcm_sample_head / s->samples_per_point;
    const int32_t px = pixel_head_of(s);
    if (px != s->win_pixel_head) {
        const int64_t scrolled = int64_t(s->render_new_pixels) + px - s->win_pixel_head;
        s->render_new_pixels = int32_t(std::clamp<int64_t>(scrolled, INT32_MIN, INT32_MAX));
        s->needs_render = s->needs_full_render = 1;
        s->win_pixel_head = px;
    }
    return ODJ_ERROR_OKAY;
}

odj_error_type_t reset_window(odj_pipeline_node_t *, double) { return ODJ_ERROR_OKAY; }

void update_wait(odj_pipeline_node_t *node) {
    odj_waveform_state_t *s = odj_waveform_state(node);
    if (!s) return;
    const odj_pipeline_deck_port_t *decks = odj_pipeline_deck_port();
    if (s->deck && decks && decks->published_head) {
        const double head = decks->published_head(s->deck);
        if (std::fabs(head - s->win_pcm_sample_head) > odj_eps) move_window(node, head - s->win_pcm_sample_head);
    }
    s->needs_render = 1;
}

int32_t alert_row(const odj_waveform_state_t *s, const odj_waveform_canvas_t *c, int32_t sym_row) {
    switch (s->style) {
    case ODJ_WAVEFORM_TOP_HALF: return c->h - c->alert_h;
    case ODJ_WAVEFORM_BOTTOM_HALF: return 0;
    case ODJ_WAVEFORM_SYM: break;
    }
    return sym_row;
}

// Columns from the song's playback waveform file.
void render_points(odj_waveform_state_t *s, odj_waveform_canvas_t *c) {
    const int32_t w = c->w;
    const int64_t frames = s->waveform_header->frame_count;
    const double head = s->win_point_head;
    AlertRuns alert(c, alert_row(s, c, c->h / 2 - c->alert_h / 2));
    if (frames <= 0 || head < -s->win_point_count / 2.0 || head > double(frames) + s->win_point_count / 2.0) {
        alert.column(0, true);
        alert.flush(w);
        return;
    }
    const int64_t first = int64_t(std::floor(head)) - s->win_back_point_count - margin_points(s->points_per_pixel);
    const int64_t last = first + s->point_buf_len - 1;
    odj_waveform_read_points(s->waveform_fd, s->waveform_header, first, s->point_buf_len, s->point_buf);
    const double norm = s->waveform_header->norm_val;
    for (int32_t x = 0; x < w; ++x) {
        const Span span = span_around(head + (x - w / 2) * s->points_per_pixel, s->points_per_pixel);
        const bool outside = span.hi < 0 || span.lo >= frames;
        alert.column(x, outside);
        if (outside || norm <= 0.0) continue;
        uint8_t value = 0;
        for (int64_t i = std::max(span.lo, first); i <= std::min(span.hi, last); ++i)
            value = std::max(value, s->point_buf[i - first]);
        odj_waveform_draw_column(c, s->style, x, std::min(value / norm, 1.0) * (c->h / 2.0));
    }
    alert.flush(w);
}

// Columns from the decode node's display copy: the smallest and largest sample of channel 0
// around each column's place in the decode window.
void render_samples(odj_waveform_state_t *s, const odj_decode_node_state_t *dec, odj_waveform_canvas_t *c) {
    const int32_t w = c->w;
    const double mid = c->h / 2.0;
    const int chans = std::max(1, int(dec->channel_count));
    // The copy holds 4 x W floats, of which the window takes channel_count x W.
    const int64_t frames = std::min<int64_t>(dec->win_sample_count, 4 * int64_t(dec->win_sample_count) / chans);
    const double centre = double(dec->win_sample_count / 2);
    const double spp = s->samples_per_pixel;
    AlertRuns alert(c, alert_row(s, c, c->h / 2 - kSampleAlertLift));
    for (int32_t x = 0; x < w; ++x) {
        const double offset = (x - w / 2) * spp;
        const double pos = dec->ui_head.origin_d + offset;
        const bool outside = pos < 0.0 || pos > dec->song_pcm_duration;
        alert.column(x, outside);
        if (outside) continue;
        const Span span = span_around(centre + offset, spp);
        const int64_t lo = std::max<int64_t>(span.lo, 0), hi = std::min<int64_t>(span.hi, frames - 1);
        if (lo > hi) continue;
        float low = dec->ui_buffer[lo * chans], high = low;
        for (int64_t i = lo + 1; i <= hi; ++i) {
            low = std::min(low, dec->ui_buffer[i * chans]);
            high = std::max(high, dec->ui_buffer[i * chans]);
        }
        if (low == 0.0f && high == 0.0f) continue;
        const double bottom = c->h - 1;
        c->vline_white(c, x, int32_t(std::lround(std::clamp(mid + kSampleRowsPerUnit * high, 0.0, bottom))),
                       int32_t(std::lround(std::clamp(mid + kSampleRowsPerUnit * low, 0.0, bottom))));
    }
    alert.flush(w);
}

void render(odj_pipeline_node_t *node, odj_waveform_canvas_t *canvas) {
    odj_waveform_state_t *s = odj_waveform_state(node);
    if (!s || !canvas || canvas->w <= 0 || canvas->h <= 0) return;
    // The owner sets zoom_val to zoom: the window follows it (and the canvas width) here; when the
    // new layout cannot be had the old one stays.
    if (s->zoom_val != s->points_per_pixel || 2 * half_of(canvas->w) != s->win_pixel_count)
        lay_out(s, s->zoom_val, canvas->w);
    odj_decode_node_state_t *dec = odj_decode_node_state(s->audio_decode_node);
    if (s->has_hires && s->points_per_pixel <= 1.0 && dec && dec->ui_buffer) {
        // The copy is complete only once the pipeline thread has lowered the request; until then
        // the canvas keeps its picture and the node keeps asking to render.
        if (dec->ui_buffer_req.load(std::memory_order_acquire) != 0) return;
        canvas->fill_black(canvas);
        render_samples(s, dec, canvas);
        if (dec->install_ui_buffer) dec->install_ui_buffer(s->audio_decode_node);  // the next copy
    } else {
        canvas->fill_black(canvas);
        render_points(s, canvas);
    }
    s->needs_render = s->needs_full_render = 0;
    s->render_new_pixels = 0;
}

}  // namespace

odj_pipeline_node_t *odj_new_playback_waveform(struct odj_deck *deck, odj_pipeline_node_t *decode_node,
                                               odj_waveform_style_t style, const odj_library_song_t *song,
                                               int32_t tex_frame, bool hires, double zoom_val) {
    if (!song || !song->entity_id[0] || !(zoom_val > 0.0) || tex_frame <= 0) return nullptr;
    const std::string id(song->entity_id, strnlen(song->entity_id, sizeof song->entity_id));
    odj_pipeline_node_t *node =
        odj_new_waveform_node_for_file((std::string(odj_stores().playback_waveform_dir) + "/" + id).c_str());
    if (!node) return nullptr;
    odj_waveform_state_t *s = odj_waveform_state(node);
    if (!lay_out(s, zoom_val, tex_frame)) {
        node->deinit(node);
        return nullptr;
    }
    node->update_wait = update_wait;
    node->move_window = move_window;
    node->reset_window = reset_window;
    s->render = render;
    s->style = style;
    s->deck = deck;
    s->audio_decode_node = decode_node;
    odj_decode_node_state_t *dec = odj_decode_node_state(decode_node);
    s->has_hires = hires && dec;
    if (dec && dec->install_ui_buffer) dec->install_ui_buffer(decode_node);
    return node;
}

odj_error_type_t odj_playback_waveform_resize_window(odj_pipeline_node_t *node, double zoom_val, int32_t screen_w) {
    odj_waveform_state_t *s = odj_waveform_state(node);
    return s && lay_out(s, zoom_val, screen_w) ? ODJ_ERROR_OKAY : ODJ_ERROR_SYS_ERROR;
}
