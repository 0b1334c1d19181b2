/*
 * Draws a scroll bar-like strip: a block whose width is the share of the whole in view and whose
 * place is the centre of that share. The parts are made once and belong to the view; each draw
 * only moves the block and its black frame, from the two ratios in the state.
 */
#include "oxeldj/ui/deck/odj_zoom_status_view.h"

#include <algorithm>
#include <cmath>

#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_zoom_status_view_state_t *zoom_of(odj_view_t *view) {
    return odj_view_state_of<odj_zoom_status_view_state_t>(view);
}

// A sprite stretched to the view's height.
odj_view_t *strip(odj_ui_asset_t id, float x, float w, float h) { return odj_new_asset_view_in(id, {x, 0, w, h}); }

// A share outside 0 .. 1 (or none at all) would put the block beside its track.
double share(double ratio) { return ratio > 0 ? std::min(ratio, 1.0) : 0.0; }

void draw_zoom_status(odj_view_t *view, odj_view_clip_t *) {
    odj_zoom_status_view_state_t *s = zoom_of(view);
    // While this flag is set the block stays where it was last put, whatever the ratios say.
    if (s->has_valid_display) return;
    const double track = view->frame.w - 7;
    const double width = std::ceil(share(s->zoom_ratio) * track);
    // With a frame 107 wide, zoom 0.25 and centre 0.5, the track is 100, the block 25 wide and
    // left 37.5, so the block sits at 40.5 and its frame, one pixel wider on either side, at 39.5.
    const double left = share(s->center_ratio) * track - width / 2;
    s->status_indicator->frame.w = float(width);
    s->status_indicator->frame.x = float(left + 3);
    s->status_bg->frame.w = float(width + 2);
    s->status_bg->frame.x = float(left + 2);
}

}  // namespace

odj_view_t *odj_new_zoom_status_view(const odj_rect_t *frame) {
    odj_view_t *view = odj_new_view_with_state<odj_zoom_status_view_state_t>(frame);
    if (!view) return nullptr;
    odj_zoom_status_view_state_t *s = zoom_of(view);
    const float w = view->frame.w, h = view->frame.h;
    s->status_bg = strip(ODJ_UI_ASSET_BLACK, 2, 3, h);
    s->status_indicator = strip(ODJ_UI_ASSET_WHITE, 3, 1, h);
    // The hatched track, the block in its black frame, then the white and black ends over both.
    if (!odj_view_adopt_parts(view, {strip(ODJ_UI_ASSET_SM_HATCH_TEX, 3, w - 6, h), s->status_bg, s->status_indicator,
                                     strip(ODJ_UI_ASSET_WHITE, 0, 2, h), strip(ODJ_UI_ASSET_BLACK, 2, 1, h),
                                     strip(ODJ_UI_ASSET_WHITE, w - 2, 2, h), strip(ODJ_UI_ASSET_BLACK, w - 3, 1, h)}))
        return nullptr;
    view->draw = draw_zoom_status;
    return view;
}

odj_zoom_status_view_state_t *odj_zoom_status_view_state(odj_view_t *view) {
    // The draw function serves as the type tag, so replacing it on a view makes this return
    // nullptr.
    return view && view->draw == draw_zoom_status ? zoom_of(view) : nullptr;
}
