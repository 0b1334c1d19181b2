#include "oxeldj/ui/odj_debug.h"

#include <unistd.h>

#include <memory>

#include "ui/toolkit/odj_view_kind.h"

namespace {

// One per process, UI thread only.
std::unique_ptr<odj_debug_state_t> g_debug;

constexpr int32_t kUpdateDuration = 20;

// The top-right corner, 44 x 10.
constexpr odj_view_clip_t kCornerClip{{84, 0}, {0, 0, 44, 10}, {84, 0, 44, 10}, {}};

}  // namespace

void odj_debug_init() {
    if (g_debug) return;
    g_debug = std::make_unique<odj_debug_state_t>();
    g_debug->pid = getpid();
    g_debug->ui_type = ODJ_DEBUG_UI_MEMORY;
    g_debug->update_duration = kUpdateDuration;
    g_debug->draw_clip = kCornerClip;
}

void odj_debug_deinit() { g_debug.reset(); }

odj_debug_state_t *odj_debug_state() { return g_debug.get(); }

void odj_debug_ui_draw() {
    odj_debug_state_t *s = g_debug.get();
    if (!s || !s->show_ui) return;
    if (++s->update_counter > s->update_duration) s->update_counter = 0;
    odj_view_fill_black(&s->draw_clip);
    if (s->line_1) odj_view_draw(s->line_1, &s->draw_clip);
}

void odj_debug_ui_show() {
    if (g_debug) g_debug->show_ui = true;
}
void odj_debug_ui_hide() {
    if (g_debug) g_debug->show_ui = false;
}
void odj_debug_ui_toggle() {
    if (g_debug) g_debug->show_ui = !g_debug->show_ui;
}
