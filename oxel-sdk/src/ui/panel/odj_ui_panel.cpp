#include "oxeldj/ui/panel/odj_ui_panel.h"

void odj_ui_panel_set_builder(odj_panel_builder_slot_t, odj_panel_builder_fn) {}
void odj_ui_panel_install_hooks() {}
void odj_ui_panel_init() {}
odj_panel_state_t *odj_ui_panel_state() { return nullptr; }
void odj_ui_panel_toggle() {}
void odj_ui_panel_handle_control(odj_view_t *, odj_control_event_t *) {}
void odj_ui_panel_toggle_assist() {}
void odj_ui_panel_toggle_debug() {}
void odj_ui_panel_toggle_settings() {}
void odj_ui_panel_toggle_recording() {}
void odj_ui_panel_toggle_soundcard() {}
void odj_ui_panel_scroll_next() {}
void odj_ui_panel_scroll_prev() {}
odj_view_t *odj_ui_panel_new_overlay(const char *) { return nullptr; }
void odj_ui_panel_draw_page(odj_view_t *, odj_panel_page_state_t *) {}
void odj_ui_panel_forward_to_page(odj_panel_page_state_t *, odj_control_event_t *) {}
void odj_ui_panel_reset_for_test() {}
