#include "oxeldj/ui/panel/odj_recording_panel.h"

odj_view_t *odj_new_recording_panel() { return nullptr; }
odj_recording_panel_state_t *odj_recording_panel_state(odj_view_t *) { return nullptr; }
void odj_recording_panel_format_time(long long, char *, size_t, char *, size_t) {}
