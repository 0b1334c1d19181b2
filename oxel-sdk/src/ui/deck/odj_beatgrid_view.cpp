#include "oxeldj/ui/deck/odj_beatgrid_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_xport_deck.h"
#include "oxeldj/signal/math/odj_signal_math.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_flag_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/deck/odj_deck_overlay_scale.h"

namespace {

// A grid count this close to a mark lies on it (counts come from sample positions).
constexpr double kEps = 0.00001;
// Zoomed out further, the stations show no ticks: beats would crowd their small waveforms.
constexpr double kPlaybackZoomLimit = 20.0;
constexpr double kBeat = 0.25;

// The edit grid's step by zoom: below each zoom its step in grid units (a grid unit is a bar).
struct zoom_step_t {
    double below;
    double step;
};
constexpr zoom_step_t kEditSteps[] = {
    {1.032, 1.0 / 16}, {2.074, 1.0 / 8}, {4.9, 1.0 / 4}, {23.0, 1.0}, {125.0, 4.0}, {303.0, 16.0}, {535.0, 32.0},
};
constexpr double kEditWidestStep = 64.0;
static_assert(std::is_sorted(std::begin(kEditSteps), std::end(kEditSteps),
                             [](const zoom_step_t &a, const zoom_step_t &b) { return a.below < b.below; }));

odj_beatgrid_view_state_t *grid_of(odj_view_t *view) { return odj_view_state_of<odj_beatgrid_view_state_t>(view); }

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

// The grid as a view of width w sees it this frame, all in grid units: the head sits at column
// `half`, one column spans `per_pixel`.
struct grid_window_t {
    double head;
    double per_pixel;
    double half;
    double earliest() const { return head - half * per_pixel; }
    double latest() const { return head + half * per_pixel; }
    double x_of(double g) const { return half - (head - g) / per_pixel; }
};

// False when there is nothing to place a grid count by: no zoom, no BPM (every count would be 0
// and every column the same count).
bool make_window(double head, double zoom, double bpm, float w, grid_window_t *out) {
    if (!positive(zoom) || !positive(bpm)) return false;
    const double per_pixel =
        odj_signal_beatgrid_count_for_pcm_count(ODJ_SIGNAL_SAMPLE_RATE, odj_overlay_samples_per_column(zoom), bpm);
    if (!positive(per_pixel) || !std::isfinite(head)) return false;
    *out = {head, per_pixel, double(w) / 2};
    return true;
}

// The window over the song the view was made for, and the grid count of the song's end. False
// for a song without a BPM or without length.
bool song_window(const odj_beatgrid_view_state_t *s, float w, grid_window_t *win, double *song_end) {
    const odj_library_performance_t *perf = s->song ? s->song->performance : nullptr;
    if (!perf || perf->sample_length <= 0) return false;
    const double bpm = perf->bpm, start = perf->beat_grid_start_sample;
    const double head = odj_signal_beatgrid_count_for_pcm_count(
        ODJ_SIGNAL_SAMPLE_RATE, odj_dj_deck_published_head_origin(s->deck) - start, bpm);
    if (!make_window(head, s->zoom_val, bpm, w, win)) return false;
    *song_end = odj_signal_beatgrid_count_for_pcm_count(ODJ_SIGNAL_SAMPLE_RATE, perf->sample_length - start, bpm);
    return true;
}

// Calls f(g) for the multiples g of `step` from the first at or after `from` (none before the
// grid's origin) while below `to`. Marks closer than a column would pile onto one another, so the
// step doubles (staying on the grid) until they are a column apart: however far the window
// reaches, no more than the view's columns are visited.
template <typename F>
void for_each_step(const grid_window_t &win, double from, double to, double step, F &&f) {
    if (!positive(step)) return;
    while (step < win.per_pixel) step *= 2;
    if (!std::isfinite(step)) return;
    double first = step * std::ceil(from / step);
    if (first < 0.0001) first = 0;
    const double span = std::ceil((to - first) / step);
    if (!(span > 0)) return;
    const long count = long(std::min(span, 2 * win.half + 2));
    for (long i = 0; i < count; ++i) {
        const double g = first + double(i) * step;
        if (g >= to) return;
        f(g);
    }
}

odj_view_t *add_sprite(odj_view_t *view, odj_ui_asset_t id, double x, float y) {
    odj_view_t *sprite = odj_new_asset_view_at(odj_ui_assets[id], nullptr, {float(std::round(x)), y});
    if (sprite) odj_add_subview(view, sprite);
    return sprite;
}

// A numbered bar: its line and a flag with the bar's number counted from 1.
void add_bar(odj_view_t *view, double g, double x) {
    add_sprite(view, ODJ_UI_ASSET_BG_MARK_BAR, x - 2, -1);
    char number[16];
    std::snprintf(number, sizeof number, "%d", int(std::min(std::round(g), 1e9)) + 1);
    number[3] = '\0';  // the flag has room for three digits
    odj_view_t *flag = odj_new_flag_view(ODJ_FLAG_TYPE_BAR, number);
    if (!flag) return;
    flag->frame.x = float(std::round(x - 1));
    flag->frame.y = std::round(view->frame.h / 2) - 6;
    odj_add_subview(view, flag);
}

void draw_edit(odj_view_t *view, odj_view_clip_t *) {
    odj_remove_all_subviews_of(view);
    const odj_beatgrid_view_state_t *s = grid_of(view);
    grid_window_t win;
    double song_end;
    if (!song_window(s, view->frame.w, &win, &song_end)) return;
    const double step = odj_beatgrid_edit_step_for_zoom(s->zoom_val);
    for_each_step(win, win.earliest(), std::min(song_end, win.latest()), step, [&](double g) {
        const double x = win.x_of(g) + view->frame.x;
        switch (odj_beatgrid_mark_for_count(g)) {
        case ODJ_BEATGRID_MARK_ORIGIN: add_sprite(view, ODJ_UI_ASSET_BG_MARK_ORIGIN, x - 1, 0); return;
        case ODJ_BEATGRID_MARK_16TH:
        case ODJ_BEATGRID_MARK_8TH:
        case ODJ_BEATGRID_MARK_QUARTER:
        case ODJ_BEATGRID_MARK_WHOLE: add_sprite(view, ODJ_UI_ASSET_BG_MARK_ARROW, x - 2, 0); return;
        case ODJ_BEATGRID_MARK_BAR_N: add_bar(view, g, x); return;
        default: return;
        }
    });
}

// A tick per beat on the view's row: a white line three pixels high between black ones, black
// dots above and below. Columns count from the screen's left edge.
void draw_ticks(const grid_window_t &win, odj_view_clip_t *clip) {
    SDL_Renderer *r = odj_renderer();
    if (!r) return;
    const int y = int(clip->screen.y);
    for_each_step(win, win.earliest(), win.latest(), kBeat, [&](double g) {
        const int x = int(std::lround(win.x_of(g)));
        pixelColor(r, Sint16(x), Sint16(y - 2), kBlack);
        pixelColor(r, Sint16(x), Sint16(y + 2), kBlack);
        vlineColor(r, Sint16(x - 1), Sint16(y - 1), Sint16(y + 1), kBlack);
        vlineColor(r, Sint16(x + 1), Sint16(y - 1), Sint16(y + 1), kBlack);
        vlineColor(r, Sint16(x), Sint16(y - 1), Sint16(y + 1), kWhite);
    });
}

void draw_playback(odj_view_t *view, odj_view_clip_t *clip) {
    const odj_beatgrid_view_state_t *s = grid_of(view);
    if (!(s->zoom_val <= kPlaybackZoomLimit)) return;
    grid_window_t win;
    double song_end;
    if (song_window(s, view->frame.w, &win, &song_end)) draw_ticks(win, clip);
}

// The transport deck's bars at its set BPM; its position is kept in bars already.
void draw_xport(odj_view_t *view, odj_view_clip_t *clip) {
    const odj_beatgrid_view_state_t *s = grid_of(view);
    odj_xport_deck_state_t *x = odj_xport_deck_state(s->deck);
    if (!x) return;
    grid_window_t win;
    if (make_window(x->transport_bg.load(), s->zoom_val, x->set_bpm.load(), view->frame.w, &win)) draw_ticks(win, clip);
}

odj_view_t *new_grid_view(const odj_rect_t *frame, odj_beatgrid_style_t style, struct odj_deck *deck,
                          const odj_library_song_t *song, double zoom, odj_view_draw_fn draw) {
    odj_view_t *view = odj_new_view_with_state<odj_beatgrid_view_state_t>(frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_BEATGRID;
    *grid_of(view) = {style, deck, song, zoom};
    view->draw = draw;
    return view;
}

bool near(double a, double b) { return std::fabs(a - b) < kEps; }

}  // namespace

odj_beatgrid_mark_t odj_beatgrid_mark_for_count(double count) {
    if (!std::isfinite(count)) return ODJ_BEATGRID_MARK_NONE;
    if (std::fabs(count) < kEps) return ODJ_BEATGRID_MARK_ORIGIN;
    const double bar = std::round(count);
    if (near(count, bar)) return std::fmod(bar, 8.0) == 0 ? ODJ_BEATGRID_MARK_BAR_N : ODJ_BEATGRID_MARK_WHOLE;
    const double f = count - std::floor(count);
    for (double beat : {0.25, 0.5, 0.75})
        if (near(f, beat)) return ODJ_BEATGRID_MARK_QUARTER;
    for (double half_beat : {0.125, 0.375, 0.625, 0.875})
        if (near(f, half_beat)) return ODJ_BEATGRID_MARK_8TH;
    return ODJ_BEATGRID_MARK_16TH;
}

double odj_beatgrid_edit_step_for_zoom(double zoom_val) {
    for (const zoom_step_t &z : kEditSteps)
        if (zoom_val < z.below) return z.step;
    return kEditWidestStep;
}

odj_view_t *odj_new_edit_beatgrid_view(const odj_rect_t *frame, odj_beatgrid_style_t style, struct odj_deck *deck,
                                       const odj_library_song_t *song, double zoom) {
    return new_grid_view(frame, style, deck, song, zoom, draw_edit);
}

odj_view_t *odj_new_playback_beatgrid_view(const odj_rect_t *frame, odj_beatgrid_style_t style, struct odj_deck *deck,
                                           const odj_library_song_t *song, double zoom) {
    return new_grid_view(frame, style, deck, song, zoom, draw_playback);
}

odj_view_t *odj_new_xport_beatgrid_view(const odj_rect_t *frame, odj_beatgrid_style_t style, struct odj_deck *deck,
                                        double zoom) {
    return new_grid_view(frame, style, deck, nullptr, zoom, draw_xport);
}

odj_beatgrid_view_state_t *odj_beatgrid_view_state(odj_view_t *view) {
    // The loop overlay shares the view type, not the state.
    const bool grid = view && (view->draw == draw_edit || view->draw == draw_playback || view->draw == draw_xport);
    return grid ? grid_of(view) : nullptr;
}
