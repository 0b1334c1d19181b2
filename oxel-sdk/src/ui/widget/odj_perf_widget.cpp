#include "oxeldj/ui/widget/odj_perf_widget.h"

#include <cstdio>

#include "oxeldj/controls/odj_controls.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"

namespace {

constexpr int32_t kRefreshEvery = 32;

odj_perf_widget_state_t *perf_of(odj_view_t *view) { return odj_view_state_of<odj_perf_widget_state_t>(view); }

// Each refresh shows the cycles counted since the last one and starts a new count.
void draw_perf_container(odj_view_t *container, odj_view_clip_t *clip) {
    odj_view_fill_black(clip);
    odj_perf_widget_state_t *s = perf_of(container);
    if (++s->update_counter < kRefreshEvery) return;
    s->update_counter = 0;
    const uint64_t now = odj_perf_time();
    char text[48];
    odj_perf_widget_put_rate(text, sizeof text, odj_control_cycle_count(), now - s->prev_time);
    s->prev_time = now;
    odj_widget_replace_label(s->container, s->perf_label, text);
    odj_control_cycle_request_reset();
}

}  // namespace

void odj_perf_widget_put_rate(char *out, size_t out_len, uint32_t cycles, uint64_t elapsed_ns) {
    // cycles / seconds, which is 1e9 / (ns per cycle) without dividing by a count of 0.
    const double hz = cycles > 0 && elapsed_ns > 0 ? double(cycles) * 1e9 / double(elapsed_ns) : 0.0;
    std::snprintf(out, out_len, "%d/%1.4f Hz", int(cycles), hz);
}

odj_view_t *odj_new_perf_widget() {
    odj_view_t *widget =
        odj_new_widget<odj_perf_widget_state_t>({0, 66, 64, 11}, ODJ_ANIM_PERF_WIDGET_SHOW, ODJ_ANIM_PERF_WIDGET_HIDE);
    if (widget) perf_of(widget)->container->draw = draw_perf_container;
    return widget;
}

void odj_perf_widget_toggle(odj_view_t *widget) {
    odj_perf_widget_state_t *s = perf_of(widget);
    // The count and the clock start together, so the first read-out covers only the time shown.
    if (!s->deployed) {
        odj_control_cycle_request_reset();
        s->prev_time = odj_perf_time();
    }
    odj_widget_toggle(s);
}
