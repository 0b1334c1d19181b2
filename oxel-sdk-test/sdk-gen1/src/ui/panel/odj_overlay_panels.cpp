// The debug and performance panels: a container that slides in from the left with a read-out,
// toggled by a function button held.
#include <cstdio>

#include "oxeldj/gen1/ui/odj_debug_view.h"
#include "oxeldj/gen1/ui/odj_panels.h"
#include "oxeldj/gen1/ui/odj_thread_view.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"

namespace odj_gen1 {

namespace {

// Enough for a minute of every thread's cycles between two read-outs.
constexpr unsigned kOverlayPerfTags = 3000;

odj_overlay_panel_state_t *overlay_of(odj_view_t *view) { return odj_view_state_of<odj_overlay_panel_state_t>(view); }

// A panel of `frame` whose black container of `size` waits at x -300 with `content`.
odj_view_t *new_overlay_panel(const odj_rect_t &frame, const odj_rect_t &size, odj_view_t *content) {
    if (!content) return nullptr;
    const odj_rect_t hidden{-300, 0, size.w, size.h};
    odj_view_t *panel =
        odj_new_widget<odj_overlay_panel_state_t>(hidden, ODJ_ANIM_DEBUG_PANEL_SHOW, ODJ_ANIM_DEBUG_PANEL_HIDE, frame);
    if (!panel) {
        odj_free_view(content);
        return nullptr;
    }
    odj_overlay_panel_state_t *s = overlay_of(panel);
    s->container->draw = odj_view_draw_black;
    s->content = content;
    odj_add_subview(s->container, content);
    return panel;
}

void set_overlay_shown(odj_overlay_panel_state_t *s, bool shown) {
    s->capture = shown;
    if (shown)
        odj_widget_show(s);
    else
        odj_widget_hide(s);
}

// The container's handler (the panel's top subview gets the frame's events).
void handle_debug_container(odj_view_t *container, odj_control_event_t *event) {
    if (event->blocked) return;
    odj_overlay_panel_state_t *s = overlay_of(container);
    if (event->id == ODJ_UI_CONTROL_FN_1_PRESS_1)
        set_overlay_shown(s, !s->deployed);
    else if (event->id == ODJ_UI_CONTROL_TONE_1_RELEASE_0 && s->deployed)
        s->capture = !s->capture;
    else
        return;
    std::printf("_odj_debug_panel_handle_control\n");
    event->blocked = true;
}

// The timing runs only while its read-out can be seen.
void set_perf_shown(odj_overlay_panel_state_t *s, bool shown) {
    set_overlay_shown(s, shown);
    (void)(shown ? odj_enable_perf() : odj_disable_perf());
}

void handle_perf_container(odj_view_t *container, odj_control_event_t *event) {
    if (event->blocked || event->id != ODJ_UI_CONTROL_FN_2_PRESS_1) return;
    odj_overlay_panel_state_t *s = overlay_of(container);
    set_perf_shown(s, !s->deployed);
    event->blocked = true;
}

}  // namespace

odj_view_t *odj_new_debug_panel() {
    const odj_rect_t screen{0, 0, 128, 64};
    odj_view_t *panel = new_overlay_panel(screen, *odj_debug_panel_rect(), odj_new_debug_view());
    if (panel) overlay_of(panel)->container->handle_control_event = handle_debug_container;
    return panel;
}

odj_view_t *odj_new_perf_panel() {
    (void)odj_perf_init(kOverlayPerfTags);
    // As tall as the shared performance rectangle, and as wide as the screen, as its thread view is.
    const odj_rect_t frame{0, 0, 128, odj_perf_panel_rect()->h};
    odj_view_t *panel = new_overlay_panel(frame, frame, odj_new_thread_view());
    if (panel) overlay_of(panel)->container->handle_control_event = handle_perf_container;
    return panel;
}

void odj_perf_panel_deploy(odj_view_t *panel) { set_perf_shown(overlay_of(panel), true); }
void odj_perf_panel_retract(odj_view_t *panel) { set_perf_shown(overlay_of(panel), false); }

}  // namespace odj_gen1
