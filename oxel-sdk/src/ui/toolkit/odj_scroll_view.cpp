/*
 * Keeps a target scroll offset and eases the current one towards it at each draw. The scrolling
 * functions only move the target, so several calls between two draws merge into one movement.
 * Offsets are negated content positions: showing content from y = 30 means an offset of -30. The
 * content size is kept beside this for callers to read or set, and does not limit the offsets
 * here.
 */
#include "oxeldj/ui/toolkit/odj_scroll_view.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_refresh.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_scroll_view_state_t *scroll_of(odj_view_t *view) { return odj_view_state_of<odj_scroll_view_state_t>(view); }

void draw_scroll(odj_view_t *view, odj_view_clip_t *clip) {
    const odj_rect_t &d = clip->dst;
    boxColor(odj_renderer(), Sint16(int(d.x)), Sint16(int(d.y)), Sint16(int(d.x + d.w)), Sint16(int(d.y + d.h)),
             0xFF000000);
    // Each draw covers the fraction k of what is left: with k = 0.5 and a target of -100, the
    // offset goes 0, -50, -75, and so on.
    const float k = odj_scroll_view_ease_factor();
    odj_scroll_offset_t &o = view->subview_clip.scroll_offset;
    o.cur_x += (o.set_x - o.cur_x) * k;
    o.cur_y += (o.set_y - o.cur_y) * k;
}

// One axis of scrolling to a view: `pos` and `len` are the target's position and length along the
// axis, `extent` the scroll view's frame along it, `allowance` the extra room kept past a row's far
// edge. Returns the new target offset (unchanged when the row has more than 3 pixels to spare).
float offset_to_show(float set, float pos, float len, float extent, int allowance, bool forward, bool is_final) {
    if (forward) {
        const int far_edge = int(pos + len + float(allowance));
        // With an extent of 100, an offset of 0 and a row at 90 of length 20 plus allowance 2, the
        // far edge is 112. That does not fit, so the result is -16, or -12 for the final row,
        // which gets no 4 pixel margin.
        if (int(extent - set) - far_edge > 3) return set;
        const int edge = is_final ? far_edge : far_edge + 4;
        return -(float(edge) - extent);
    }
    // The last row going backwards returns to the very start, wherever the row lies.
    if (is_final) return 0.0f;
    const int near_edge = int(pos);
    // The visible part starts at -set. With an offset of -40, a row at 10 lies 30 pixels before
    // it, and the result is -6, leaving 4 pixels ahead of the row.
    if (near_edge - int(-set) > 3) return set;
    return -float(near_edge - 4);
}

}  // namespace

float odj_scroll_view_ease_factor() {
    if (const float fixed = odj_generation_profile().ui.scroll_ease; fixed > 0) return fixed;
    // A faster display takes smaller steps because it draws more often: 0.6 at 20 Hz, 0.44 at 60
    // Hz.
    return float(0.6 - 0.4 * (double(odj_ui_get_refresh_hz() - 20) / 100.0));
}

odj_view_t *odj_new_scroll_view(const odj_rect_t *frame) {
    // Only the size of the given frame is used; its position is dropped.
    const odj_rect_t placed{0, 0, frame ? frame->w : 0, frame ? frame->h : 0};
    odj_view_t *view = odj_new_view_with_state<odj_scroll_view_state_t>(&placed);
    if (!view) return nullptr;
    scroll_of(view)->scroll_dir = ODJ_VERTICAL;
    view->draw = draw_scroll;
    return view;
}

void odj_scroll_view_add_subview(odj_view_t *scroll_view, odj_view_t *subview) {
    if (!scroll_view || !subview) return;
    odj_add_subview(scroll_view, subview);
    odj_scroll_view_state_t *s = scroll_of(scroll_view);
    // The size follows the latest subview alone, so its frame must be set before the call: a row
    // at y = 40 of height 20 makes it 60.
    if (s->scroll_dir == ODJ_VERTICAL)
        s->scroll_size.y = subview->frame.y + subview->frame.h;
    else
        s->scroll_size.x = subview->frame.x + subview->frame.w;
}

void odj_scroll_view_get_size(odj_view_t *scroll_view, odj_point_t *out) {
    if (scroll_view && out) *out = scroll_of(scroll_view)->scroll_size;
}

void odj_scroll_view_set_size(odj_view_t *scroll_view, odj_point_t size) {
    if (scroll_view) scroll_of(scroll_view)->scroll_size = size;
}

void odj_scroll_view_to_view(odj_view_t *scroll_view, odj_view_t *target, bool downward, bool is_final, bool) {
    if (!scroll_view || !target) return;
    odj_scroll_offset_t &o = scroll_view->subview_clip.scroll_offset;
    const odj_rect_t &t = target->frame;
    if (scroll_of(scroll_view)->scroll_dir == ODJ_VERTICAL)
        o.set_y = offset_to_show(o.set_y, t.y, t.h, scroll_view->frame.h, 2, downward, is_final);
    else
        o.set_x = offset_to_show(o.set_x, t.x, t.w, scroll_view->frame.w, 0, downward, is_final);
}

void odj_scroll_view_to_point(odj_view_t *scroll_view, odj_point_t point) {
    if (!scroll_view) return;
    scroll_view->subview_clip.scroll_offset.set_x = -point.x;
    scroll_view->subview_clip.scroll_offset.set_y = -point.y;
}

void odj_scroll_view_by_point(odj_view_t *scroll_view, odj_point_t point) {
    if (!scroll_view) return;
    // Counts from the target rather than the current offset, so steps add up even in mid-movement:
    // 30 and then 20 from rest at 0 gives -50.
    scroll_view->subview_clip.scroll_offset.set_x -= point.x;
    scroll_view->subview_clip.scroll_offset.set_y -= point.y;
}

void odj_scroll_view_to_ratio(odj_view_t *, odj_point_t) {}
void odj_scroll_view_by_ratio(odj_view_t *, odj_point_t) {}
void odj_scroll_view_by_int(odj_view_t *, int) {}
