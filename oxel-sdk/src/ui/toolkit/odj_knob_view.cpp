/*
 * Builds a knob out of asset subviews and moves those parts to show its value. The setter only
 * stores the number in the knob's state; the draw callback later reads it and adjusts the parts,
 * painting nothing itself. The knob type, fixed at creation, decides which parts exist, how the
 * setter limits the value and what the draw does, so the three switches on it have to agree.
 */
#include "oxeldj/ui/toolkit/odj_knob_view.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "oxeldj/ui/toolkit/odj_asset_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace {

odj_knob_state_t *knob_of(odj_view_t *view) { return odj_view_state_of<odj_knob_state_t>(view); }

odj_view_t *bar(odj_ui_asset_t id, float x, float w, float h) { return odj_new_asset_view_in(id, {x, 0, w, h}); }

// Adds the parts that could be made, in order; false when one could not.
bool add_parts(odj_view_t *view, std::initializer_list<odj_view_t *> parts) {
    // Carries on past a null part so that each part that was made still gets a parent, which frees
    // it if creation is given up.
    bool all = true;
    for (odj_view_t *part : parts) {
        if (part)
            odj_add_subview(view, part);
        else
            all = false;
    }
    return all;
}

// The filter tape marks the cut-off from the centre: high-pass to the right, low-pass to the left,
// a cross when the knob sits in the middle.
odj_view_t *filter_tape(const odj_knob_state_t *s) {
    const float width = s->frame.w;
    // Values within 0.01 of zero count as the middle. Above that the sprite's left edge sits at
    // val * width: 0.25 on a 40 pixel knob gives x = 10.
    if (s->val > 0.01f)
        return odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_DJ_KNOB_FILT_HP_VAL], nullptr,
                                     {std::round(s->val * width), 0});
    if (s->val < -0.01f) {
        // Here the sprite's right edge is what marks the value, so its own width is taken off:
        // -0.25 on a 40 pixel knob with a 20 pixel sprite gives -10 + 40 - 20 = 10, and the edge
        // lands at 30.
        const float sprite_w = float(odj_ui_assets[ODJ_UI_ASSET_DJ_KNOB_FILT_LP_VAL].w);
        return odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_DJ_KNOB_FILT_LP_VAL], nullptr,
                                     {std::round(s->val * width + width - sprite_w), 0});
    }
    return odj_new_asset_view_at(odj_ui_assets[ODJ_UI_ASSET_DJ_X], nullptr, {width * 0.5f - 4, 0});
}

void draw_knob(odj_view_t *view, odj_view_clip_t *) {
    odj_knob_state_t *s = knob_of(view);
    switch (s->type) {
    case ODJ_KNOB_TYPE_DET_UNITY:
        s->tape->frame.w = s->frame.w * s->val;
        s->edge->frame.x = std::floor(s->frame.w * s->val);
        return;
    case ODJ_KNOB_TYPE_FILT_BI:
        // Each side has its own sprite, so the tape is replaced at every draw. Removal only queues
        // the old view on the delete stack, and s->tape must be set anew before that view is
        // freed.
        odj_remove_subview_of(view, s->tape);
        s->tape = filter_tape(s);
        odj_add_subview(view, s->tape);
        return;
    default: return;
    }
}

}  // namespace

odj_view_t *odj_new_knob_view(odj_knob_type_t type, const odj_rect_t *frame) {
    odj_view_ptr view(odj_new_view_with_state<odj_knob_state_t>(frame));
    if (!view) return nullptr;
    view->type = ODJ_VIEW_KNOB;
    odj_knob_state_t *s = knob_of(view.get());
    s->type = type;
    // The draw measures from this copy, so a later change to view->frame does not alter the tape.
    s->frame = view->frame;
    const float w = s->frame.w, h = s->frame.h;
    bool made = true;
    if (type == ODJ_KNOB_TYPE_DET_UNITY) {
        made = add_parts(view.get(), {s->bg = bar(ODJ_UI_ASSET_DJ_KNOB_BG, 0, w, h),
                                      s->tape = bar(ODJ_UI_ASSET_DJ_KNOB_VAL, 0, 0, h),
                                      s->detent = bar(ODJ_UI_ASSET_DJ_KNOB_DETENT, std::round(0.7f * w), 1, h),
                                      s->edge = bar(ODJ_UI_ASSET_BLACK, 0, 1, h)});
    } else if (type == ODJ_KNOB_TYPE_FILT_BI) {
        // The empty tape gives the first draw something to remove.
        made = add_parts(view.get(), {s->bg = bar(ODJ_UI_ASSET_DJ_KNOB_BG, 0, w, h),
                                      s->tape = bar(ODJ_UI_ASSET_DJ_KNOB_VAL, 0, 0, h)});
    }
    if (!made) return nullptr;  // the owner frees the view with the parts that were made
    view->draw = draw_knob;
    return view.release();
}

void odj_knob_view_set_val(odj_view_t *view, double val) {
    odj_knob_state_t *s = knob_of(view);
    switch (s->type) {
    // The cap applies before narrowing to float: 1.5 is stored as 1.0.
    case ODJ_KNOB_TYPE_DET_UNITY: s->val = float(std::min(val, 1.0)); return;
    case ODJ_KNOB_TYPE_DET_MIDDLE: s->val = float(std::clamp(val, -1.0, 1.0)); return;
    case ODJ_KNOB_TYPE_FILT_BI: s->val = float(val); return;
    default: return;
    }
}
