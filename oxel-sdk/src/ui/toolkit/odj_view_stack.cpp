#include "oxeldj/ui/toolkit/odj_view_stack.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <algorithm>
#include <cmath>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/system/odj_error.h"
#include "oxeldj/system/odj_generation_profile.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/ui/odj_ui.h"
#include "ui/odj_ui_state.h"

namespace {

void set_marker(odj_error_marker_t marker) { odj_error_state()->marker.store(marker, std::memory_order_relaxed); }

// Halves away from zero, as the clip's rounding; truncation towards zero is int().
float round_half_away(float v) { return std::round(v); }

odj_view_t *new_layer() {
    odj_view_t *layer = odj_new_view(odj_screen_rect());
    layer->subview_clip.screen = {0, 0};
    layer->subview_clip.src = {0, 0, 128, 64};
    layer->subview_clip.dst = {0, 0, 128, 64};
    return layer;
}

template <typename F>
void for_each_event(int start, int end, F &&f) {
    for (int i = start; i != end;) {
        i = odj_control_ring_next(i);
        f(odj_ui_event(i));
    }
}

void free_overlays(odj_view_stack_overlays_t &o) {
    for (odj_view_t *&panel : o.panels) {
        if (panel) odj_free_view(panel);
        panel = nullptr;
    }
    o = {};
}

// The UI cycle's timing tag, while timing is on (the performance panel turns it on).
odj_perf_tag_t *view_stack_open_ui_tag() {
    return odj_perf_enabled() ? odj_perf_cycle_begin(ODJ_SYSTEM_THREAD_UI, ODJ_PERF_TAG_UI_CYCLE) : nullptr;
}

void save_armed_capture() {
    if (!odj_ui_screencap_armed()) return;
    // The capture saves what was just drawn; the renderer may still hold queued commands.
    SDL_RenderFlush(odj_renderer());
    odj_ui_save_screencap();
}

// One view of a draw pass without its subviews: its animation step, its clip, its own draw. False
// when its subviews are not to be drawn: it is hidden, or it was removed on the way.
bool draw_view_itself(odj_view_t *v, odj_view_clip_t *parent_clip) {
    ++odj_ui_state().drawn_views;
    set_marker(ODJ_ERROR_MARKER_VIEW_DRAW);
    if (odj_anim_t *anim = v->anim; anim && anim->alive) odj_anim_update(anim, v);
    odj_view_update_subview_clip(v, parent_clip);
    if (!v->is_visible) return false;
    if (!v->is_deleting) odj_view_draw(v, &v->subview_clip);
    return !v->is_deleting;
}

// An overlay panel is a stack view: it shows its bottom subview alone (the content it was made
// with, and that one's subtree), clipped to its own rectangle; a view put over that one in the
// panel stays unseen. The root layer keeps drawing every view it holds, so a screen pushed over
// another is seen over it.
void draw_stack_view(odj_view_t *panel, odj_view_clip_t *parent_clip) {
    if (panel->is_deleting) return;
    if (draw_view_itself(panel, parent_clip)) {
        odj_view_t *bottom = panel->subviews;
        if (bottom && !bottom->is_deleting && draw_view_itself(bottom, &panel->subview_clip) && bottom->subviews)
            odj_view_stack_draw(bottom->subviews, &bottom->subview_clip);
    }
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

}  // namespace

void odj_view_stack_set_overlay_panels(const odj_view_stack_overlays_t &overlays) {
    odj_view_stack_overlays_t &o = odj_ui_state().overlays;
    free_overlays(o);
    o = overlays;
}

const odj_view_stack_overlays_t &odj_view_stack_overlay_panels() { return odj_ui_state().overlays; }

void odj_view_stack_init() {
    odj_ui_state_t &s = odj_ui_state();
    s.root_layer = new_layer();
    s.panel_layer = new_layer();
    s.panel_layer->tag = ODJ_PANEL_LAYER_TAG;
    s.widget_layer = new_layer();
    odj_view_delete_stack_clear();
}

void odj_view_stack_min_init() {
    // Only the root layer: a start-up before this one left no other layer behind.
    odj_ui_state_t &s = odj_ui_state();
    s.root_layer = new_layer();
    s.panel_layer = s.widget_layer = nullptr;
    odj_view_delete_stack_clear();
}

void odj_view_stack_deinit() {}

odj_view_t *odj_root_view() { return odj_ui_state().root_layer; }
odj_view_t *odj_panel_view() { return odj_ui_state().panel_layer; }
odj_view_t *odj_widget_view() { return odj_ui_state().widget_layer; }

odj_view_t *odj_view_stack_top_subview_of(odj_view_t *view) { return view->top_subview; }
odj_view_t *odj_view_stack_bottom_subview_of(odj_view_t *view) { return view->subviews; }

void odj_view_stack_clear_screen() { boxColor(odj_renderer(), 0, 0, 128, 64, 0xFF000000); }

void odj_view_stack_handle_special_events(int start, int end) {
    set_marker(ODJ_ERROR_MARKER_HANDLE_EVENT);
    for_each_event(start, end, [](odj_control_event_t *event) {
        for (int slot = 0; slot < ODJ_SPECIAL_CONTROL_HANDLER_COUNT; ++slot) {
            odj_special_control_handler_t *h = odj_special_control_handler(slot);
            // The id is read again for every slot: a callback may turn the event into another.
            if (h && event->id == h->id && h->cb) h->cb(event);
        }
    });
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

void odj_view_stack_handle_events(int start, int end, odj_view_t *view) {
    if (!view) return;
    set_marker(ODJ_ERROR_MARKER_HANDLE_EVENT);
    for (odj_view_t *v = view; v;) {
        odj_view_t *below = v->prev;
        for_each_event(start, end, [v](odj_control_event_t *event) {
            // Re-read per event: a handler may replace or clear itself; a view deleted by a
            // handler reacts to nothing more.
            if (v->is_deleting) return;
            odj_view_handle_control_event(v, event);
        });
        v = below;
    }
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

void odj_view_stack_draw(odj_view_t *view, odj_view_clip_t *parent_clip) {
    for (odj_view_t *v = view; v;) {
        // A deleted view's links belong to the delete stack; none of them leads to a sibling.
        if (v->is_deleting) break;
        odj_view_t *const above = v->next;
        if (draw_view_itself(v, parent_clip) && v->subviews) odj_view_stack_draw(v->subviews, &v->subview_clip);
        // A view removed during its own step (its animation's callback, its draw) left the list:
        // go on with the sibling it had before.
        v = v->is_deleting ? above : v->next;
    }
    set_marker(ODJ_ERROR_MARKER_UNCLAIMED);
}

void odj_view_stack_update_subview_clip(odj_view_t *view, odj_view_clip_t *parent_clip) {
    odj_view_clip_t &clip = view->subview_clip;
    const odj_view_clip_t &p = *parent_clip;
    view->is_visible = true;
    clip.screen.x = round_half_away(view->frame.x + p.screen.x + p.scroll_offset.cur_x);
    clip.screen.y = round_half_away(view->frame.y + p.screen.y + p.scroll_offset.cur_y);

    // Horizontally.
    {
        clip.dst.x = round_half_away(std::max(clip.screen.x, p.dst.x));
        const float cut = clip.dst.x - clip.screen.x;
        clip.src.x = round_half_away(std::max(cut, 0.0f));
        const int left = int(p.dst.x), right = int(p.dst.x + p.dst.w);
        const int a = int(clip.screen.x), b = int(clip.screen.x + view->frame.w);
        if (left <= b && b <= right) {
            clip.dst.w = clip.src.w = a <= left ? view->frame.w - cut : view->frame.w;
        } else if (b > right && a <= right) {
            clip.dst.w = clip.src.w = a <= left ? p.dst.w : p.dst.x + p.dst.w - clip.screen.x;
        } else {
            // Wholly outside: src.w keeps what it had.
            clip.dst.w = 0;
            view->is_visible = false;
        }
    }
    // Vertically; the height is rounded up where the view's bottom lies inside its parent.
    {
        clip.dst.y = round_half_away(std::max(clip.screen.y, p.dst.y));
        const float cut = clip.dst.y - clip.screen.y;
        clip.src.y = round_half_away(std::max(cut, 0.0f));
        const int top = int(p.dst.y), bottom = int(p.dst.y + p.dst.h);
        const int a = int(clip.screen.y), b = int(clip.screen.y + view->frame.h);
        if (top <= b && b <= bottom) {
            clip.dst.h = clip.src.h = a <= top ? std::ceil(view->frame.h - cut) : std::ceil(view->frame.h);
        } else if (b > bottom && a <= bottom) {
            clip.dst.h = clip.src.h = a <= top ? p.dst.h : p.dst.y + p.dst.h - clip.screen.y;
        } else {
            clip.dst.h = 0;
            view->is_visible = false;
        }
    }
}

void odj_view_stack_update() {
    odj_ui_state_t &s = odj_ui_state();
    // The earliest generation's own panels (none in the others) take the place of the panel and
    // widget layers, which it does not make; its frame is a UI cycle of the timing.
    const odj_generation_profile_t &gen = odj_generation_profile();
    odj_perf_tag_t *tag = gen.perf.ui_frame_timed ? view_stack_open_ui_tag() : nullptr;
    const odj_view_stack_overlays_t &o = s.overlays;

    const int r = odj_ui_event_read_ind();
    const int w = odj_ui_event_write_ind();
    if (r != w) {
        if (!gen.ui.overlay_panels) odj_view_stack_handle_special_events(r, w);
        odj_view_stack_handle_events(r, w, s.panel_layer);
        odj_view_stack_handle_events(r, w, s.widget_layer);
        for (odj_view_t *panel : o.event_panels) {
            if (!panel) break;
            odj_view_stack_handle_events(r, w, panel->top_subview);
        }
        if (s.root_layer) odj_view_stack_handle_events(r, w, s.root_layer->top_subview);
        odj_set_ui_event_read_ind(w);
    }

    s.drawn_views = 0;
    for (odj_view_t *layer : {s.root_layer, s.panel_layer, s.widget_layer})
        if (layer && layer->subviews) odj_view_stack_draw(layer->subviews, &layer->subview_clip);
    if (s.root_layer)
        for (odj_view_t *panel : o.drawn_panels) {
            if (!panel) break;
            draw_stack_view(panel, &s.root_layer->subview_clip);
        }
    odj_ui_set_view_count(s.drawn_views);

    save_armed_capture();
    // The earliest generation's capture is written directly: disarmed whatever the writer did.
    if (gen.ui.screencap_by_uuid) odj_ui_set_screencap_armed(false);
    odj_view_free_deleted();
    odj_perf_cycle_end(tag);
}
