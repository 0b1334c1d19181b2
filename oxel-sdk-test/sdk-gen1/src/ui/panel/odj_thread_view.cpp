/*
 * Shows four lines of timing text: the audio miss and cycle counts first, then one line for each
 * of three performance tags. The draw callback counts draws and rebuilds all the labels at a fixed
 * interval of draws, so the text stands still in between. A rebuild reads the shared audio
 * counters and a performance report, then resets the performance data.
 */
#include "oxeldj/gen1/ui/odj_thread_view.h"

#include <cstdio>

#include "oxeldj/platform/odj_platform.h"
#include "oxeldj/signal/pipeline/node/audio/io/odj_io_analog_node.h"
#include "oxeldj/signal/soundcard/odj_soundcard.h"
#include "oxeldj/system/odj_perf.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_view_kind.h"

namespace odj_gen1 {

namespace {

constexpr float kThreadViewLineY[ODJ_THREAD_VIEW_LINES] = {2, 11, 20, 29};

struct thread_view_tag_t {
    odj_perf_tag_name_t name;
    const char *format;
};
constexpr thread_view_tag_t kThreadViewTags[ODJ_THREAD_VIEW_LINES - 1] = {
    {ODJ_PERF_TAG_CONTROL_CYCLE, "%1.1fmS/%1.0fHz  %1.1fmS (CTRL)"},
    {ODJ_PERF_TAG_AUDIO_BUF_CYCLE, "%1.1fmS/%1.0fHz  %1.1fmS (AUDI)"},
    {ODJ_PERF_TAG_UI_CYCLE, "%1.1fmS/%1.0fHz  %1.1fmS (UI)"},
};

odj_thread_view_state_t *thread_view_of(odj_view_t *view) { return odj_view_state_of<odj_thread_view_state_t>(view); }

void set_thread_line(odj_view_t *view, int line, const char *text) {
    // A reference to the stored slot, so the assignment below replaces the pointer itself. The old
    // label must leave the view first, or old and new text would be drawn over each other.
    odj_view_t *&label = thread_view_of(view)->labels[line];
    if (label) odj_remove_subview_of(view, label);
    label = odj_new_label_view(text, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, 0xFFFFFFFF);
    // The slot is NULL after a failure, so the line stays blank and the next rebuild has nothing
    // to remove.
    if (!label) return;
    label->frame.x = 2;
    label->frame.y = kThreadViewLineY[line];
    odj_add_subview(view, label);
}

// The codec's counters as the mixer's analog node maps them: zeros while no mixer runs.
void read_audio_counts(uint32_t &misses, uint64_t &cycles) {
    misses = 0;
    cycles = 0;
    odj_soundcard_t *soundcard = odj_soundcard().load(std::memory_order_acquire);
    odj_io_analog_node_state_t *io = soundcard ? odj_io_analog_node_state(soundcard->analog_io_node) : nullptr;
    odj_shared_audio_state_t *shared = io ? io->shared_audio_state : nullptr;
    if (!shared) return;
    // Two separate relaxed loads, so the counts may come from slightly different moments; they are
    // only displayed.
    misses = odj_shared_ref(shared->miss_count).load(std::memory_order_relaxed);
    cycles = odj_shared_ref(shared->cycle_count).load(std::memory_order_relaxed);
}

void rebuild_thread_lines(odj_view_t *view) {
    odj_thread_view_state_t *s = thread_view_of(view);
    uint32_t misses = 0;
    uint64_t cycles = 0;
    read_audio_counts(misses, cycles);
    // The first read-out comes at the first draw, before any time has passed: no rate yet.
    const double seconds = double(odj_clock_ns() - s->start_ns) / 1e9;
    // 1,000 cycles over 5 seconds give 1,000 x 256 / 5 = 51,200.
    const double rate = seconds > 0 ? double(cycles) * 256.0 / seconds : 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "Miss: %u/%lu %1.0f", misses, static_cast<unsigned long>(cycles), rate);
    set_thread_line(view, 0, text);

    odj_perf_report_t *report = odj_perf_make_cycle_timing_report();
    for (int i = 0; i < ODJ_THREAD_VIEW_LINES - 1; ++i) {
        const odj_perf_report_line_t *line =
            report ? odj_perf_report_line_for_name(report, kThreadViewTags[i].name) : nullptr;
        // Averages arrive in nanoseconds: a cadence of 5,800,000 becomes 5.8 ms, and 1000 / 5.8
        // prints as 172Hz. A tag with no report line shows zeros, and the check on the cadence
        // avoids dividing by zero.
        const double cadence_ms = line ? double(line->avg_cadence) / 1e6 : 0.0;
        const double duration_ms = line ? double(line->avg_dur) / 1e6 : 0.0;
        const double hz = cadence_ms > 0 ? 1000.0 / cadence_ms : 0.0;
        std::snprintf(text, sizeof text, kThreadViewTags[i].format, cadence_ms, hz, duration_ms);
        set_thread_line(view, i + 1, text);
    }
    // Freed after the loop, since the line pointers were looked up in this report.
    odj_free_perf_report(report);
    (void)odj_reset_perf();
}

void draw_thread_view(odj_view_t *view, odj_view_clip_t *) {
    odj_thread_view_state_t *s = thread_view_of(view);
    // Time counts from the first draw, not from when the view was made, so draw_count has to start
    // at zero.
    if (s->draw_count == 0) s->start_ns = odj_clock_ns();
    // The count is tested before it is incremented, so the first draw rebuilds at once and the
    // next rebuild comes ODJ_THREAD_VIEW_REFRESH_DRAWS draws later.
    if (s->draw_count++ % ODJ_THREAD_VIEW_REFRESH_DRAWS == 0) rebuild_thread_lines(view);
}

}  // namespace

odj_view_t *odj_new_thread_view() {
    // The screen's width: a timing line is wider than the 100 pixels of the performance rectangle.
    const odj_rect_t frame{0, 0, 128, 50};
    odj_view_t *view = odj_new_view_with_state<odj_thread_view_state_t>(&frame);
    if (view) view->draw = draw_thread_view;
    return view;
}

}  // namespace odj_gen1
