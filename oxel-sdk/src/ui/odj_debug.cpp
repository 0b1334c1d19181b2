/*
 * Keeps the state of a small debug readout in the shared UI state and draws it in the top-right
 * corner while it is switched on. Without a state, drawing and switching do nothing.
 */
#include "oxeldj/ui/odj_debug.h"

#include <unistd.h>

#include "oxeldj/ui/toolkit/odj_view_kind.h"
#include "ui/odj_ui_state.h"

namespace {

constexpr int32_t kUpdateDuration = 20;

// The top-right corner, 44 x 10.
constexpr odj_view_clip_t kCornerClip{{84, 0}, {0, 0, 44, 10}, {84, 0, 44, 10}, {}};

}  // namespace

void odj_debug_init() {
    odj_debug_state_t *&debug = odj_ui_state().debug;
    // A repeated call keeps the existing state, including whether the readout is shown.
    if (debug) return;
    debug = new odj_debug_state_t();
    debug->pid = getpid();
    debug->ui_type = ODJ_DEBUG_UI_MEMORY;
    debug->update_duration = kUpdateDuration;
    debug->draw_clip = kCornerClip;
}

void odj_debug_deinit() {
    odj_debug_state_t *&debug = odj_ui_state().debug;
    delete debug;
    // Cleared through the reference, so a later init can make a new state.
    debug = nullptr;
}

odj_debug_state_t *odj_debug_state() { return odj_ui_state().debug; }

void odj_debug_ui_draw() {
    odj_debug_state_t *s = odj_debug_state();
    if (!s || !s->show_ui) return;
    // With a duration of 20 the counter runs from 0 to 20, which is 21 draws a round.
    if (++s->update_counter > s->update_duration) s->update_counter = 0;
    odj_view_fill_black(&s->draw_clip);
    if (s->line_1) odj_view_draw(s->line_1, &s->draw_clip);
}

void odj_debug_ui_show() {
    if (odj_debug_state_t *s = odj_debug_state()) s->show_ui = true;
}
void odj_debug_ui_hide() {
    if (odj_debug_state_t *s = odj_debug_state()) s->show_ui = false;
}
void odj_debug_ui_toggle() {
    if (odj_debug_state_t *s = odj_debug_state()) s->show_ui = !s->show_ui;
}
