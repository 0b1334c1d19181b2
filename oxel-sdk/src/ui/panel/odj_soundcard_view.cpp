#include "oxeldj/ui/panel/odj_soundcard_view.h"

odj_view_t *odj_new_soundcard_view() { return nullptr; }
odj_soundcard_panel_state_t *odj_soundcard_panel_state() { return nullptr; }
float odj_soundcard_view_add_meter_for_node(odj_view_t *, int, bool, bool, float) { return 0; }
void odj_soundcard_view_mark_for_rebuild(odj_soundcard_node_config_context_t *) {}
