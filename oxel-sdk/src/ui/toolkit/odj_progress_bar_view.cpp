/*
 * Shows progress as a fill, a moving stripe for waiting, or both together. Creation makes the same
 * four parts for each type, and the generation profile then chooses between one shared draw that
 * paints directly with SDL2_gfx and a separate draw per type that only resizes and shifts the
 * parts. The setter just stores the value, which the next draw turns into pixels.
 */
#include "oxeldj/ui/toolkit/odj_progress_bar_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <cmath>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_progress_bar_view_state_t *bar_of(odj_view_t *view) {
    return odj_view_state_of<odj_progress_bar_view_state_t>(view);
}

// The crawl moves one pixel a frame and repeats every 8 frames, whatever the refresh rate.
void step_crawl(odj_view_t *view) {
    odj_progress_bar_view_state_t *s = bar_of(view);
    // The offset runs from 0 to 7 and the stripe is 8 pixels wider than the bar, so no gap opens
    // on the right: on a 100 pixel bar the furthest shift spans -7 to 101.
    s->crawl_anim_offset = (s->crawl_anim_offset + 1) % 8;
    s->wait_crawl->frame.w = view->frame.w + 8;
    s->wait_crawl->frame.x = float(-s->crawl_anim_offset);
}

void show_fill(odj_view_t *view) {
    odj_progress_bar_view_state_t *s = bar_of(view);
    // Rounded once and used twice, so the border starts exactly where the fill ends: 0.426 of 100
    // pixels puts both at 43.
    const float w = std::round(s->val * view->frame.w);
    s->bar->frame.w = w;
    s->bar_border->frame.x = w;
}

void draw_normal(odj_view_t *view, odj_view_clip_t *) {
    odj_progress_bar_view_state_t *s = bar_of(view);
    s->bg->frame.w = view->frame.w;
    show_fill(view);
    // Zero width hides the stripe.
    s->wait_crawl->frame.w = 0;
}

void draw_wait(odj_view_t *view, odj_view_clip_t *) {
    odj_progress_bar_view_state_t *s = bar_of(view);
    s->bg->frame.w = view->frame.w;
    s->bar->frame.w = 0;
    // The border is one pixel wide, so at -2 it lies wholly left of the bar.
    s->bar_border->frame.x = -2;
    step_crawl(view);
}

void draw_combo(odj_view_t *view, odj_view_clip_t *) {
    bar_of(view)->bg->frame.w = view->frame.w;
    show_fill(view);
    step_crawl(view);
}

// Earlier generations: one draw for every type, a white box and a rounded outline drawn directly.
void _odj_progress_bar_view_draw(odj_view_t *view, odj_view_clip_t *clip) {
    odj_progress_bar_view_state_t *s = bar_of(view);
    const odj_rect_t &d = clip->dst;
    if (s->type == ODJ_PROGRESS_BAR_VIEW_WAIT) {
        // Zero width means the stripe has not been laid out yet, so this runs at the first draw.
        if (s->wait_crawl->frame.w == 0) {
            s->wait_crawl->frame = {0, 1, view->frame.w + 8, view->frame.h + 1};
        }
        s->crawl_anim_offset = (s->crawl_anim_offset + 1) % 8;
        s->wait_crawl->frame.x = float(-s->crawl_anim_offset);
    } else if (const int fill = int(s->val * d.w); fill > 0) {
        // The box's corners are both drawn: its right edge is the last pixel of the fill.
        boxColor(odj_renderer(), Sint16(int(d.x)), Sint16(int(d.y + 2)), Sint16(int(d.x) + fill - 1),
                 Sint16(int(d.y + d.h - 1)), 0xFFFFFFFF);
    }
    roundedRectangleColor(odj_renderer(), Sint16(int(d.x - 2)), Sint16(int(d.y)), Sint16(int(d.x + d.w + 1)),
                          Sint16(int(d.y + d.h + 1)), 2, 0xFFFFFFFF);
}

odj_view_t *part(odj_ui_asset_t asset, odj_rect_t frame) {
    odj_view_t *v = odj_new_asset_view(odj_ui_assets[asset], nullptr);
    // The asset view is made without a frame and then given one, which replaces whatever size it
    // started with.
    if (v) v->frame = frame;
    return v;
}

}  // namespace

odj_view_t *odj_new_progress_bar_view(const odj_rect_t *frame, odj_progress_bar_view_type_t type) {
    odj_view_t *view = odj_new_view_with_state<odj_progress_bar_view_state_t>(frame);
    if (!view) return nullptr;
    view->type = ODJ_VIEW_PROGRESS;
    odj_progress_bar_view_state_t *s = bar_of(view);
    s->type = type;
    // Part heights are fixed from here on for the per-type draws, which change only widths and x
    // positions; a later change of the view's height does not reach them.
    const float h = view->frame.h;
    const bool earlier = odj_generation_profile().ui.progress_bar_draws_itself;
    s->bg = part(ODJ_UI_ASSET_SM_HATCH_TEX, {0, 0, 0, h});
    // The earlier bars crawl the alert stripe itself; the current ones its hatch.
    s->wait_crawl = part(earlier ? ODJ_UI_ASSET_ALERT_STRIP : ODJ_UI_ASSET_ALERT_TEX, {0, -2, 0, h + 2});
    s->bar = part(ODJ_UI_ASSET_WHITE, {0, 0, 0, h});
    s->bar_border = part(ODJ_UI_ASSET_BLACK, {0, 0, 1, h});
    if (!odj_view_adopt_parts(view, {s->bg, s->wait_crawl, s->bar, s->bar_border})) return nullptr;
    // The hatch and the fill keep their zero width from creation in this branch, so only the
    // border has to be hidden.
    if (earlier) {
        s->bar_border->frame.w = 0;  // the earlier draw outlines the bar itself
        view->draw = _odj_progress_bar_view_draw;
    } else if (type == ODJ_PROGRESS_BAR_VIEW_NORMAL) {
        view->draw = draw_normal;
    } else if (type == ODJ_PROGRESS_BAR_VIEW_WAIT) {
        view->draw = draw_wait;
    } else if (type == ODJ_PROGRESS_BAR_VIEW_COMBO) {
        view->draw = draw_combo;
    }
    return view;
}

void odj_progress_bar_view_set_val(odj_view_t *bar, float val) {
    // The type check comes before the state is read as a progress bar's; a null or other view is
    // ignored.
    if (bar && bar->type == ODJ_VIEW_PROGRESS) bar_of(bar)->val = val;
}
