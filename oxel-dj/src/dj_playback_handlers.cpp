/*
 * Remembers the control map last switched to, when a UI state exists; every map number gets the
 * same handler, which ignores its event.
 */
#include "dj_playback_handlers.h"

#include "dj_ui_state.h"

odj_view_event_fn playback_control_handler_for_map(int) { return handle_init_map; }
void switch_playback_map(odj_control_map_id_t map) {
    if (ui_state) ui_state->active_map = map;
}
void handle_init_map(odj_view_t *, odj_control_event_t *) {}
