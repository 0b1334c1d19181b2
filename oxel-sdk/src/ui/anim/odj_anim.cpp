/*
 * Moves views between two points over a number of frames, with a start and an update operation for
 * each animation type. odj_set_anim binds a type's pair of operations from a table and resets the
 * links and easing; the start operation then sets the points, length and frame counter and marks
 * the animation alive. Each later update call advances the counter by one and places the view, or
 * a header's glyph, by the easing curve. At the end it clears the alive mark and, except for
 * station pages, runs the completion; plain header activation does nothing. Durations come from
 * the active generation profile.
 */
#include "oxeldj/ui/anim/odj_anim.h"

#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "ui/odj_ui_state.h"

namespace {

// A station page starts just off the left edge: its width plus a 2-pixel gap.
float deck_page_offscreen_x() { return -(odj_dj_deck_page_rect()->w + 2.0f); }

// How long the animations take. The current generation gives milliseconds, turned into frames at
// the refresh rate in force when an animation starts; the earlier one counts fixed frames, so its
// slides take as many frames whatever its program's pace.
struct anim_timing {
    bool in_frames;          // the values below are frames (else milliseconds)
    int length;              // the usual show / hide length, and the length a type is bound with
    int show_predelay;       // a view's show waits this long...
    int hide_predelay;       // ...and its hide this long
    int deck_page_show;      // a station page slides in for this long...
    int deck_page_predelay;  // ...after this wait (it slides out for `length`)
    int header_glyph;        // a header's back glyph slides across...
    int header_close;        // ...and up or down
};

// The timings, in the order of odj_generation_layout_t.
constexpr anim_timing kTimings[] = {
    {.in_frames = false,
     .length = 100,
     .show_predelay = 90,
     .hide_predelay = 50,
     .deck_page_show = 120,
     .deck_page_predelay = 50,
     .header_glyph = 40,
     .header_close = 60},
    {.in_frames = true,
     .length = 10,
     .show_predelay = 12,
     .hide_predelay = 5,
     .deck_page_show = 12,
     .deck_page_predelay = 5,
     .header_glyph = 6,
     .header_close = 6},
};
// timing() uses the profile's value directly as an index into kTimings, so the enum values must
// match the order of the rows.
static_assert(ODJ_GENERATION_LAYOUT_CURRENT == 0 && ODJ_GENERATION_LAYOUT_EARLIER == 1);

const anim_timing &timing() { return kTimings[odj_generation_profile().ui.anim_timing]; }

// One of the timing's values (a member pointer) in frames, now.
int frames_of(int anim_timing::*value) {
    // Milliseconds are converted on each call, so a changed refresh rate affects the next
    // animation started, not one already running.
    const anim_timing &t = timing();
    return t.in_frames ? t.*value : odj_ui_msec_to_frames(t.*value);
}

// The start shared by every positional type: points, length in frames, predelay (0 or a negative
// frame count) and alive.
void start(odj_anim_t *anim, odj_point_t from, odj_point_t to, int frames, int predelay) {
    // The easing, view links and callback are left alone, so what was set after odj_set_anim
    // survives the start.
    anim->start_point = from;
    anim->end_point = to;
    anim->frames = float(frames);
    // A negative counter is the wait: it climbs to 0 before movement begins, so -12 means twelve
    // steps of holding still.
    anim->frame = predelay;
    anim->alive = true;
}

int length() { return frames_of(&anim_timing::length); }
int show() { return odj_anim_show_predelay(); }
int hide() { return odj_anim_hide_predelay(); }

float lerp(float a, float b, float k) { return a + (b - a) * k; }

// Reads the counter before it is advanced, so a length of 0 with no predelay is at its end on the
// first step.
bool at_end(const odj_anim_t *anim) { return float(anim->frame) >= anim->frames; }

// One step of the common animation: hold the start point through the predelay, then ease towards
// the end point; one step after reaching it, stop and run the completion callback.
template <bool kMoveY, bool kCallback>
void step(odj_anim_t *anim, odj_view_t *view) {
    // With 10 frames, a predelay of -12 and the default curve, steps 1 to 12 hold the start point,
    // steps 13 to 22 move with t from 1 to 10, and step 23 finishes. The view is therefore drawn
    // at its end point once before the completion runs.
    if (!at_end(anim)) {
        const int old = anim->frame++;
        float k = 0.0f;
        // Easing begins at counter -1, where t is 0 and the curves give the start point for any
        // positive length. Further back, k stays 0 so that no negative t reaches a curve: an even
        // power would turn it into a positive offset. Without an easing function the view jumps to
        // its end at counter -1.
        if (old > -2) k = anim->ease ? anim->ease(float(old + 1), anim->frames) : 1.0f;
        view->frame.x = lerp(anim->start_point.x, anim->end_point.x, k);
        // When kMoveY is false, y is never written, so the view keeps any vertical position set
        // elsewhere during the slide.
        if (kMoveY) view->frame.y = lerp(anim->start_point.y, anim->end_point.y, k);
        return;
    }
    // The end point is written again in case the view was moved since the last step, or the length
    // was 0 and no movement step ran.
    anim->alive = false;
    view->frame.x = anim->end_point.x;
    if (kMoveY) view->frame.y = anim->end_point.y;
    // Runs last, after the alive mark is cleared and the view is in place, so nothing here
    // overwrites what the completion does to the animation.
    if (kCallback) odj_anim_complete(anim);
}

// The header glyph steps ease with the current frame and have no predelay.
template <bool kMoveX>
void glyph_step(odj_anim_t *anim, odj_view_t *header) {
    // Looked up on every step, so the animation holds no glyph pointer between frames. Without a
    // lookup or a glyph nothing moves, but the counter still runs and the completion still comes.
    const odj_anim_header_glyph_fn lookup = odj_ui_state().header_glyph_lookup;
    odj_view_t *glyph = lookup ? lookup(header) : nullptr;
    if (glyph) {
        const float k = anim->ease ? anim->ease(float(anim->frame), anim->frames) : 1.0f;
        if (kMoveX)
            glyph->frame.x = lerp(anim->start_point.x, anim->end_point.x, k);
        else
            glyph->frame.y = lerp(anim->start_point.y, anim->end_point.y, k);
    }
    // Checked after drawing, unlike in step: a length of 6 draws counters 0 to 6, and the seventh
    // call both shows the end point and completes.
    if (at_end(anim)) {
        anim->alive = false;
        odj_anim_complete(anim);
    } else {
        anim->frame++;
    }
}

// Starting from where the view stands lets a hide that interrupts a show go on without a jump.
odj_point_t origin(const odj_view_t *v) { return {v->frame.x, v->frame.y}; }

// The start operation sets up the run; the update operation is called with the same animation and
// view for each step.
struct anim_ops {
    odj_anim_fn init;
    odj_anim_fn update;
};

// odj_set_anim indexes this by type, so the order must follow odj_anim_type_t. A show and its hide
// share one update, since only their points, lengths and waits differ.
constexpr anim_ops kOps[ODJ_ANIM_TYPE_COUNT] = {
    {nullptr, nullptr},  // NONE
    {nullptr, nullptr},  // EMPTY (handled apart)
    {odj_anim_init_view_show, odj_anim_update_view},
    {odj_anim_init_view_hide, odj_anim_update_view},
    {odj_anim_init_menu_show, odj_anim_update_menu},
    {odj_anim_init_menu_hide, odj_anim_update_menu},
    {odj_anim_init_menu_stack_show, odj_anim_update_menu_stack},
    {odj_anim_init_menu_stack_hide, odj_anim_update_menu_stack},
    {odj_anim_init_modal_show, odj_anim_update_modal},
    {odj_anim_init_modal_hide, odj_anim_update_modal},
    {odj_anim_init_header_activate, odj_anim_update_header},
    {odj_anim_init_header_deactivate, odj_anim_update_header},
    {odj_anim_init_header_back_activate, odj_anim_update_header_back},
    {odj_anim_init_header_back_deactivate, odj_anim_update_header_back},
    {odj_anim_init_header_close_activate, odj_anim_update_header_close},
    {odj_anim_init_header_close_deactivate, odj_anim_update_header_close},
    {odj_anim_init_dialog_show, odj_anim_update_dialog},
    {odj_anim_init_dialog_hide, odj_anim_update_dialog},
    {odj_anim_init_dj_deck_page_show, odj_anim_update_dj_deck_page},
    {odj_anim_init_dj_deck_page_hide, odj_anim_update_dj_deck_page},
    {odj_anim_init_debug_panel_show, odj_anim_update_debug_panel},
    {odj_anim_init_debug_panel_hide, odj_anim_update_debug_panel},
    {odj_anim_init_volume_panel_show, odj_anim_update_volume_panel},
    {odj_anim_init_volume_panel_hide, odj_anim_update_volume_panel},
    {odj_anim_init_record_panel_show, odj_anim_update_record_panel},
    {odj_anim_init_record_panel_hide, odj_anim_update_record_panel},
    {odj_anim_init_record_widget_show, odj_anim_update_record_widget},
    {odj_anim_init_record_widget_hide, odj_anim_update_record_widget},
    {odj_anim_init_debug_widget_show, odj_anim_update_debug_widget},
    {odj_anim_init_debug_widget_hide, odj_anim_update_debug_widget},
    {odj_anim_init_perf_widget_show, odj_anim_update_perf_widget},
    {odj_anim_init_perf_widget_hide, odj_anim_update_perf_widget},
    {odj_anim_init_notify_widget_show, odj_anim_update_notify_widget},
    {odj_anim_init_notify_widget_hide, odj_anim_update_notify_widget},
    {odj_anim_init_crash_widget_show, odj_anim_update_crash_widget},
    {odj_anim_init_crash_widget_hide, odj_anim_update_crash_widget},
    {odj_anim_init_log_widget_show, odj_anim_update_log_widget},
    {odj_anim_init_log_widget_hide, odj_anim_update_log_widget},
    {odj_anim_init_sleep_widget_show, odj_anim_update_sleep_widget},
    {odj_anim_init_sleep_widget_hide, odj_anim_update_sleep_widget},
    {odj_anim_init_panel_in_next, odj_anim_update_panel},
    {odj_anim_init_panel_out_next, odj_anim_update_panel},
    {odj_anim_init_panel_in_prev, odj_anim_update_panel},
    {odj_anim_init_panel_out_prev, odj_anim_update_panel},
    {odj_anim_init_panel_deploy, odj_anim_update_panel},
    {odj_anim_init_panel_retract, odj_anim_update_panel},
};

}  // namespace

// Prepares an animation but does not start it: the points, counter and alive mark are set by the
// start operation. The view, superview and callback are cleared, so set them after this call.
// ODJ_ANIM_NONE leaves the animation exactly as it was.
void odj_set_anim(odj_anim_t *anim, odj_anim_type_t type) {
    if (type == ODJ_ANIM_NONE) return;
    anim->type = type;
    anim->view = nullptr;
    anim->superview = nullptr;
    anim->cb_fn = nullptr;
    anim->ease = odj_ease_out_quart;
    // A provisional length, which start() replaces in nearly all types; the dialog hide is the one
    // that keeps it.
    anim->frames = float(length());
    if (type == ODJ_ANIM_EMPTY) {
        anim->update_fn = nullptr;
        return;
    }
    // Guards the table index below.
    if (int(type) < 0 || int(type) >= ODJ_ANIM_TYPE_COUNT) return;
    anim->init_fn = kOps[type].init;
    anim->update_fn = kOps[type].update;
}

// Negated because the counter climbs to 0: a 12-frame wait gives -12. Pass it to start() as it is.
int odj_anim_show_predelay() { return -frames_of(&anim_timing::show_predelay); }
int odj_anim_hide_predelay() { return -frames_of(&anim_timing::hide_predelay); }
// The moving part only; the predelay comes on top of it.
float odj_anim_show_hide_frames() { return float(length()); }

// Zero frames means the animation has no time to move: it is at its end at once, never 0/0.
float odj_ease_out_quart(float t, float d) {
    // Written as a negated comparison so that a NaN length also lands here.
    if (!(d > 0.0f)) return 1.0f;
    const float k = t / d;
    // Starts slowly and speeds up: halfway, at t 5 of 10, the view has covered 0.0625 of the way.
    return k * k * k * k;
}
// The curves do not clamp t; the step functions keep it between 0 and the length.
float odj_ease_linear(float t, float d) { return d > 0.0f ? t / d : 1.0f; }
float odj_ease_in_quart(float t, float d) {
    if (!(d > 0.0f)) return 1.0f;
    const float k = 1.0f - t / d;
    // The mirror of the other quartic: it starts fast and settles, with 0.9375 of the way covered
    // at t 5 of 10.
    return 1.0f - k * k * k * k;
}

// One lookup serves all headers through the shared UI state. Null is allowed and leaves the glyphs
// still.
void odj_anim_set_header_glyph_lookup(odj_anim_header_glyph_fn fn) { odj_ui_state().header_glyph_lookup = fn; }

// ---- start operations ----------------------------------------------------------------------------

void odj_anim_init_view_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 0}, length(), show()); }
void odj_anim_init_view_hide(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 65}, length(), hide()); }
// Menus keep their own x and move only vertically, while the view and menu stack shows also bring
// x to 0.
void odj_anim_init_menu_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {v->frame.x, 0}, length(), show()); }
void odj_anim_init_menu_hide(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {v->frame.x, 65}, length(), hide()); }
void odj_anim_init_menu_stack_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 0}, length(), show()); }
void odj_anim_init_menu_stack_hide(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 65}, length(), hide()); }
// Modals start at x 0 whatever the view's current x, so only y is animated.
void odj_anim_init_modal_show(odj_anim_t *a, odj_view_t *v) { start(a, {0, v->frame.y}, {0, 0}, length(), show()); }
void odj_anim_init_modal_hide(odj_anim_t *a, odj_view_t *v) { start(a, {0, v->frame.y}, {0, 65}, length(), hide()); }
// Header activation never calls start(), so the animation's counter, points and alive mark stay as
// they were.
void odj_anim_init_header_activate(odj_anim_t *, odj_view_t *) {}
void odj_anim_init_header_deactivate(odj_anim_t *, odj_view_t *) {}
void odj_anim_init_header_back_activate(odj_anim_t *a, odj_view_t *v) {
    // Only x matters, as the back glyph's step ignores y. The offset is taken from the passed
    // view: at x 0 the glyph travels from -14 to 0.
    start(a, {v->frame.x - 14, 0}, {0, 0}, frames_of(&anim_timing::header_glyph), 0);
}
void odj_anim_init_header_back_deactivate(odj_anim_t *a, odj_view_t *v) {
    start(a, {0, 0}, {v->frame.x - 14, 0}, frames_of(&anim_timing::header_glyph), 0);
}
void odj_anim_init_header_close_activate(odj_anim_t *a, odj_view_t *) {
    // Only y matters here: the glyph moves from 6 to 0, and the x values are never applied.
    start(a, {0, 6}, {0, 0}, frames_of(&anim_timing::header_close), 0);
}
void odj_anim_init_header_close_deactivate(odj_anim_t *a, odj_view_t *) {
    start(a, {0, 0}, {0, 6}, frames_of(&anim_timing::header_close), 0);
}
void odj_anim_init_dialog_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {15, 9}, length(), show()); }
void odj_anim_init_dialog_hide(odj_anim_t *a, odj_view_t *v) {
    // The length stays what odj_set_anim gave it.
    const float frames = a->frames;
    // start() overwrites the length, hence the saved copy; a length changed after odj_set_anim is
    // kept too.
    start(a, origin(v), {15, 65}, length(), hide());
    a->frames = frames;
}
void odj_anim_init_dj_deck_page_show(odj_anim_t *a, odj_view_t *v) {
    // The page always enters from its off-screen x, not from where it stands: a 100-wide page
    // starts at -102. Both points carry the same y, as this slide is horizontal.
    start(a, {deck_page_offscreen_x(), v->frame.y}, {0, v->frame.y}, frames_of(&anim_timing::deck_page_show),
          -frames_of(&anim_timing::deck_page_predelay));
}
void odj_anim_init_dj_deck_page_hide(odj_anim_t *a, odj_view_t *v) {
    // Leaves at once, with no predelay, and always from x 0.
    start(a, {0, v->frame.y}, {deck_page_offscreen_x(), v->frame.y}, length(), 0);
}

// The points ignore the view's current position, so reversing a half-finished animation jumps to
// the other one's start point. With no predelay, the first step already moves.
#define ODJ_ANIM_FIXED(name, x0, y0, x1, y1) \
    void odj_anim_init_##name(odj_anim_t *a, odj_view_t *) { start(a, {x0, y0}, {x1, y1}, length(), 0); }
// Each pair swaps its points so that the hide retraces the show. The panel pairs differ: for next,
// the incoming panel goes from 130 to 0 while the outgoing one goes from 0 to -129, and prev runs
// the other way.
ODJ_ANIM_FIXED(debug_panel_show, -300, 0, 0, 0)
ODJ_ANIM_FIXED(debug_panel_hide, 0, 0, -300, 0)
ODJ_ANIM_FIXED(volume_panel_show, 130, 5, 114, 5)
ODJ_ANIM_FIXED(volume_panel_hide, 114, 5, 130, 5)
ODJ_ANIM_FIXED(record_panel_show, 88, -8, 88, 0)
ODJ_ANIM_FIXED(record_panel_hide, 88, 0, 88, -8)
ODJ_ANIM_FIXED(record_widget_show, 94, -12, 94, 1)
ODJ_ANIM_FIXED(record_widget_hide, 94, 1, 94, -12)
ODJ_ANIM_FIXED(debug_widget_show, 88, 66, 88, 56)
ODJ_ANIM_FIXED(debug_widget_hide, 88, 56, 88, 66)
ODJ_ANIM_FIXED(perf_widget_show, 0, 66, 0, 56)
ODJ_ANIM_FIXED(perf_widget_hide, 0, 56, 0, 66)
ODJ_ANIM_FIXED(notify_widget_show, 0, 66, 0, 56)
ODJ_ANIM_FIXED(notify_widget_hide, 0, 56, 0, 66)
ODJ_ANIM_FIXED(crash_widget_show, 10, 66, 10, 7)
ODJ_ANIM_FIXED(crash_widget_hide, 10, 7, 10, 66)
ODJ_ANIM_FIXED(log_widget_show, 10, 66, 10, 7)
ODJ_ANIM_FIXED(log_widget_hide, 10, 7, 10, 66)
ODJ_ANIM_FIXED(sleep_widget_show, 10, 66, 10, 7)
ODJ_ANIM_FIXED(sleep_widget_hide, 10, 7, 10, 66)
ODJ_ANIM_FIXED(panel_in_next, 130, 0, 0, 0)
ODJ_ANIM_FIXED(panel_out_next, 0, 0, -129, 0)
ODJ_ANIM_FIXED(panel_in_prev, -129, 0, 0, 0)
ODJ_ANIM_FIXED(panel_out_prev, 0, 0, 130, 0)
ODJ_ANIM_FIXED(panel_deploy, 0, 66, 0, 0)
ODJ_ANIM_FIXED(panel_retract, 0, 0, 0, 66)
#undef ODJ_ANIM_FIXED

// ---- update operations ---------------------------------------------------------------------------

#define ODJ_ANIM_COMMON(name) \
    void odj_anim_update_##name(odj_anim_t *a, odj_view_t *v) { step<true, true>(a, v); }
ODJ_ANIM_COMMON(view)
ODJ_ANIM_COMMON(menu)
ODJ_ANIM_COMMON(menu_stack)
ODJ_ANIM_COMMON(modal)
ODJ_ANIM_COMMON(dialog)
ODJ_ANIM_COMMON(debug_panel)
ODJ_ANIM_COMMON(volume_panel)
ODJ_ANIM_COMMON(record_panel)
ODJ_ANIM_COMMON(record_widget)
ODJ_ANIM_COMMON(debug_widget)
ODJ_ANIM_COMMON(perf_widget)
ODJ_ANIM_COMMON(notify_widget)
ODJ_ANIM_COMMON(crash_widget)
ODJ_ANIM_COMMON(log_widget)
ODJ_ANIM_COMMON(sleep_widget)
ODJ_ANIM_COMMON(panel)
#undef ODJ_ANIM_COMMON

// A hidden station page stays in the tree: the deck page steps never run a callback.
void odj_anim_update_dj_deck_page(odj_anim_t *a, odj_view_t *v) { step<false, false>(a, v); }
// Matches the empty start operations: nothing moves, and no completion is run from here.
void odj_anim_update_header(odj_anim_t *, odj_view_t *) {}
// The view passed in is the header; the glyph that moves is found through the lookup.
void odj_anim_update_header_back(odj_anim_t *a, odj_view_t *v) { glyph_step<true>(a, v); }
void odj_anim_update_header_close(odj_anim_t *a, odj_view_t *v) { glyph_step<false>(a, v); }
