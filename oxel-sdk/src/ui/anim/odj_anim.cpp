#include "oxeldj/ui/anim/odj_anim.h"

#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_view.h"
#include "ui/odj_ui_state.h"

namespace {

// A station page starts just off the left edge: its width plus a 2-pixel gap.
float deck_page_offscreen_x() { return -(odj_dj_deck_page_rect()->w + 2.0f); }

// The start shared by every positional type: points, length in frames, predelay (0 or a negative
// frame count) and alive.
void start(odj_anim_t *anim, odj_point_t from, odj_point_t to, int msec, int predelay) {
    anim->start_point = from;
    anim->end_point = to;
    anim->frames = float(odj_ui_msec_to_frames(msec));
    anim->frame = predelay;
    anim->alive = true;
}

constexpr int kLength = 100;  // ms, the usual show / hide length
int show() { return odj_anim_show_predelay(); }
int hide() { return odj_anim_hide_predelay(); }

float lerp(float a, float b, float k) { return a + (b - a) * k; }

bool at_end(const odj_anim_t *anim) { return float(anim->frame) >= anim->frames; }

// One step of the common animation: hold the start point through the predelay, then ease towards
// the end point; one step after reaching it, stop and run the completion callback.
template <bool kMoveY, bool kCallback>
void step(odj_anim_t *anim, odj_view_t *view) {
    if (!at_end(anim)) {
        const int old = anim->frame++;
        float k = 0.0f;
        if (old > -2) k = anim->ease ? anim->ease(float(old + 1), anim->frames) : 1.0f;
        view->frame.x = lerp(anim->start_point.x, anim->end_point.x, k);
        if (kMoveY) view->frame.y = lerp(anim->start_point.y, anim->end_point.y, k);
        return;
    }
    anim->alive = false;
    view->frame.x = anim->end_point.x;
    if (kMoveY) view->frame.y = anim->end_point.y;
    if (kCallback) odj_anim_complete(anim);
}

// The header glyph steps ease with the current frame and have no predelay.
template <bool kMoveX>
void glyph_step(odj_anim_t *anim, odj_view_t *header) {
    const odj_anim_header_glyph_fn lookup = odj_ui_state().header_glyph_lookup;
    odj_view_t *glyph = lookup ? lookup(header) : nullptr;
    if (glyph) {
        const float k = anim->ease ? anim->ease(float(anim->frame), anim->frames) : 1.0f;
        if (kMoveX)
            glyph->frame.x = lerp(anim->start_point.x, anim->end_point.x, k);
        else
            glyph->frame.y = lerp(anim->start_point.y, anim->end_point.y, k);
    }
    if (at_end(anim)) {
        anim->alive = false;
        odj_anim_complete(anim);
    } else {
        anim->frame++;
    }
}

odj_point_t origin(const odj_view_t *v) { return {v->frame.x, v->frame.y}; }

struct anim_ops {
    odj_anim_fn init;
    odj_anim_fn update;
};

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

void odj_set_anim(odj_anim_t *anim, odj_anim_type_t type) {
    if (type == ODJ_ANIM_NONE) return;
    anim->type = type;
    anim->view = nullptr;
    anim->superview = nullptr;
    anim->cb_fn = nullptr;
    anim->ease = odj_ease_out_quart;
    anim->frames = float(odj_ui_msec_to_frames(kLength));
    if (type == ODJ_ANIM_EMPTY) {
        anim->update_fn = nullptr;
        return;
    }
    if (int(type) < 0 || int(type) >= ODJ_ANIM_TYPE_COUNT) return;
    anim->init_fn = kOps[type].init;
    anim->update_fn = kOps[type].update;
}

int odj_anim_show_predelay() { return -odj_ui_msec_to_frames(90); }
int odj_anim_hide_predelay() { return -odj_ui_msec_to_frames(50); }
float odj_anim_show_hide_frames() { return float(odj_ui_msec_to_frames(kLength)); }

// Zero frames means the animation has no time to move: it is at its end at once, never 0/0.
float odj_ease_out_quart(float t, float d) {
    if (!(d > 0.0f)) return 1.0f;
    const float k = t / d;
    return k * k * k * k;
}
float odj_ease_linear(float t, float d) { return d > 0.0f ? t / d : 1.0f; }
float odj_ease_in_quart(float t, float d) {
    if (!(d > 0.0f)) return 1.0f;
    const float k = 1.0f - t / d;
    return 1.0f - k * k * k * k;
}

void odj_anim_set_header_glyph_lookup(odj_anim_header_glyph_fn fn) { odj_ui_state().header_glyph_lookup = fn; }

// ---- start operations ----------------------------------------------------------------------------

void odj_anim_init_view_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 0}, kLength, show()); }
void odj_anim_init_view_hide(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 65}, kLength, hide()); }
void odj_anim_init_menu_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {v->frame.x, 0}, kLength, show()); }
void odj_anim_init_menu_hide(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {v->frame.x, 65}, kLength, hide()); }
void odj_anim_init_menu_stack_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 0}, kLength, show()); }
void odj_anim_init_menu_stack_hide(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {0, 65}, kLength, hide()); }
void odj_anim_init_modal_show(odj_anim_t *a, odj_view_t *v) { start(a, {0, v->frame.y}, {0, 0}, kLength, show()); }
void odj_anim_init_modal_hide(odj_anim_t *a, odj_view_t *v) { start(a, {0, v->frame.y}, {0, 65}, kLength, hide()); }
void odj_anim_init_header_activate(odj_anim_t *, odj_view_t *) {}
void odj_anim_init_header_deactivate(odj_anim_t *, odj_view_t *) {}
void odj_anim_init_header_back_activate(odj_anim_t *a, odj_view_t *v) { start(a, {v->frame.x - 14, 0}, {0, 0}, 40, 0); }
void odj_anim_init_header_back_deactivate(odj_anim_t *a, odj_view_t *v) {
    start(a, {0, 0}, {v->frame.x - 14, 0}, 40, 0);
}
void odj_anim_init_header_close_activate(odj_anim_t *a, odj_view_t *) { start(a, {0, 6}, {0, 0}, 60, 0); }
void odj_anim_init_header_close_deactivate(odj_anim_t *a, odj_view_t *) { start(a, {0, 0}, {0, 6}, 60, 0); }
void odj_anim_init_dialog_show(odj_anim_t *a, odj_view_t *v) { start(a, origin(v), {15, 9}, kLength, show()); }
void odj_anim_init_dialog_hide(odj_anim_t *a, odj_view_t *v) {
    // The length stays what odj_set_anim gave it.
    const float frames = a->frames;
    start(a, origin(v), {15, 65}, kLength, hide());
    a->frames = frames;
}
void odj_anim_init_dj_deck_page_show(odj_anim_t *a, odj_view_t *v) {
    start(a, {deck_page_offscreen_x(), v->frame.y}, {0, v->frame.y}, 120, -odj_ui_msec_to_frames(50));
}
void odj_anim_init_dj_deck_page_hide(odj_anim_t *a, odj_view_t *v) {
    start(a, {0, v->frame.y}, {deck_page_offscreen_x(), v->frame.y}, kLength, 0);
}

#define ODJ_ANIM_FIXED(name, x0, y0, x1, y1) \
    void odj_anim_init_##name(odj_anim_t *a, odj_view_t *) { start(a, {x0, y0}, {x1, y1}, kLength, 0); }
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
void odj_anim_update_header(odj_anim_t *, odj_view_t *) {}
void odj_anim_update_header_back(odj_anim_t *a, odj_view_t *v) { glyph_step<true>(a, v); }
void odj_anim_update_header_close(odj_anim_t *a, odj_view_t *v) { glyph_step<false>(a, v); }
