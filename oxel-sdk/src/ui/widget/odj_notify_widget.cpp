#include "oxeldj/ui/widget/odj_notify_widget.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "odj_widget_handover.h"
#include "oxeldj/ui/odj_ui.h"
#include "oxeldj/ui/toolkit/odj_label_view.h"
#include "oxeldj/ui/toolkit/odj_ui_colours.h"
#include "oxeldj/ui/widget/odj_widget_kit.h"
#include "ui/odj_ui_state.h"

namespace {

constexpr float kNotifyHiddenY = 66;  // just below the display
constexpr float kLineStep = 7;
constexpr float kBaseHeight = 3;
constexpr int32_t kShownDraws = 100;
constexpr int kMaxLines = ODJ_NOTIFY_MAILBOX_LINES;

// One notification on its way to the UI thread (odj_notify_mailbox_t says how it is shared).
odj_notify_mailbox_t &mail() { return odj_ui_state().notify_mail; }

odj_notify_widget_state_t *notify_of(odj_view_t *view) { return odj_view_state_of<odj_notify_widget_state_t>(view); }

// Lines past the first stack upwards: the container rises by their height so that all of them
// come onto the display.
float extra_height(const odj_notify_widget_state_t *s) { return kLineStep * float(std::max(s->line_count - 1, 0)); }

// UI thread: replaces the labels by the mailbox's lines, sizes the container to them and slides it in.
void build(odj_notify_widget_state_t *s) {
    odj_view_t **labels[kMaxLines] = {&s->label_1, &s->label_2, &s->label_3};
    for (odj_view_t **label : labels) {
        if (*label) odj_remove_subview_of(s->container, *label);
        *label = nullptr;
    }
    s->w = 0;
    s->h = kBaseHeight;
    s->line_count = 0;
    for (int i = 0; i < kMaxLines; ++i) {
        if (!mail().present[i]) continue;
        odj_view_t *label = odj_new_label_view(mail().lines[i], ODJ_FONT_6, ODJ_JUSTIFY_LEFT, kWhite);
        if (!label) continue;
        label->frame.y = kLineStep * float(s->line_count);
        odj_add_subview(s->container, label);
        *labels[i] = label;
        ++s->line_count;
        s->w = std::max(s->w, label->frame.w);
        s->h += kLineStep;
    }
    // The box spans the screen: a live log line under it, however long, stays hidden beside the text.
    s->container->frame.w = odj_screen_rect()->w;
    s->container->frame.h = s->h;
    s->deploy_counter = 0;
    odj_widget_show(s);
    s->in_anim->end_point.y -= extra_height(s);
}

// The widget view's draw, every frame: builds a notification that came in, and hides the shown one
// once it has been drawn its number of times.
void draw_widget(odj_view_t *widget, odj_view_clip_t *) {
    odj_notify_widget_state_t *s = notify_of(widget);
    if (mail().phase.load(std::memory_order_acquire) == ODJ_NOTIFY_MAILBOX_PENDING) {
        build(s);
        mail().phase.store(ODJ_NOTIFY_MAILBOX_SHOWN, std::memory_order_relaxed);
    }
    if (!s->deployed || s->deploy_counter++ <= kShownDraws) return;
    odj_widget_hide(s);
    s->out_anim->start_point.y -= extra_height(s);
    mail().phase.store(ODJ_NOTIFY_MAILBOX_EMPTY, std::memory_order_release);
}

void deinit_notify_widget(odj_view_t *widget) {
    mail().phase.store(ODJ_NOTIFY_MAILBOX_CLOSED, std::memory_order_release);
    odj_view_free_state(widget);
}

}  // namespace

odj_view_t *odj_new_notify_widget() {
    odj_view_t *widget = odj_new_widget<odj_notify_widget_state_t>(
        {0, kNotifyHiddenY, 50, 11}, ODJ_ANIM_NOTIFY_WIDGET_SHOW, ODJ_ANIM_NOTIFY_WIDGET_HIDE);
    if (!widget) return nullptr;
    widget->draw = draw_widget;
    widget->deinit_state = deinit_notify_widget;
    notify_of(widget)->container->draw = odj_view_draw_black;
    mail().phase.store(ODJ_NOTIFY_MAILBOX_EMPTY, std::memory_order_release);
    return widget;
}

bool odj_show_notify_widget(const char *line_1, const char *line_2, const char *line_3) {
    const char *lines[kMaxLines] = {line_1, line_2, line_3};
    if (std::none_of(std::begin(lines), std::end(lines), [](const char *l) { return l != nullptr; })) return false;
    int expected = ODJ_NOTIFY_MAILBOX_EMPTY;
    if (!mail().phase.compare_exchange_strong(expected, ODJ_NOTIFY_MAILBOX_FILLING, std::memory_order_acquire))
        return false;
    for (int i = 0; i < kMaxLines; ++i) {
        mail().present[i] = lines[i] != nullptr;
        if (lines[i]) odj_widget_copy_line(mail().lines[i], lines[i]);
    }
    mail().phase.store(ODJ_NOTIFY_MAILBOX_PENDING, std::memory_order_release);
    return true;
}
