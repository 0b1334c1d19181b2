#include "oxeldj/ui/deck/odj_loop_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>

#include "oxeldj/signal/deck/odj_dj_deck.h"
#include "oxeldj/signal/deck/odj_dj_deck_readout.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/deck/odj_deck_overlay_scale.h"

namespace {

constexpr int kDotSpacing = 4;

odj_loop_view_state_t *loop_of(odj_view_t *view) { return odj_view_state_of<odj_loop_view_state_t>(view); }

// The hatch over the loop's columns, cut to the overlay's own width and to the hatch sprite: a
// loop longer than the window shows as far as the window, a loop outside it not at all.
void add_hatch(odj_view_t *view, double from, double to) {
    const odj_ui_asset_rect_t &hatch = odj_ui_assets[ODJ_UI_ASSET_SM_HATCH_TEX];
    const double w = view->frame.w;
    const double x0 = std::fmin(std::fmax(from, 0.0), w), x1 = std::fmin(std::fmax(to, 0.0), w);
    const double width = std::fmin(x1 - x0, double(hatch.w));
    if (!(width > 0)) return;
    if (odj_view_t *v = odj_new_asset_view_in(ODJ_UI_ASSET_SM_HATCH_TEX, {float(x0), 0, float(width), float(hatch.h)}))
        odj_add_subview(view, v);
}

// A dot every four columns from `from` up to `to`: a black 3 x 3 box with a white centre. Only
// the dots that reach the view's columns are visited, however long the loop. Columns count from
// the screen's left edge.
void draw_dots(double from, double to, float w, float row) {
    SDL_Renderer *r = odj_renderer();
    if (!r) return;
    const double last = std::fmin(to, double(w) + 1);  // a dot centred right of the view shows nothing
    const double skipped = std::fmax(0.0, std::ceil((-1.0 - from) / kDotSpacing));
    const double span = std::ceil((last - from) / kDotSpacing);
    if (!(span > skipped)) return;
    const long count = long(std::fmin(span - skipped, double(w) / kDotSpacing + 2));
    const int y = int(std::lround(row));
    for (long k = 0; k < count; ++k) {
        const double at = from + (skipped + double(k)) * kDotSpacing;
        if (at >= last) return;
        const int x = int(std::lround(at));
        boxColor(r, Sint16(x - 1), Sint16(y - 1), Sint16(x + 1), Sint16(y + 1), kBlack);
        pixelColor(r, Sint16(x), Sint16(y), kWhite);
    }
}

void draw_loop(odj_view_t *view, odj_view_clip_t *) {
    const odj_loop_view_state_t *s = loop_of(view);
    const odj_dj_deck_readout_t deck = odj_dj_deck_readout(s->deck);
    if (!s->deck || !deck.loop_enabled) {
        odj_remove_all_subviews_of(view);
        return;
    }
    if (s->type == ODJ_LOOP_VIEW_TYPE_HIDDEN) return;
    odj_remove_all_subviews_of(view);
    const double spp = odj_overlay_samples_per_column(s->zoom_val);
    if (!std::isfinite(spp) || !(spp > 0)) return;
    const double head = odj_dj_deck_published_head_origin(s->deck);
    const double half = view->frame.w / 2;
    const double start = deck.loop_start;
    const double from = half - (head - start) / spp;
    if (s->type == ODJ_LOOP_VIEW_TYPE_EDIT)
        add_hatch(view, from, (deck.loop_end - head) / spp + half);
    else
        draw_dots(from, (start + deck.loop_length - head) / spp + half, view->frame.w, s->draw_y);
}

}  // namespace

odj_view_t *odj_new_loop_view(const odj_rect_t *frame, struct odj_deck *deck, odj_loop_view_type_t type, double zoom) {
    odj_view_t *view = odj_new_view_with_state<odj_loop_view_state_t>(frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_BEATGRID;
    const odj_dj_deck_state_t *dj = odj_dj_deck_state(deck);
    *loop_of(view) = {type, deck, dj ? dj->decode_node : nullptr, zoom, 0};
    view->draw = draw_loop;
    return view;
}

odj_loop_view_state_t *odj_loop_view_state(odj_view_t *view) {
    // The beat grids share the view type, not the state.
    return view && view->draw == draw_loop ? loop_of(view) : nullptr;
}
