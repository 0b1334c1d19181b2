// The decoder debug view: the editing deck's decode window around the play head, drawn every frame
// from the still the deck's pipeline thread takes on request (odj_deck_decode_snapshot.h): the
// window's ends, the head as numbers, the beat grid in play time, and each layer with its packets
// and its discontinuity points, over the playback waveform. The encoders zoom, skip and toggle a
// loop, so the decoder's discontinuities can be watched as they happen.
//
// Nothing here follows the decode node's lists: its pipeline thread frees layers and packets as the
// window moves. The view holds the deck while it is open, so the deck's still outlives every read.
#include <SDL2/SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include "editors/lib_mark_edit.h"
#include "editors/lib_song_debug_view.h"
#include "editors/lib_song_edit.h"
#include "library/lib_menu_support.h"
#include "oxeldj/gen2/deck/odj_deck_extension.h"
#include "oxeldj/gen2/deck/odj_dj_deck_discon.h"
#include "oxeldj/signal/pipeline/node/analysis/waveform/odj_playback_waveform.h"
#include "oxeldj/ui/asset/odj_ui_assets.h"
#include "oxeldj/ui/deck/odj_beatgrid_view.h"
#include "oxeldj/ui/deck/odj_loop_view.h"
#include "oxeldj/ui/deck/odj_waveform_view.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_modal_view.h"

namespace lib_song_debug {
namespace {

using odj_gen2::odj_decode_snapshot_t;

constexpr odj_rect_t kWaveformFrame{0, 37, 128, 20};
// The deck's overlays sit on the row below the display: they follow the zoom but show nothing.
constexpr odj_rect_t kBelowScreenFrame{0, 64, 128, 3};
constexpr odj_rect_t kHeadLineFrame{59, 47, 1, 10};

constexpr double kOpeningZoom = 1.0;
constexpr double kLoopSamples = 20003;

constexpr int kScreenW = 128;
constexpr double kHeadColumn = 64;
constexpr int kWindowBarY = 20;
constexpr int kWindowEdgeBottom = 40;
constexpr int kGridY = 17;
constexpr int kFirstLayerY = 23;
constexpr int kLayerPitch = 3;
// The grid is walked in sixteenths of a bar; a window holds a few hundred of them at any tempo a
// song is given, and never more than this many are looked at.
constexpr double kGridStep = 1.0 / 16;
constexpr int kGridWalkLimit = 4096;

constexpr uint32_t kDebugWhite = 0xFFFFFFFF;
constexpr uint32_t kWindowEdgeColour = 0xFF330000;  // packed as the renderer's primitives take it

struct label_place_t {
    odj_view_t *song_debug_view_state_t::*label;
    float x;
    float y;
};
constexpr label_place_t kWinStartLabel{&song_debug_view_state_t::label_3, 1, 0};
constexpr label_place_t kHeadTransportLabel{&song_debug_view_state_t::label_4, 50, 0};
constexpr label_place_t kHeadOriginLabel{&song_debug_view_state_t::label_5, 50, 6};
constexpr label_place_t kWinEndLabel{&song_debug_view_state_t::label_6, 90, 0};
constexpr label_place_t kLabels[] = {kWinStartLabel, kHeadTransportLabel, kHeadOriginLabel, kWinEndLabel};

// ---- Drawing ---------------------------------------------------------------------------------------------
// Where the view's pixels go on the screen, and the still's play-time scale.
struct debug_canvas_t {
    SDL_Renderer *r;
    int x0;
    int y0;
    double head;
    double per_pixel;

    // The column of play-time position `p`, kept just off either edge (far positions stay drawable).
    int column(double p) const {
        const double x = std::round(kHeadColumn + (p - head) / per_pixel);
        if (!(x > -1)) return -1;  // NaN too
        return int(std::min(x, double(kScreenW)));
    }
    void pixel(int x, int y, uint32_t colour) const {
        if (x >= 0 && x < kScreenW) pixelColor(r, Sint16(x0 + x), Sint16(y0 + y), colour);
    }
    void hline(int xa, int xb, int y, uint32_t colour) const {
        if (xa > xb) std::swap(xa, xb);
        if (xb < 0 || xa >= kScreenW) return;
        hlineColor(r, Sint16(x0 + std::max(xa, 0)), Sint16(x0 + std::min(xb, kScreenW - 1)), Sint16(y0 + y), colour);
    }
    void vline(int x, int ya, int yb, uint32_t colour) const {
        if (x >= 0 && x < kScreenW) vlineColor(r, Sint16(x0 + x), Sint16(y0 + ya), Sint16(y0 + yb), colour);
    }
};

void draw_window_bar(const debug_canvas_t &c, const odj_decode_snapshot_t &still) {
    const int start = c.column(still.win_start), end = c.column(still.win_end);
    c.pixel(int(kHeadColumn), kWindowBarY - 1, kDebugWhite);
    c.vline(start, kWindowBarY, kWindowEdgeBottom, kWindowEdgeColour);
    c.vline(end, kWindowBarY, kWindowEdgeBottom, kWindowEdgeColour);
    c.hline(start, end, kWindowBarY, kDebugWhite);
}

// Rows of a mark above the grid's row: every bar and half bar three, every other beat two.
int mark_height(odj_beatgrid_mark_t mark) {
    switch (mark) {
    case ODJ_BEATGRID_MARK_ORIGIN:
    case ODJ_BEATGRID_MARK_HALF:
    case ODJ_BEATGRID_MARK_WHOLE:
    case ODJ_BEATGRID_MARK_BAR_N: return 3;
    case ODJ_BEATGRID_MARK_QUARTER: return 2;
    default: return 0;
    }
}

// The grid in play time, from the first sixteenth inside the window to the window's end. A song
// without a grid has no marks.
void draw_grid(const debug_canvas_t &c, const odj_decode_snapshot_t &still) {
    const double unit = still.grid_unit_samples;
    if (!(unit > 0) || !std::isfinite(still.win_start_bg)) return;
    const double first = std::ceil(still.win_start_bg / kGridStep) * kGridStep;
    for (int i = 0; i < kGridWalkLimit; ++i) {
        const double g = first + i * kGridStep;
        const double p = still.win_start + (g - still.win_start_bg) * unit;
        if (!(p < still.win_end)) return;
        if (!(p > still.win_start)) continue;
        const int x = c.column(p);
        for (int k = 0; k < mark_height(odj_beatgrid_mark_for_count(g)); ++k)
            c.pixel(x, kGridY + 1 - 2 * k, kDebugWhite);
    }
}

void draw_layers(const debug_canvas_t &c, const odj_decode_snapshot_t &still) {
    for (int i = 0; i < still.layer_count && i < odj_gen2::ODJ_DECODE_SNAPSHOT_LAYER_MAX; ++i) {
        const odj_gen2::odj_decode_snapshot_layer_t &layer = still.layers[i];
        const int y = kFirstLayerY + kLayerPitch * i;
        const int end = std::min(layer.first_packet + layer.packet_count, still.packet_count);
        for (int k = std::max(layer.first_packet, 0); k < end; ++k) {
            const int xa = c.column(still.packets[k].start), xb = c.column(still.packets[k].end);
            c.hline(xa, xb, y, kDebugWhite);
            c.pixel(xa, y - 1, kDebugWhite);
            c.pixel(xb, y - 1, kDebugWhite);
        }
        for (double point : layer.points) c.pixel(c.column(point), y + 1, kDebugWhite);
    }
}

// ---- Labels ----------------------------------------------------------------------------------------------
// The label shows `text` at its place: made anew when the text has changed.
void show_label(odj_view_t *view, song_debug_view_state_t *s, const label_place_t &place, const char *text) {
    odj_view_t *&label = s->*place.label;
    if (label && std::strcmp(static_cast<odj_label_state_t *>(label->state)->str, text) == 0) return;
    if (label) odj_remove_subview_of(view, label);
    label = odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kDebugWhite);
    if (!label) return;
    label->frame.x = place.x;
    label->frame.y = place.y;
    odj_add_subview(view, label);
}

void clear_labels(odj_view_t *view, song_debug_view_state_t *s) {
    for (const label_place_t &place : kLabels) {
        odj_view_t *&label = s->*place.label;
        if (label) odj_remove_subview_of(view, label);
        label = nullptr;
    }
}

void show_numbers(odj_view_t *view, song_debug_view_state_t *s) {
    const odj_decode_snapshot_t &still = s->snapshot;
    const int64_t numbers[] = {std::llround(still.win_start), std::llround(still.head_transport), still.head_origin_i,
                               std::llround(still.win_end)};
    static_assert(std::size(numbers) == std::size(kLabels));
    for (size_t i = 0; i < std::size(kLabels); ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%" PRId64, numbers[i]);
        show_label(view, s, kLabels[i], text);
    }
}

// ---- The deck's views ------------------------------------------------------------------------------------
// The waveform, the overlays and the head line, once the deck's decode node is there: before, the
// view is black all over.
void make_deck_views(odj_view_t *view, song_debug_view_state_t *s) {
    s->deck_views_made = true;
    odj_pipeline_node_t *decode = s->deck_state->decode_node;
    s->waveform_view =
        odj_new_playback_waveform_view(&kWaveformFrame, ODJ_WAVEFORM_SYM, s->deck, decode, s->song, true, s->zoom_val);
    if (s->waveform_view) odj_add_bottom_subview_to(view, s->waveform_view);
    s->beatgrid_view = odj_new_playback_beatgrid_view(&kBelowScreenFrame, ODJ_BEATGRID_STYLE_STATION_1_PLAYBACK,
                                                      s->deck, s->song, s->zoom_val);
    if (s->beatgrid_view) odj_add_subview(view, s->beatgrid_view);
    s->loop_view = odj_new_loop_view(&kBelowScreenFrame, s->deck, ODJ_LOOP_VIEW_TYPE_PLAYBACK, s->zoom_val);
    if (odj_loop_view_state_t *loop = odj_loop_view_state(s->loop_view)) {
        loop->draw_y = kBelowScreenFrame.y;  // its line too stays below the display
        odj_add_subview(view, s->loop_view);
    }
    if (odj_view_t *head = odj_new_asset_view_in(ODJ_UI_ASSET_MIXER_DIV, kHeadLineFrame)) odj_add_subview(view, head);
}

bool deck_runs(const odj_deck_t *deck) {
    return deck->status.load(std::memory_order_acquire) == ODJ_DECK_STATUS_RUNNING;
}

void draw_debug(odj_view_t *view, odj_view_clip_t *clip) {
    odj_mark_edit_draw_background(view, clip);
    song_debug_view_state_t *s = song_debug_view_state(view);
    // Until the deck runs there is no decode node, and nothing of one is read.
    if (!s || !deck_runs(s->deck)) {
        if (s) clear_labels(view, s);
        return;
    }
    if (!s->deck_views_made) make_deck_views(view, s);
    (void)odj_gen2::odj_deck_take_decode_snapshot(s->deck, &s->snapshot);
    const odj_decode_snapshot_t &still = s->snapshot;
    SDL_Renderer *r = odj_renderer();
    if (!still.has_decode_node || !r) {
        clear_labels(view, s);
        return;
    }
    const debug_canvas_t c{r, int(clip->screen.x), int(clip->screen.y), still.head_transport, samples_per_pixel(s)};
    draw_window_bar(c, still);
    show_numbers(view, s);
    draw_grid(c, still);
    draw_layers(c, still);
}

// ---- Controls --------------------------------------------------------------------------------------------
void toggle_loop(song_debug_view_state_t *s) {
    std::printf("toggle loop: %p %p\n", static_cast<void *>(s->deck), static_cast<void *>(s->deck_state));
    std::fflush(stdout);
    odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(s->deck);
    if (!ext) return;
    if (ext->controls.loop_state.is_enabled)
        odj_gen2::odj_deck_disable_loop(s->deck);
    else
        odj_gen2::odj_deck_new_loop(s->deck, kLoopSamples, ext->controls.discon_quantize);
}

// A skip by `steps` of the deck's quantize step on the beat grid, measured with the grid of the
// last still (no skip for a song without a grid: it would go nowhere).
void skip(song_debug_view_state_t *s, int32_t steps) {
    odj_gen2::odj_deck_extension_t *ext = odj_gen2::odj_deck_extension(s->deck);
    if (!ext || !s->snapshot.has_decode_node) return;
    const odj_gen2::odj_deck_control_state_t &c = ext->controls;
    const double offset = s->snapshot.grid_unit_samples * double(steps) * c.discon_quantize_val;
    if (!std::isfinite(offset) || offset == 0) return;
    (void)odj_gen2::odj_deck_new_skip(
        s->deck, offset, c.discon_quantize ? odj_gen2::ODJ_DECK_SKIP_TYPE_QUANT : odj_gen2::ODJ_DECK_SKIP_TYPE_UNQUANT);
}

void handle_debug_event(odj_view_t *view, odj_control_event_t *event) {
    if (event->blocked) return;
    event->blocked = true;
    song_debug_view_state_t *s = song_debug_view_state(view);
    if (!s) return;
    switch (event->id) {
    case ODJ_UI_CONTROL_TONE_1_RELEASE_0: toggle_loop(s); break;
    case ODJ_UI_CONTROL_TONE_1_ADJUST_0:
        s->zoom_val = odj_mark_edit_zoom_after(s->zoom_val, event->i_val);
        odj_mark_edit_apply_zoom(s->deck, lib_mark_edit_set_scratch,
                                 {s->waveform_view, s->beatgrid_view, nullptr, s->loop_view}, s->zoom_val);
        break;
    case ODJ_UI_CONTROL_TONE_3_ADJUST_0: skip(s, event->i_val); break;
    case ODJ_UI_CONTROL_NAV_RELEASE_0: lib_pop_root(); break;
    default: break;
    }
}

void free_debug_state(odj_view_t *view) {
    auto *s = static_cast<song_debug_view_state_t *>(view->state);
    view->state = nullptr;
    if (!s) return;
    odj_deck_let_go(s->deck);
    delete s;
}

}  // namespace

double samples_per_pixel(const song_debug_view_state_t *s) {
    double per_point = ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT;
    const odj_waveform_view_state_t *wave = odj_waveform_view_state(s->waveform_view);
    const odj_waveform_state_t *node = wave ? odj_waveform_state(wave->waveform_node) : nullptr;
    if (node && node->waveform_header && node->waveform_header->samples_per_point > 0)
        per_point = node->waveform_header->samples_per_point;
    return per_point * s->zoom_val;
}

}  // namespace lib_song_debug

song_debug_view_state_t *song_debug_view_state(odj_view_t *view) {
    if (!view || view->draw != lib_song_debug::draw_debug) return nullptr;
    return static_cast<song_debug_view_state_t *>(view->state);
}

odj_view_t *new_song_debug_view(odj_deck_t *deck) {
    using namespace lib_song_debug;
    odj_dj_deck_state_t *dj = odj_dj_deck_state(deck);
    if (!dj || !odj_gen2::odj_deck_extension(deck)) return nullptr;
    std::unique_ptr<song_debug_view_state_t> owned(new (std::nothrow) song_debug_view_state_t{});
    if (!owned) return nullptr;
    song_debug_view_state_t *s = owned.get();
    s->song = dj->song;
    s->deck = deck;
    s->deck_state = dj;
    s->zoom_val = kOpeningZoom;
    s->waveform_points_per_pixel = ODJ_WAVEFORM_PLAYBACK_SAMPLES_PER_POINT * kOpeningZoom;

    odj_view_t *view = odj_mark_edit_new_modal(ODJ_CONTROL_MAP_STATION_1_EDIT_BEATGRID, owned.get(), free_debug_state,
                                               draw_debug, handle_debug_event);
    if (!view) return nullptr;
    (void)owned.release();
    odj_deck_hold(deck);
    return view;
}
