#include "oxeldj/ui/widget/odj_log_widget.h"

#include <SDL2/SDL2_gfxPrimitives.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "odj_widget_handover.h"
#include "oxeldj/system/odj_mpsc_ring.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"
#include "ui/odj_ui_state.h"

namespace {

constexpr float kShownY = 0;
constexpr float kLogHiddenY = -66;  // just above the display
constexpr float kNewestRowY = 55;
constexpr float kRowHeight = 8;
constexpr int32_t kDrawsPerLine = 2000;

// Lines logged since the widget's last draw. Any thread logs, the audio and control cycles too, so
// the ring neither locks nor allocates; a writer finding it full drops its line.
using ring_line = odj_ui_log_ring_line_t;
auto &ring() { return odj_ui_state().log_lines; }
// Whether the log is open: writers drop their lines while it is not. Set by the UI thread.
std::atomic<bool> &shown() { return odj_ui_state().log_shown; }

odj_log_widget_state_t *log_of(odj_view_t *view) { return odj_view_state_of<odj_log_widget_state_t>(view); }

void free_lines(odj_log_widget_state_t *s) {
    while (odj_log_line_t *line = s->lines) {
        s->lines = line->next;
        std::free(line);
    }
    s->line_count = 0;
}

// UI thread: the newest line goes first; the oldest leaves once the log holds more than it shows.
void add_line(odj_log_widget_state_t *s, const char *text) {
    auto *line = static_cast<odj_log_line_t *>(std::calloc(1, sizeof(odj_log_line_t)));
    if (!line) return;
    odj_widget_copy_line(line->buf, text);
    line->next = s->lines;
    s->lines = line;
    if (++s->line_count <= ODJ_LOG_WIDGET_MAX_LINES) return;
    odj_log_line_t *last_kept = s->lines;
    for (int i = 1; i < ODJ_LOG_WIDGET_MAX_LINES; ++i) last_kept = last_kept->next;
    odj_log_line_t *oldest = last_kept->next;
    last_kept->next = nullptr;
    std::free(oldest);
    s->line_count = ODJ_LOG_WIDGET_MAX_LINES;
}

// One row: a black band as wide as the text behind a white label, so the lines stay readable over
// whatever screen lies beneath.
void add_row(odj_view_t *container, const odj_view_clip_t *clip, const odj_log_line_t *line, float y) {
    odj_view_t *label = odj_new_label_view(line->buf, ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite);
    if (!label) return;
    const int left = int(clip->screen.x), top = int(clip->screen.y + y);
    boxColor(odj_renderer(), Sint16(left), Sint16(top), Sint16(left + int(label->frame.w)),
             Sint16(top + int(kRowHeight) - 1), kBlack);
    label->frame.x = 0;
    label->frame.y = y;
    odj_add_subview(container, label);
}

// The container's draw: takes the lines logged since the last frame, lays the rows out afresh from
// the bottom up, and retires each line once it has been drawn its number of times.
void draw_lines(odj_view_t *container, odj_view_clip_t *clip) {
    odj_log_widget_state_t *s = log_of(container);
    ring().take([s](const ring_line &line) { add_line(s, line.text); });
    odj_remove_all_subviews_of(container);
    float y = kNewestRowY;
    for (odj_log_line_t **link = &s->lines; odj_log_line_t *line = *link;) {
        add_row(container, clip, line, y);
        y -= kRowHeight;
        if (++line->counter < kDrawsPerLine) {
            link = &line->next;
            continue;
        }
        *link = line->next;
        std::free(line);
        --s->line_count;
    }
}

void deinit_log_widget(odj_view_t *widget) {
    shown().store(false, std::memory_order_release);
    free_lines(log_of(widget));
    odj_view_free_state(widget);
}

}  // namespace

odj_view_t *odj_new_log_widget() {
    odj_view_t *widget =
        odj_new_widget<odj_log_widget_state_t>({0, kLogHiddenY, 128, 64}, ODJ_ANIM_NONE, ODJ_ANIM_NONE);
    if (!widget) return nullptr;
    widget->deinit_state = deinit_log_widget;
    odj_view_t *container = log_of(widget)->container;
    container->draw = draw_lines;
    shown().store(false, std::memory_order_release);
    return widget;
}

void odj_log_widget_toggle(odj_view_t *widget) {
    if (!widget) return;
    odj_log_widget_state_t *s = log_of(widget);
    if (s->deployed) {
        shown().store(false, std::memory_order_release);
        s->deployed = false;
        free_lines(s);
        odj_remove_all_subviews_of(s->container);
        s->container->frame.y = kLogHiddenY;
        return;
    }
    // Lines that slipped in as the log closed last time belong to no session: drop them.
    ring().take([](const ring_line &) {});
    s->deployed = true;
    add_line(s, "LOG");
    s->container->frame.y = kShownY;
    shown().store(true, std::memory_order_release);
}

void odj_log_widget_append_line(const char *text) {
    if (!text || !shown().load(std::memory_order_acquire)) return;
    ring().post([text](ring_line &line) { odj_widget_copy_line(line.text, text); });
}
